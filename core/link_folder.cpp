// STUB: replaced by linking.
#include "link_folder.h"

// Fails on every call with the text "stub", touching neither the state nor the folder.
Outcome link_folder(AppHandle&, AppState&, const std::string&, const std::string&, const std::string&, bool,
                    const std::optional<std::string>&) {
    return Outcome::failure("stub");
}
