// Stands in for the engine around one git run, so a test can kill it while
// the run is in progress: "pull <folder>" runs git_pull_rebase, "commit
// <folder>" runs git commit -a. Prints "ok" or "failed", then the text.
#include <cstdio>
#include <string>

#include "git/git_runner.h"

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    const std::string what = argv[1];
    const std::string folder = argv[2];
    Outcome run = what == "pull" ? git_pull_rebase(folder) : run_git(folder, {"commit", "-a", "-q", "-m", "probe"});
    std::printf("%s\n%s", run.ok ? "ok" : "failed", run.text.c_str());
    return 0;
}
