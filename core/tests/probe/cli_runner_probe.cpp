// Runs the script runner with its own arguments and prints "ok" or "failed",
// a newline, then the outcome's text. It is built where no script lies beside
// it, so the candidates after that one can be seen.
#include <cstdio>
#include <string>
#include <vector>

#include "git/cli_runner.h"

int main(int argc, char** argv) {
    Outcome run = run_cli(std::vector<std::string>(argv + 1, argv + argc));
    std::printf("%s\n", run.ok ? "ok" : "failed");
    std::fwrite(run.text.data(), 1, run.text.size(), stdout);
    return 0;
}
