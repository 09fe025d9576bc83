/*
 * Builds a temporary folder of bare remotes and clones, and points the environment of the whole
 * test process at it, so real git runs there with settings of its own. The constructor saves the
 * old variables before changing them, and the destructor puts them back and removes the folder.
 * Remotes have to exist before they are cloned; the helpers that make commits run git through
 * git_ok, so a failing step is reported by the test that called them.
 */
#include "git_sandbox.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include "git/process_runner.h"
#include "base/text_util.h"

namespace {
// What the destructor restores. A variable newly changed through set_env has to be listed here
// too, or its value outlives the sandbox. PATH and QUENBY_REWRITE_CLI are not set by the
// constructor; listing them undoes a change made by a test.
const char* kSavedVars[] = {"PATH", "HOME", "GIT_CONFIG_GLOBAL", "GIT_CONFIG_NOSYSTEM", "LANG", "LC_ALL", "TZ",
                            "XDG_CONFIG_HOME", "GIT_TERMINAL_PROMPT", "QUENBY_REWRITE_CLI"};
}

GitSandbox::GitSandbox() {
    // Symbolic links in the temporary path are resolved, so paths built from root_ match the
    // resolved ones git prints.
    root_ = QDir(dir_.path()).canonicalPath().toStdString();
    for (const char* name : kSavedVars) {
        const char* old = std::getenv(name);
        // The marker keeps a variable that was absent apart from one that was empty: the first is
        // unset again, the second is set back to an empty string.
        saved_env_.emplace_back(name, old ? std::string(old) : std::string("\x01unset"));
    }
    QDir(QString::fromStdString(root_)).mkpath("home");
    QDir(QString::fromStdString(root_)).mkpath("remotes");
    set_env("HOME", path("home"));
    set_env("XDG_CONFIG_HOME", path("home/.config"));
    set_env("GIT_CONFIG_GLOBAL", path("home/gitconfig"));
    set_env("GIT_CONFIG_NOSYSTEM", "1");
    set_env("LANG", "C.UTF-8");
    set_env("LC_ALL", "C.UTF-8");
    set_env("TZ", "UTC");
    set_env("GIT_TERMINAL_PROMPT", "0");
    // Remotes are reached through a link named after the host, so that an
    // address git prints after rewriting (remote get-url) still names GitHub.
    QFile::link(QString::fromStdString(path("remotes")), QString::fromStdString(path("github.com")));
    write_file(path("home/gitconfig"),
               "[user]\n\tname = Sandbox User\n\temail = sandbox@example.com\n"
               "[init]\n\tdefaultBranch = main\n"
               "[advice]\n\tdetachedHead = false\n"
               "[pull]\n\trebase = true\n"
               "[url \"file://" + path("github.com") + "/\"]\n\tinsteadOf = https://github.com/\n"
               "[core]\n\tsshCommand = " + path("ssh-to-remotes") + "\n"
               "[ssh]\n\tvariant = simple\n");
    // Stands in for ssh to git@github.com, so that an origin in the SSH short
    // form keeps that form (no insteadOf) and still fetches and pushes: git
    // passes the host and the service command, run here against the remotes.
    write_file(path("ssh-to-remotes"), "#!/bin/sh\ncd '" + path("remotes") + "' && exec /bin/sh -c \"$2\"\n");
    // Git starts this script as a program, so it needs the execute bit, which write_file does not
    // set.
    QFile::setPermissions(QString::fromStdString(path("ssh-to-remotes")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

GitSandbox::~GitSandbox() {
    for (const auto& [name, value] : saved_env_) {
        if (value == "\x01unset")
            unsetenv(name.c_str());
        else
            setenv(name.c_str(), value.c_str(), 1);
    }
    // Before QTemporaryDir tries: Qt cannot name a file whose name is not UTF-8, so cannot remove it.
    std::error_code error;
    // The overload with an error code is used because a destructor must not throw; a failed
    // removal is ignored.
    std::filesystem::remove_all(root_, error);
}

void GitSandbox::set_env(const char* name, const std::string& value) { setenv(name, value.c_str(), 1); }

std::string GitSandbox::path(const std::string& relative) const { return root_ + "/" + relative; }

Outcome GitSandbox::git(const std::string& folder, const std::vector<std::string>& args) const {
    ProcessRequest request{"git", args, folder, {}};
    ProcessResult run = run_process(request);
    // A program that never started has no output, so the reason for that becomes the text.
    if (!run.started) return Outcome::failure(run.start_error);
    return run.succeeded() ? Outcome::success(combined_output(run)) : Outcome::failure(combined_output(run));
}

std::string GitSandbox::git_ok(const std::string& folder, const std::vector<std::string>& args) const {
    Outcome out = git(folder, args);
    std::string joined;
    for (const auto& a : args) joined += a + " ";
    // A failed EXPECT does not stop the test: the caller goes on and gets git's error text as the
    // return value.
    EXPECT_TRUE(out.ok) << "git " << joined << "in " << folder << ":\n" << out.text;
    return out.text;
}

std::string GitSandbox::make_remote(const std::string& slug, bool seed) {
    std::string bare = path("remotes/" + slug + ".git");
    QDir().mkpath(QString::fromStdString(bare));
    git_ok(bare, {"init", "--bare", "-q", "-b", "main"});
    if (seed) {
        std::string work = path("seed/" + slug);
        // The seed commit is made in a work clone, because a bare repository has no working tree
        // to commit from.
        git_ok(root_, {"clone", "-q", bare, work});
        commit_file(work, "README.md", "# " + slug + "\n", "initial");
        git_ok(work, {"push", "-q", "origin", "HEAD:main"});
    }
    return bare;
}

void GitSandbox::refuse_pushes(const std::string& slug, const std::string& message) {
    // Git runs pre-receive before it updates any ref, so a non-zero exit turns down the whole
    // push, and what the hook prints is passed on to the pushing side.
    const std::string hook = path("remotes/" + slug + ".git/hooks/pre-receive");
    write_file(hook, "#!/bin/sh\necho '" + message + "'\nexit 1\n");
    QFile::setPermissions(QString::fromStdString(hook), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

void GitSandbox::allow_pushes(const std::string& slug) {
    // Without a hook in place this removes nothing, so it may be called at any time.
    QFile::remove(QString::fromStdString(path("remotes/" + slug + ".git/hooks/pre-receive")));
}

std::string GitSandbox::clone(const std::string& slug, const std::string& relative) {
    std::string target = path(relative);
    // Cloning by the https address leaves that address in origin, so later fetches and pushes go
    // through the mapping as well.
    git_ok(root_, {"clone", "-q", "https://github.com/" + slug + ".git", target});
    return target;
}

void GitSandbox::write_file(const std::string& file, const std::string& content) const {
    // Missing parent folders are created first, since opening a stream for writing does not create
    // them.
    QDir().mkpath(QFileInfo(QString::fromStdString(file)).absolutePath());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << content;
}

std::string GitSandbox::read_file(const std::string& file) const {
    // A file that cannot be opened reads as an empty string, the same as an empty file.
    std::ifstream in(file, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::string GitSandbox::commit_file(const std::string& folder, const std::string& relative,
                                    const std::string& content, const std::string& message) {
    write_file(folder + "/" + relative, content);
    // The two dashes keep a path that begins with a dash from being taken for an option.
    git_ok(folder, {"add", "--", relative});
    git_ok(folder, {"commit", "-q", "-m", message});
    return trim_unicode(git_ok(folder, {"rev-parse", "HEAD"}));
}

std::string GitSandbox::push_upstream_commit(const std::string& slug, const std::string& file,
                                            const std::string& content) {
    return push_upstream_files(slug, {{file, content}});
}

std::string GitSandbox::push_upstream_files(const std::string& slug,
                                           const std::vector<std::pair<std::string, std::string>>& files) {
    // The counter rises before use, giving upstream-1, then upstream-2, because git refuses to
    // clone into a folder that has content. A fresh clone also starts from the remote's current
    // tip, so its push is a fast-forward.
    std::string other = clone(slug, "upstream-" + std::to_string(++upstream_clones_));
    // The names are gathered into one git add, and one commit then holds all the files.
    std::vector<std::string> add = {"add", "-f", "--"};
    for (const auto& [file, content] : files) {
        write_file(other + "/" + file, content);
        add.push_back(file);
    }
    git_ok(other, add);
    git_ok(other, {"commit", "-q", "-m", "upstream edit"});
    git_ok(other, {"push", "-q", "origin", "HEAD:main"});
    return trim_unicode(git_ok(other, {"rev-parse", "HEAD"}));
}

std::string GitSandbox::path_without_gh() const {
    // Every program of the system folders but gh, through links in a folder of ours.
    std::string bin = path("bin-without-gh");
    QDir().mkpath(QString::fromStdString(bin));
    for (const char* system : {"/usr/bin", "/bin"}) {
        QDir dir(system);
        for (const QString& name : dir.entryList(QDir::Files | QDir::System)) {
            if (name == "gh") continue;
            // QFile::link does not replace an existing entry, so for a name found in both folders
            // the link to /usr/bin stays.
            QFile::link(dir.filePath(name), QString::fromStdString(bin) + "/" + name);
        }
    }
    return bin;
}
