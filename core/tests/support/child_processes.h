#pragma once
// Real processes for tests that kill them: started in a process group of
// their own (so a group signal stands for a terminal's Ctrl+C), and found
// again by the folder they run in.

#include <chrono>
#include <string>
#include <vector>

#include <sys/types.h>

// Starts `argv` (argv[0] looked up on PATH) in a new process group led by
// the child, with `folder` as its working folder; standard output and error
// go to `output_file`. Returns the child's id.
pid_t spawn_in_own_group(const std::vector<std::string>& argv, const std::string& folder,
                         const std::string& output_file);

// Waits for the child's end; its wait status.
int wait_for_child(pid_t pid);

// Ids of the processes whose working folder is `folder` or lies under it.
std::vector<pid_t> processes_running_under(const std::string& folder);

// Waits until no process runs under `folder`; false when `limit` passed first.
bool wait_until_none_runs_under(const std::string& folder, std::chrono::milliseconds limit);

// Waits until process `pid` has ended (a zombie counts as ended); false when
// `limit` passed first.
bool wait_until_gone(pid_t pid, std::chrono::milliseconds limit);

// Kills (SIGKILL) the session of every process still running under `folder`.
void kill_everything_under(const std::string& folder);

// Waits until `file` exists; false when `limit` passed first.
bool wait_for_file(const std::string& file, std::chrono::milliseconds limit);
