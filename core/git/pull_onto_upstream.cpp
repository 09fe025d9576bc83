#include "git/pull_onto_upstream.h"

#include <optional>

#include "base/text_util.h"
#include "git/git_runner.h"

Outcome pull_onto_upstream(const std::string& folder, KeptFiles& kept) {
    kept = {};
    Outcome fetch = run_git(folder, {"fetch"});
    if (!fetch.ok) return fetch;
    // A commit, not the name: a background fetch may move the name meanwhile.
    Outcome upstream = run_git_stdout(folder, {"rev-parse", "--verify", "@{upstream}^{commit}"});
    if (!upstream.ok) return upstream;
    const std::string onto = trim_unicode(upstream.text);
    const std::optional<std::string> head = git_output_trimmed(folder, {"rev-parse", "--verify", "--quiet", "HEAD^{commit}"});

    Outcome keep = keep_local_files_in_the_way(folder, head, onto, kept);
    if (!keep.ok) return keep;
    // A branch without a commit yet has nothing to replay: it takes upstream as it is.
    Outcome pull = head ? run_git(folder, {"rebase", "--autostash", "--no-fork-point", onto})
                        : run_git(folder, {"merge", "--ff-only", onto});
    drop_copies_still_in_place(kept);
    return pull;
}
