/*
 * Turns the program's arguments into a decision to run or to stop with an exit code.
 * read_command_line only classifies and prints nothing; answer_command_line then prints the
 * matching text and picks the code. The rules passed in list foreign options, which are recognised
 * and skipped here so that they don't count as misuse.
 */
#include "app/command_line.h"

#include <algorithm>
#include <cstdio>

#include "app/engine_startup.h"
#include "base/build_constants.h"

namespace {
using Kind = CommandLineAnswer::Kind;

CommandLineAnswer misuse(std::string problem) { return {Kind::Misuse, std::move(problem)}; }

bool listed(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// "  NAME                meaning", continuation lines of the meaning under its start.
std::string aligned(const std::string& name, const std::string& meaning) {
    constexpr std::size_t kColumn = 22;
    std::string text = "  " + name;
    // Pads to column 22: "  HOME" has 6 characters and gets 16 spaces. A name that reaches the
    // column still gets one space, so it doesn't run into its meaning.
    text += std::string(text.size() < kColumn ? kColumn - text.size() : 1, ' ');
    for (char c : meaning) {
        text += c;
        if (c == '\n') text += std::string(kColumn, ' ');
    }
    return text + "\n";
}
}  // namespace

// Reads from left to right and stops at the first answer, so an unknown option before --help gives
// Misuse and one after it goes unnoticed.
CommandLineAnswer read_command_line(const std::vector<std::string>& arguments, const CommandLineRules& rules) {
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // Everything from this argument on is left unread; an empty foreign_rest turns the check
        // off.
        if (!rules.foreign_rest.empty() && argument == rules.foreign_rest) break;
        if (argument == "--") {
            // A closing "--" with nothing behind it is accepted even when the program takes no
            // words.
            if (!rules.takes_words && i + 1 < arguments.size())
                return misuse("unexpected argument '" + arguments[i + 1] + "'");
            break;
        }
        if (argument == "-h" || argument == "--help") return {Kind::Help, {}};
        if (argument == "--version") return {Kind::Version, {}};
        // A lone "-" is a word, as elsewhere on the command line.
        if (argument.size() < 2 || argument[0] != '-') {
            if (!rules.takes_words) return misuse("unexpected argument '" + argument + "'");
            continue;
        }
        // One or two dashes lead to the same name, and a value is cut off before the lookup:
        // "-name=x" and "--name=x" both give "name".
        std::string name = argument.substr(argument[1] == '-' ? 2 : 1);
        const std::size_t equals = name.find('=');
        const bool has_value = equals != std::string::npos;
        if (has_value) name.resize(equals);
        if (listed(rules.foreign_flags, name)) continue;
        if (listed(rules.foreign_with_value, name)) {
            if (has_value) continue;
            if (i + 1 == arguments.size()) return misuse("option '" + argument + "' requires an argument");
            // The next argument is taken as the value whatever it looks like, so --help in that
            // place is not a request for help.
            ++i;
            continue;
        }
        return misuse("unrecognized option '" + argument + "'");
    }
    return {};
}

std::vector<std::pair<std::string, std::string>> sync_engine_environment() {
    return {
        {"XDG_CONFIG_HOME", std::string("the folder that holds ") + kAppIdentifier + "/config.json\n(an absolute path; else ~/.config)"},
        {"HOME", "the home folder, for ~/.config"},
        {"QUENBY_NODE", "the Node.js program that runs the command-line script\n(else node in /usr/local/bin, /usr/bin or on PATH)"},
        {"QUENBY_REWRITE_CLI", "the command-line script run before each commit\n(else <program's folder>/../share/quenby-dade/cli.js)"},
    };
}

std::string help_text(const CommandLineRules& rules, const HelpText& help) {
    std::string text = "Usage: " + rules.program + " " + rules.usage + "\n" + help.description + "\n";
    text += "Options:\n";
    text += aligned("-h, --help", "print this help and exit");
    text += aligned("    --version", "print the name and version and exit");
    text += help.options_note;

    // The help shows the path that applies in the current environment, so its text differs between
    // users; an empty folder means there is no path to show.
    const std::string folder = app_config_folder();
    text += "\nConfiguration file:\n";
    text += "  " + (folder.empty() ? std::string("none: neither XDG_CONFIG_HOME nor HOME is set") : folder + "/config.json") +
            "\n";
    text += std::string("  ($XDG_CONFIG_HOME/") + kAppIdentifier + "/config.json, else under ~/.config)\n";
    text += "  read once at start. Its keys, and an example: man " + rules.program + "\n";

    text += "\nEnvironment:\n";
    for (const auto& [name, meaning] : help.environment) text += aligned(name, meaning);
    return text;
}

std::string version_text(const CommandLineRules& rules) {
    return rules.program + " (" + kProductName + ") " + kProductVersion + "\n";
}

std::string misuse_text(const CommandLineRules& rules, const std::string& problem) {
    return rules.program + ": " + problem + "\nUsage: " + rules.program + " " + rules.usage + "\nTry '" + rules.program +
           " --help' for more information.\n";
}

// An empty result tells the caller to carry on. A number is the exit code to end with: 0 after
// requested text on standard output, 2 after misuse on standard error.
std::optional<int> answer_command_line(int argc, char** argv, const CommandLineRules& rules, const HelpText& help) {
    // Skips the program name; min keeps the range valid when argc is 0.
    const std::vector<std::string> arguments(argv + std::min(argc, 1), argv + argc);
    const CommandLineAnswer answer = read_command_line(arguments, rules);
    auto print = [](std::FILE* stream, const std::string& text) {
        std::fputs(text.c_str(), stream);
        std::fflush(stream);
    };
    switch (answer.kind) {
    case Kind::Run: return std::nullopt;
    case Kind::Help: print(stdout, help_text(rules, help)); return 0;
    case Kind::Version: print(stdout, version_text(rules)); return 0;
    case Kind::Misuse: print(stderr, misuse_text(rules, answer.problem)); return 2;
    }
    return std::nullopt;
}
