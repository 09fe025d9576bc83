#pragma once
// Copies of the user's own files that a pull is about to replace. Git
// overwrites an ignored file (or a whole ignored folder, a nested repository
// included) with a teammate's version of the same path and keeps no trace of
// it; an untracked one it refuses to touch, but it is kept all the same, so
// that nothing rests on git's refusal.

#include <optional>
#include <string>
#include <vector>

#include "base/result.h"

struct KeptFiles {
    std::string folder;              // <git folder>/quenby-kept/<local time>; "" until something is kept
    std::string work_tree;           // the top of the work tree the copies were taken from
    std::vector<std::string> paths;  // relative to both, as the names' own bytes

    bool empty() const { return paths.empty(); }
};

// Before the work tree of `folder` moves from `head` (nothing for a branch
// without a commit yet) to `upstream` and our commits since `head` left
// `upstream` are replayed on it: copies every file git does not track that
// lies at, under or in the way of (a file where a folder comes) a path this
// changes, to kept.folder under its own path. A link is copied as a link and
// never followed. A teammate's path with an empty, "." or ".." part, or an
// absolute one, is never looked at. Fails, with nothing left behind and the
// work tree untouched, when a copy cannot be made: the pull must not run then.
Outcome keep_local_files_in_the_way(const std::string& folder, const std::optional<std::string>& head,
                                    const std::string& upstream, KeptFiles& kept);

// After the pull: drops each copy whose file is still in place unchanged
// (git refused it, or brought the same bytes), and the folder when none is left.
void drop_copies_still_in_place(KeptFiles& kept);

// One sentence that names the replaced files (the first few and a count) and
// where their copies are; "" when nothing was kept.
std::string kept_files_sentence(const KeptFiles& kept);

// `detail` followed by that sentence; `detail` alone when nothing was kept.
std::string with_kept_files(const std::string& detail, const KeptFiles& kept);

// The one notification of a pull that kept files: "<project>: <sentence>".
std::string kept_files_notification(const std::string& project_name, const KeptFiles& kept);
