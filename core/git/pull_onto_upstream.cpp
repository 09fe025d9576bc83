#include "git/pull_onto_upstream.h"

#include <optional>

#include "base/text_util.h"
#include "git/git_runner.h"

Outcome pull_onto_upstream(const std::string& folder) {
    Outcome fetch = run_git(folder, {"fetch"});
    if (!fetch.ok) return fetch;
    // A commit, not the name: a background fetch may move the name meanwhile.
    Outcome upstream = run_git_stdout(folder, {"rev-parse", "--verify", "@{upstream}^{commit}"});
    if (!upstream.ok) return upstream;
    const std::string onto = trim_unicode(upstream.text);
    const std::optional<std::string> head = git_output_trimmed(folder, {"rev-parse", "--verify", "--quiet", "HEAD^{commit}"});

    // A branch without a commit yet has nothing to replay: it takes upstream as it is.
    return head ? run_git(folder, {"rebase", "--autostash", "--no-fork-point", onto})
                : run_git(folder, {"merge", "--ff-only", onto});
}
