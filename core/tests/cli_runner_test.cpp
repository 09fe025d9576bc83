/*
 * Runs the command-line script through run_cli and through a separate probe program, checking
 * which interpreter and script are picked and how the child's output becomes an Outcome. The
 * fixture points QUENBY_REWRITE_CLI at a small echo script, so its tests see the arguments as they
 * arrived. Tests of the search itself unset that variable and plant scripts in chosen folders.
 * Environment variables and the working folder belong to the whole process, so changes to them are
 * scoped or undone.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "git/cli_runner.h"
#include "git_sandbox.h"
#include "git/process_runner.h"
#include "scoped_env.h"
#include "base/text_util.h"

namespace {
// Prints its arguments as JSON, writes "noise" to stderr, and exits with the
// code given after "--exit" (0 otherwise); "--bytes" prints a non-UTF-8 line.
const char* kProbe = R"(
const args = process.argv.slice(2);
if (args[0] === '--bytes') process.stdout.write(Buffer.from([0x61, 0xff, 0x0a]));
else if (args[0] !== '--silent') process.stdout.write(JSON.stringify(args) + '\n');
if (args[0] !== '--silent') process.stderr.write('noise\n');
process.exitCode = args[0] === '--exit' || args[0] === '--silent' ? Number(args[1]) : 0;
)";

// Members are initialized in declaration order: the probe's path needs the sandbox, and the script
// variable needs that path. The file itself is written in the constructor body, before a test body
// runs.
struct CliRunner : ::testing::Test {
    GitSandbox sandbox;
    std::string probe = sandbox.path("probe.js");
    ScopedEnv node{"QUENBY_NODE", std::nullopt};
    ScopedEnv script{"QUENBY_REWRITE_CLI", probe};
    CliRunner() { sandbox.write_file(probe, kProbe); }
};
}  // namespace

// An empty argument is easily lost when a command is joined into one string; here the trailing ""
// must still show up as the last JSON element.
TEST_F(CliRunner, ArgumentsArriveUnchangedWithTheEmptyLastOne) {
    Outcome run = run_cli({"evaluate-project", "--root", "/some folder", "--paths", "a.md,b/c.md", "--commit", ""});
    EXPECT_EQ(run, Outcome::success(R"(["evaluate-project","--root","/some folder","--paths","a.md,b/c.md","--commit",""])"
                                    "\n"));
}

// On success the text is standard output alone; on failure it is standard output followed by
// standard error, so exit code 3 yields the JSON line and then "noise". The byte 0xFF is not valid
// UTF-8 and comes back as U+FFFD, the three bytes EF BF BD.
TEST_F(CliRunner, OutcomeTextByExitCode) {
    EXPECT_EQ(run_cli({"--exit", "0"}), Outcome::success("[\"--exit\",\"0\"]\n"));  // stderr dropped
    EXPECT_EQ(run_cli({"--exit", "3"}), Outcome::failure("[\"--exit\",\"3\"]\nnoise\n"));
    EXPECT_EQ(run_cli({"--silent", "1"}), Outcome::failure(""));
    EXPECT_EQ(run_cli({"--bytes"}), Outcome::success("a\xEF\xBF\xBD\n"));
}

TEST_F(CliRunner, NodeVariableIgnoredWhenMissingButTakenForAnyExistingPath) {
    {
        ScopedEnv missing("QUENBY_NODE", sandbox.path("no-such-node"));
        EXPECT_TRUE(run_cli({"--exit", "0"}).ok);
    }
    {
        ScopedEnv empty("QUENBY_NODE", "");
        EXPECT_TRUE(run_cli({"--exit", "0"}).ok);
    }
    {
        ScopedEnv folder("QUENBY_NODE", sandbox.root());
        // A folder exists, so it is taken as the interpreter and starting it fails; the system's
        // error text becomes the outcome instead of a fallback to another node.
        EXPECT_EQ(run_cli({"--exit", "0"}), Outcome::failure(std::strerror(EACCES)));
    }
}

TEST_F(CliRunner, RelativeNodeVariableRunsTheFileThatWasChecked) {
    // A bare name must not be searched on PATH once it was found in our folder.
    sandbox.write_file(sandbox.path("fake-node"), "#!/bin/sh\necho \"fake node $*\"\n");
    // Without the owner's execute bit the shell script could not be started as a program.
    QFile::setPermissions(QString::fromStdString(sandbox.path("fake-node")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    std::string saved = QDir::currentPath().toStdString();
    ASSERT_EQ(chdir(sandbox.root().c_str()), 0);
    ScopedEnv relative("QUENBY_NODE", "fake-node");
    Outcome run = run_cli({"x"});
    // Go back before checking the result, since later tests in this process would otherwise start
    // in the sandbox.
    ASSERT_EQ(chdir(saved.c_str()), 0);
    // The interpreter gets the script's path ahead of the caller's arguments, so "$*" expands to
    // the probe's path and then "x".
    EXPECT_EQ(run, Outcome::success("fake node " + probe + " x\n"));
}

TEST_F(CliRunner, ScriptBesideTheExecutableIsFoundWithoutVariablesAndLosesToTheVariable) {
    std::string root = sandbox.path("project");
    QDir().mkpath(QString::fromStdString(root));
    const std::vector<std::string> evaluate = {"evaluate-project", "--root", root, "--paths", "", "--commit", ""};

    // The variable wins over build/Resources/quenby/cli.js.
    EXPECT_EQ(run_cli(evaluate).text.substr(0, 19), R"(["evaluate-project")");
    {
        ScopedEnv unset("QUENBY_REWRITE_CLI", std::nullopt);
        EXPECT_EQ(run_cli(evaluate), Outcome::success("{\"fired\":[]}\n"));
    }
    {
        // A value that is not valid Unicode is passed over, even when the file exists.
        std::string odd = sandbox.path("\xFF.js");
        sandbox.write_file(odd, kProbe);
        ScopedEnv invalid("QUENBY_REWRITE_CLI", odd);
        EXPECT_EQ(run_cli(evaluate), Outcome::success("{\"fired\":[]}\n"));
        // Qt cannot name this file when it cleans up the sandbox.
        ::unlink(odd.c_str());
    }
}

// Leaves the fixture out because its script variable would end the search before any folder was
// looked at.
TEST(CliRunnerScriptSearch, ScriptInOrAboveTheWorkingFolderIsNeverRun) {
    // Any folder the program is started from could plant code run on every commit.
    GitSandbox sandbox;
    ScopedEnv node("QUENBY_NODE", std::nullopt);
    ScopedEnv script("QUENBY_REWRITE_CLI", std::nullopt);
    const std::string cwd = sandbox.path("a/b");
    const std::string ran = sandbox.path("planted-script-ran");
    // One script lies in the working folder a/b, one in its parent and one at the sandbox root, so
    // a search that climbs from the working folder would meet one at each level.
    for (const std::string& planted : {cwd + "/shared/dist/cli.js", sandbox.path("a/shared/dist/cli.js"),
                                       sandbox.path("shared/dist/cli.js")}) {
        // The first pass also creates a/b itself, which the child process needs as its working
        // folder.
        QDir().mkpath(QFileInfo(QString::fromStdString(planted)).path());
        sandbox.write_file(planted, "require('fs').writeFileSync('" + ran + "', '')\n");
    }
    ProcessRequest request{QUENBY_CLI_RUNNER_PROBE, {"seed-snapshot", ""}, cwd, {}};
    EXPECT_EQ(utf8_lossy(run_process(request).out),
              "failed\nthe command-line script was not found: QUENBY_REWRITE_CLI is not set and no cli.js lies "
              "beside the program");
    // The marker file is a second witness: it would exist if a planted script had run, whatever
    // the program printed.
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(ran)));
}

TEST(CliRunnerScriptSearch, InstalledDataFolderBesideTheProgramAfterTheBundleFolder) {
    // An installed copy: <prefix>/bin/<program> finds <prefix>/share/quenby-dade/cli.js.
    GitSandbox sandbox;
    ScopedEnv node("QUENBY_NODE", std::nullopt);
    ScopedEnv script("QUENBY_REWRITE_CLI", std::nullopt);
    const std::string program = sandbox.path("prefix/bin/cli_runner_probe");
    const std::string installed = sandbox.path("prefix/share/quenby-dade/cli.js");
    const std::string bundle = sandbox.path("prefix/Resources/quenby/cli.js");
    // The bundle's folder is made now but its script comes later, so the first probe also shows
    // that an empty bundle folder does not stop the search.
    for (const std::string& file : {program, installed, bundle})
        QDir().mkpath(QFileInfo(QString::fromStdString(file)).path());
    // The program is copied because the search starts from where the executable lies; run from its
    // build folder it would look beside that one instead.
    ASSERT_TRUE(QFile::copy(QUENBY_CLI_RUNNER_PROBE, QString::fromStdString(program)));
    sandbox.write_file(installed, "process.stdout.write('installed ' + process.argv.slice(2).join('|'))\n");
    auto probe = [&] {
        ProcessRequest request{program, {"seed-snapshot", "x"}, sandbox.root(), {}};
        return utf8_lossy(run_process(request).out);
    };
    EXPECT_EQ(probe(), "ok\ninstalled seed-snapshot|x");
    // With both scripts present the bundle's answer replaces the installed one, which fixes the
    // order of the two places.
    sandbox.write_file(bundle, "process.stdout.write('bundle')\n");
    EXPECT_EQ(probe(), "ok\nbundle");
}
