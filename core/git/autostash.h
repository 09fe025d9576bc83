#pragma once
// Keeps the edits that a pull's `rebase --autostash` set aside where the user
// can find them, whatever became of the pull.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

// The autostash commits a run of git names in its output ("Created autostash: <hash>"), in order.
std::vector<std::string> autostashes_named(std::string_view output);

// Runs `run_pull` (a pull in `folder` that rebases with --autostash) and settles it:
// - every autostash a failed pull created ends up in `git stash list` (stored
//   there unless git kept it itself); one that cannot be stored yet (a full
//   disk) is remembered and stored before the next pull in the same folder;
// - a pull that exited 0 but whose autostash came back with conflicts is a failure;
// - a failure's text gets one more sentence that says where the edits are.
Outcome pull_keeping_autostash(const std::string& folder, const std::function<Outcome()>& run_pull);
