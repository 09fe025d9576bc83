#pragma once
// What a program's command line asks for before anything starts: its help, its
// version, or a run. Answered without a display, a window or a thread, so that
// --help works anywhere and a mistyped option never starts syncing.

#include <optional>
#include <string>
#include <utility>
#include <vector>

struct CommandLineRules {
    std::string program;  // "quenby-dade-engine"
    std::string usage;    // after the program's name on the usage line
    // Whether arguments that do not start with "-" are the program's (the tray
    // program's links); otherwise each one is a misuse.
    bool takes_words = false;
    // Options of another reader of the same command line (Qt's), written with
    // one dash or two; those in `foreign_with_value` take the next argument
    // unless written as "-name=value".
    std::vector<std::string> foreign_flags;
    std::vector<std::string> foreign_with_value;
    // From this argument on, everything belongs to another reader.
    std::string foreign_rest;
};

struct CommandLineAnswer {
    enum class Kind { Run, Help, Version, Misuse };
    Kind kind = Kind::Run;
    std::string problem;  // Misuse only: "unrecognized option '--sync'"
};

// `arguments` without the program's own name. The first --help or --version
// wins over what follows it; a misuse before them wins over both.
CommandLineAnswer read_command_line(const std::vector<std::string>& arguments, const CommandLineRules& rules);

// The help's parts that differ between the programs.
struct HelpText {
    std::string description;  // paragraphs after the usage line, each line ending in "\n"
    std::string options_note;  // lines under the options, each ending in "\n"
    // Every variable the program reads, with what it sets; a meaning's own
    // line breaks continue it on the next line.
    std::vector<std::pair<std::string, std::string>> environment;
};

// The variables the sync engine reads, in whichever program it runs.
std::vector<std::pair<std::string, std::string>> sync_engine_environment();

// Usage, description, options, where config.json is (resolved now) and the
// environment variables read.
std::string help_text(const CommandLineRules& rules, const HelpText& help);
// "quenby-dade (Quenby Dade) 0.1.0\n"
std::string version_text(const CommandLineRules& rules);
// "<program>: <problem>", the usage line and where the help is.
std::string misuse_text(const CommandLineRules& rules, const std::string& problem);

// Prints the help or the version on standard output (exit code 0), or a misuse
// on standard error (exit code 2); nothing when the program is to run.
std::optional<int> answer_command_line(int argc, char** argv, const CommandLineRules& rules, const HelpText& help);
