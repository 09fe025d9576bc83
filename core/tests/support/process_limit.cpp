/*
 * Sets the soft and hard process limits to zero; the probe does this in a forked child, because an
 * unprivileged process cannot raise its hard limit again.
 */
#include "process_limit.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "run_as_unprivileged.h"

bool forbid_new_processes() {
    if (geteuid() == 0 && !become_unprivileged_user()) return false;
    const rlimit none{0, 0};
    return setrlimit(RLIMIT_NPROC, &none) == 0;
}

bool can_forbid_new_processes() {
    pid_t child = fork();
    if (child < 0) return false;
    if (child == 0) _exit(forbid_new_processes() ? 0 : 1);
    int status = 0;
    return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
