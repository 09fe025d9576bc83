#pragma once
// The process-wide flag that keeps the status panel open when it loses focus
// (set while a native dialog of the panel is open).

#include <atomic>

std::atomic<bool>& panel_held();
