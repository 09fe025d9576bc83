#pragma once
// Committed content the commit cycle puts back every time (the script's
// history file), kept by object so that git is asked for it once.

#include <optional>
#include <string>

// The bytes of the blob `object` in the repository of `folder`: from memory
// when the last call for this folder named the same object, else read with
// one `cat-file`. Nothing when git cannot show it.
std::optional<std::string> committed_blob(const std::string& folder, const std::string& object);
