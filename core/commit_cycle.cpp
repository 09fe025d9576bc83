// STUB: replaced by the commit cycle.
#include "commit_cycle.h"

void run_commit_cycle(AppState&, AppHandle&, const Project&, const std::vector<std::string>&, SelfWrites&) {}
std::optional<std::string> relative_markdown_path(const std::string&, const std::string&) { return std::nullopt; }
