#pragma once
// The elements of the script's "fired" array as the script wrote them.

#include <string>
#include <string_view>
#include <vector>

// For `text`, one JSON value that has already been read successfully: when it
// is an object whose member "fired" (the last one, when the key repeats, as a
// reader keeps it) is an array, each element's own text, unaltered; otherwise
// nothing.
std::vector<std::string> fired_elements(std::string_view text);
