/*
 * Changes the owner of a folder tree and runs an action in a forked child that has given up root,
 * so the test process itself stays root. The child's exit code is the one result that comes back:
 * 0 for success, 1 for failure or an exception, and kCannotDrop when it could not change user. The
 * parent turns that code into an assertion result.
 */
#include "run_as_unprivileged.h"

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>

namespace {

constexpr uid_t kNobody = 65534;
// Must differ from 0 and 1, which report the action's own result.
constexpr int kCannotDrop = 125;

bool hand_over(const std::string& folder, std::string& why) {
    namespace fs = std::filesystem;
    auto give = [&](const fs::path& p) {
        // lchown changes a symbolic link itself, so the target of a link leading out of the folder
        // keeps its owner.
        if (lchown(p.c_str(), kNobody, kNobody) == 0) return true;
        why = "cannot hand " + p.string() + " to uid 65534: " + std::strerror(errno);
        return false;
    };
    // The iterator yields what is inside the folder but not the folder itself, so that is handed
    // over separately.
    if (!give(folder)) return false;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        if (!give(it->path())) return false;
    // An error while walking ends the loop just as reaching the end does; ec tells the two apart.
    if (ec) why = "cannot walk " + folder + ": " + ec.message();
    return !ec;
}

[[noreturn]] void run_child(const std::function<bool()>& action) {
    if (!become_unprivileged_user()) {
        std::fprintf(stderr, "cannot become uid 65534: %s\n", std::strerror(errno));
        _exit(kCannotDrop);
    }
    int code = 1;
    try {
        code = action() ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "unprivileged action threw: %s\n", e.what());
    }
    // _exit does not flush stdio buffers, so the action's messages would be lost without this.
    std::fflush(nullptr);
    _exit(code);  // leaves the parent's fixtures and gtest state alone
}

}  // namespace

bool become_unprivileged_user() {
    // The order matters: once the uid is changed, the process no longer has the right to change
    // its groups.
    return setgroups(0, nullptr) == 0 && setgid(kNobody) == 0 && setuid(kNobody) == 0;
}

::testing::AssertionResult run_as_unprivileged(const std::string& sandbox, const std::function<bool()>& action) {
    if (geteuid() != 0)
        return action() ? ::testing::AssertionSuccess() : ::testing::AssertionFailure() << "the action reported a failure";

    std::string why;
    if (!hand_over(sandbox, why)) return ::testing::AssertionFailure() << why;
    std::fflush(nullptr);  // or buffered output would be printed twice
    pid_t child = fork();
    if (child < 0) return ::testing::AssertionFailure() << "fork: " << std::strerror(errno);
    if (child == 0) run_child(action);

    int status = 0;
    // A signal may interrupt the wait while the child still runs, so EINTR means trying again.
    while (waitpid(child, &status, 0) < 0)
        if (errno != EINTR) return ::testing::AssertionFailure() << "waitpid: " << std::strerror(errno);
    if (WIFSIGNALED(status)) return ::testing::AssertionFailure() << "the unprivileged child died of signal " << WTERMSIG(status);
    switch (WEXITSTATUS(status)) {
    case 0: return ::testing::AssertionSuccess();
    case kCannotDrop: return ::testing::AssertionFailure() << "root cannot become uid 65534 here";
    default: return ::testing::AssertionFailure() << "the unprivileged action reported a failure (see its output)";
    }
}

::testing::AssertionResult hand_to_unprivileged_user(const std::string& folder) {
    if (geteuid() != 0) return ::testing::AssertionFailure() << "only root can hand a folder to another user";
    std::string why;
    if (!hand_over(folder, why)) return ::testing::AssertionFailure() << why;
    return ::testing::AssertionSuccess();
}
