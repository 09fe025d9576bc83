// STUB: replaced by the ignore block.
#include "os_metadata_ignore.h"

IgnoreBlockOutcome ensure_os_metadata_gitignore(const std::string&) { return {}; }
bool gitignore_lacks_pattern(std::string_view, std::string_view) { return false; }
bool is_os_metadata_file(std::string_view) { return false; }
