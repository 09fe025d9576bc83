#pragma once
// The one place that starts external programs: program + argument list, never
// a shell; standard input closed unless given; both streams read to the end;
// no time limit.
// Blocking, so it works on any thread, with or without a Qt application object.

#include <optional>
#include <string>
#include <utility>
#include <vector>

struct ProcessRequest {
    std::string program;                // a path, or a name looked up on PATH
    std::vector<std::string> args;
    std::optional<std::string> working_folder;  // absent: inherit ours
    std::vector<std::pair<std::string, std::string>> extra_env;  // added to the inherited environment
    std::optional<std::string> stdin_bytes = std::nullopt;  // written whole, then closed; absent: /dev/null
};

struct ProcessResult {
    bool started = false;
    std::string start_error;  // the operating system's text when not started
    bool exited_normally = false;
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
