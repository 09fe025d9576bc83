#pragma once
// The worker's background fetch, on a thread of its own.

#include <atomic>
#include <string>
#include <vector>

#include "state/app_handle.h"

// True while a background fetch thread runs; the worker sets it by
// compare-and-swap, so at most one runs. Cleared with notify_all, so a caller
// may wait on it.
std::atomic<bool>& fetch_running();

// Body of the fetch thread: "git fetch --quiet --prune" in each folder with no
// terminal prompt, outcomes ignored; then clears fetch_running and emits
// `status` "fetched", also for an empty list. Once `stop` is set, the folders
// not yet fetched are skipped.
void background_fetch_all(AppHandle& app, const std::vector<std::string>& folders,
                          const std::atomic<bool>* stop = nullptr);
