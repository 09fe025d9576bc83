#pragma once
// The one place that starts external programs: program + argument list, never
// a shell; both streams read to the end. Blocking, so it works on any thread.
//
// A child never dies because we did: it runs in a session of its own (a
// terminal's Ctrl+C or hang-up reaches only us), and its standard streams are
// anonymous files rather than pipes, so our death breaks nothing it writes to.
// Nor does it outlive its time limit when we exit first: see
// leave_time_limit_keeper.

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct ProcessRequest {
    std::string program;                // a path, or a name looked up on PATH
    std::vector<std::string> args;
    std::optional<std::string> working_folder;  // absent: inherit ours
    std::vector<std::pair<std::string, std::string>> extra_env;  // added to (or replacing in) the inherited environment
    // Bytes the child reads on standard input, which then ends; absent: it
    // sees the end of input at once.
    std::optional<std::string> stdin_data = std::nullopt;
    // After this the child and everything it started are ended (SIGTERM,
    // then SIGKILL); absent: no limit.
    std::optional<std::chrono::milliseconds> time_limit = std::nullopt;
    // Bytes kept of each of standard output and standard error; a child that
    // writes more is ended the same way, as soon as that is seen, and never
    // holds more than a little over this in memory. Absent: no limit.
    std::optional<size_t> output_limit = std::nullopt;
};

struct ProcessResult {
    bool started = false;
    std::string start_error;  // the operating system's text when not started
    bool exited_normally = false;
    bool timed_out = false;   // ended by us at the time limit
    bool output_exceeded = false;  // wrote more than the output limit (out and err hold the first bytes)
    int exit_code = -1;
    std::string out;  // raw bytes
    std::string err;  // raw bytes

    bool succeeded() const { return started && exited_normally && exit_code == 0; }
};

// Runs the program to its end. A working folder that is present but empty is
// refused as missing rather than taken as "inherit ours".
ProcessResult run_process(const ProcessRequest& request);

// The usual outcome text: stdout then stderr, each decoded as lossy UTF-8.
std::string combined_output(const ProcessResult& result);

// The start error every run gets once stop_starting_processes was called.
extern const char* const kStoppingStartError;

// From now on no child starts (each run fails to start with
// kStoppingStartError); running children go on. For the engine's shutdown.
void stop_starting_processes();

// Waits until no child of ours runs, at most `bound`; true when none runs.
bool wait_for_running_processes(std::chrono::milliseconds bound);

// For an exit that does not wait for the children still running: leaves a
// small process behind that ends each of them, with everything it started,
// at its time limit, as run_process would have. A child whose first process
// is gone by then is left alone, since its group id may name another's.
void leave_time_limit_keeper();

// True when a child of ours runs with its working folder at or under `folder`.
bool process_running_under(const std::string& folder);
