/*
 * Checks how argument lists are sorted into run, help, version or misuse, then the help and misuse
 * texts built from the same rules, and last the real engine program as a child process. The first
 * two tests call the functions directly, with the engine's own rules and with a made-up set that
 * accepts more. The last one gives the engine a linked project in a sandbox, so that starting to
 * sync would leave a trace.
 */
#include <filesystem>

#include <gtest/gtest.h>

#include "app/command_line.h"
#include "app/engine_command_line.h"
#include "app/engine_startup.h"
#include "base/text_util.h"
#include "config/config_store.h"
#include "git_sandbox.h"
#include "program_output.h"

namespace {
using Kind = CommandLineAnswer::Kind;

// A program that, like the tray program, takes words and lends options to Qt.
CommandLineRules lending_rules() {
    // "reverse" stands alone while "platform" takes a value, either as the next argument or after
    // "="; what follows "--webEngineArgs" is passed over unread.
    return {"tray", "[OPTION]... [LINK]", true, {"reverse"}, {"platform"}, "--webEngineArgs"};
}

std::vector<std::string> words(std::initializer_list<const char*> list) { return {list.begin(), list.end()}; }
}  // namespace

// Arguments are read from left to right and the first decisive one settles the answer: "--version
// --help" gives the version, and "--sync --help" is a misuse although help follows. An option's
// value is consumed with it, so "-platform --help" runs. After "--" everything is a plain word,
// which the tray accepts and the engine refuses.
TEST(CommandLine, WhatEachArgumentListAsksFor) {
    const CommandLineRules engine = engine_command_line_rules();
    const CommandLineRules tray = lending_rules();
    const struct {
        // Refers to one of the two locals above, which outlive the table.
        const CommandLineRules& rules;
        std::vector<std::string> arguments;
        Kind kind;
        const char* problem;
    } cases[] = {
        {engine, {}, Kind::Run, ""},
        {engine, words({"--help"}), Kind::Help, ""},
        {engine, words({"-h"}), Kind::Help, ""},
        {engine, words({"--version", "--help"}), Kind::Version, ""},
        {engine, words({"--sync", "--help"}), Kind::Misuse, "unrecognized option '--sync'"},
        {engine, words({"-v"}), Kind::Misuse, "unrecognized option '-v'"},
        {engine, words({"docs"}), Kind::Misuse, "unexpected argument 'docs'"},
        {engine, words({"--", "--help"}), Kind::Misuse, "unexpected argument '--help'"},
        {engine, words({"--"}), Kind::Run, ""},
        {tray, words({"quenbydocs://auth?code=abc"}), Kind::Run, ""},
        {tray, words({"QuenbyDocs:x", "notes.md", "-"}), Kind::Run, ""},
        {tray, words({"-platform", "offscreen", "--reverse", "--platform=xcb"}), Kind::Run, ""},
        {tray, words({"-platform", "--help"}), Kind::Run, ""},  // the value of -platform
        {tray, words({"-platform"}), Kind::Misuse, "option '-platform' requires an argument"},
        {tray, words({"-reverse=1", "--help"}), Kind::Help, ""},
        {tray, words({"--webEngineArgs", "--remote-debugging-port=9222", "--help"}), Kind::Run, ""},
        {tray, words({"--", "--help"}), Kind::Run, ""},
        {tray, words({"--platformx", "a"}), Kind::Misuse, "unrecognized option '--platformx'"},
    };
    for (const auto& c : cases) {
        const CommandLineAnswer answer = read_command_line(c.arguments, c.rules);
        // Rebuilds the command line as typed, so a failing row can be told from the others.
        std::string line = c.rules.program;
        for (const std::string& argument : c.arguments) line += " " + argument;
        EXPECT_EQ(answer.kind, c.kind) << line;
        EXPECT_EQ(answer.problem, c.problem) << line;
    }
}

