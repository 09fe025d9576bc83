#pragma once
// Staging one commit cycle's batch, with the script's folder: every path git
// will take, in as few git runs as it allows, and the ones it will not set
// apart with their reason.

#include <cstdint>
#include <string>
#include <vector>

#include "base/result.h"

// GitHub refuses a push that carries a file larger than this, and a refused
// commit would hold back every later push, so such a file is never staged.
inline constexpr std::uintmax_t kLargestStagedFile = 100ull * 1024 * 1024;

struct StagingRefusal {
    std::string name;       // relative to the folder, as git names it (a batch path, or a file below a batch folder)
    std::string git_text;   // git's own text; empty for a file over kLargestStagedFile
    bool too_large = false;
};

struct BatchStaging {
    // Failure only when git could stage nothing at all (a lock another run
    // holds, an unreadable index), with the batch's own text.
    Outcome outcome;
    // What was staged, as git names it; a folder stands for what lies below it.
    std::vector<std::string> batch_names;
    std::vector<std::string> script_names;  // under ".quenby", never its history file
    // Batch paths git would not stage, and files below batch folders left
    // out; each reported once by the caller. The script's own are not here.
    std::vector<StagingRefusal> refused;
    bool script_folder_staged = false;  // ".quenby" took part
    bool history_tracked = true;        // the index holds the history file (true when git could not say)
    std::string history_object;         // its object in the index, when the listing told it
};

// Stages `relative` (paths under `folder` in the platform's form, raw bytes,
// batch order) and ".quenby" without its history file, every name literal.
// Paths git would never stage here are left out first, decided with one
// listing of the index and one ignore check of the untracked names: an
// untracked file that is gone again, an ignored untracked file, a path inside
// a submodule or a nested clone, and editors' work files, also inside staged
// folders. A file over kLargestStagedFile is set apart. When the one run
// fails, the batch is halved until each path that fails alone is found; the
// rest is staged. With the folder's `index_file`, a small batch is listed
// by its own names and their ignore check comes with that listing.
BatchStaging stage_batch(const std::string& folder, const std::vector<std::string>& relative,
                         const std::string& index_file = "");
