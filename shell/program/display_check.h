#pragma once
// Whether Qt can reach a display at all, asked before the application object
// exists: without one Qt aborts the process instead of reporting an error.

#include <string>

// Empty when a display looks reachable; else why not, in a few words.
std::string display_unavailable_reason();