TEST(CommandLine, HelpNamesTheConfigFileAndEveryVariableWithoutWrappingLines) {
    const CommandLineRules rules = lending_rules();
    HelpText help;
    help.description = "A tray.\n";
    // The engine's variables come first and the program adds its own, so the loop below must find
    // both kinds.
    help.environment = sync_engine_environment();
    help.environment.push_back({"DISPLAY", "the X display"});

    const std::string text = help_text(rules, help);
    EXPECT_TRUE(text.starts_with("Usage: tray [OPTION]... [LINK]\nA tray.\n\nOptions:\n")) << text;
    EXPECT_NE(text.find("\n  " + app_config_folder() + "/config.json\n"), std::string::npos) << text;
    // The line break and indent before the name keep "HOME" from matching inside
    // "XDG_CONFIG_HOME"; the space after it keeps a name from matching the start of a longer one.
    for (const char* name : {"XDG_CONFIG_HOME", "HOME", "QUENBY_NODE", "QUENBY_REWRITE_CLI", "DISPLAY"})
        EXPECT_NE(text.find(std::string("\n  ") + name + " "), std::string::npos) << name;
    for (std::string_view line : split_terminated(text, '\n')) EXPECT_LE(line.size(), 80u) << line;
    EXPECT_EQ(misuse_text(rules, "unrecognized option '-x'"),
              "tray: unrecognized option '-x'\nUsage: tray [OPTION]... [LINK]\nTry 'tray --help' for more information.\n");
}

// The real program, without a display: it answers and ends, and never starts
// syncing the folder its config.json links.
TEST(HeadlessEngine, AnswersHelpAndVersionAndRefusesUnknownOptions) {
    GitSandbox sandbox;
    sandbox.make_remote("acme/docs");
    const std::string docs = sandbox.clone("acme/docs", "docs");
    Config config;
    config.projects.push_back({"p-docs", "Docs", docs, "acme/docs", false, ""});
    // Lies where the engine looks once XDG_CONFIG_HOME is the sandbox's config folder, so the
    // user's real configuration is not involved.
    save_config(sandbox.path("config/dev.quenbydocs.desktop/config.json"), config);
    // An empty optional removes the variable from the child's environment, so neither display
    // system can be reached.
    const std::vector<std::pair<std::string, std::optional<std::string>>> env = {
        {"XDG_CONFIG_HOME", sandbox.path("config")}, {"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}};

    ProgramOutput help = run_to_end(QUENBY_HEADLESS_ENGINE, {"--help"}, env);
    EXPECT_EQ(help.exit_code, 0) << help.err;
    EXPECT_TRUE(help.out.starts_with("Usage: quenby-dade-engine [OPTION]\n")) << help.out;
    // Finding the sandbox's path shows that the help text follows the environment of this run.
    EXPECT_NE(help.out.find(sandbox.path("config/dev.quenbydocs.desktop/config.json")), std::string::npos) << help.out;
    EXPECT_EQ(help.err, "");

    ProgramOutput version = run_to_end(QUENBY_HEADLESS_ENGINE, {"--version"}, env);
    EXPECT_EQ(version.exit_code, 0);
    EXPECT_EQ(version.out, std::string("quenby-dade-engine (Quenby Dade) ") + QUENBY_TEST_VERSION + "\n");

    // One unknown option and one stray word. Both end with exit code 2, nothing on standard
    // output, and the usage line after the problem on standard error; the leading line break in
    // the search proves that order.
    for (const char* wrong : {"--sync", "docs"}) {
        ProgramOutput misuse = run_to_end(QUENBY_HEADLESS_ENGINE, {wrong}, env);
        EXPECT_EQ(misuse.exit_code, 2) << wrong;
        EXPECT_EQ(misuse.out, "") << wrong;
        EXPECT_NE(misuse.err.find("\nUsage: quenby-dade-engine [OPTION]\n"), std::string::npos) << misuse.err;
    }
    // The clone starts without a .gitignore, and its absence after all the runs shows that none of
    // them went on to prepare the linked folder.
    EXPECT_FALSE(std::filesystem::exists(docs + "/.gitignore")) << "the engine prepared the folder";
}
