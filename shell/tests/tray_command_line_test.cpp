// The real tray program asked for its help and version where no display is:
// it answers before any Qt object or web engine exists.

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "program_output.h"

TEST(TrayCommandLine, AnswersWithoutADisplayAndTouchesNothing) {
    QTemporaryDir home;
    const std::string root = home.path().toStdString();
    const std::vector<std::pair<std::string, std::optional<std::string>>> env = {
        {"HOME", root},
        {"XDG_CONFIG_HOME", std::nullopt},
        {"XDG_DATA_HOME", std::nullopt},
        {"DISPLAY", std::nullopt},
        {"WAYLAND_DISPLAY", std::nullopt},
        {"QT_QPA_PLATFORM", std::nullopt}};
    const std::string version = std::string("quenby-dade (Quenby Dade) ") + QUENBY_TEST_VERSION + "\n";

    ProgramOutput help = run_to_end(QUENBY_PROGRAM, {"--help"}, env);
    EXPECT_EQ(help.exit_code, 0) << help.err;
    EXPECT_TRUE(help.out.starts_with("Usage: quenby-dade [OPTION]... [quenbydocs:ADDRESS]\n")) << help.out;
    EXPECT_NE(help.out.find("\n  " + root + "/.config/dev.quenbydocs.desktop/config.json\n"), std::string::npos)
        << help.out;
    for (const char* name : {"QUENBY_NODE", "QUENBY_REWRITE_CLI", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "QT_LOGGING_RULES"})
        EXPECT_NE(help.out.find(std::string("\n  ") + name + " "), std::string::npos) << name;
    EXPECT_EQ(help.err, "") << "nothing of Qt or the web engine ran";

    const struct {
        std::vector<std::string> arguments;
        int exit_code;
        std::string out;
        const char* err;  // a part of standard error
    } cases[] = {
        {{"--version"}, 0, version, ""},
        {{"-platform", "xcb", "--version"}, 0, version, ""},  // Qt's option, with its value
        {{"--frobnicate"}, 2, "", "quenby-dade: unrecognized option '--frobnicate'\nUsage: quenby-dade "},
        // A link is a plain argument, and what follows --webEngineArgs is the web engine's:
        // both reach the start, which needs a display.
        {{"quenbydocs://auth?code=abc"}, 1, "", "error while running Quenby Dade: no display"},
        {{"--webEngineArgs", "--help"}, 1, "", "error while running Quenby Dade: no display"},
    };
    for (const auto& c : cases) {
        ProgramOutput run = run_to_end(QUENBY_PROGRAM, c.arguments, env);
        EXPECT_EQ(run.exit_code, c.exit_code) << c.arguments.front() << "\n" << run.err;
        EXPECT_EQ(run.out, c.out) << c.arguments.front();
        EXPECT_NE(run.err.find(c.err), std::string::npos) << c.arguments.front() << "\n" << run.err;
    }
    EXPECT_EQ(QDir(home.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList{})
        << "nothing written under HOME";
}
