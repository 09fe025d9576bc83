#pragma once
// Staging one commit cycle's batch, with the script's folder, in one git run.

#include <string>
#include <vector>

#include "base/result.h"

struct BatchStaging {
    Outcome outcome;                    // success, or the failing path's own "add" text
    bool script_folder_staged = false;  // ".quenby" took part (its history file never does)
};

// Stages `relative` (paths under `folder` in the platform's form, batch order)
// and ".quenby" without its history file in one git run, every name literal.
// Paths git would never stage here are left out first, decided with one
// listing of the index and one ignore check of the untracked names: an
// untracked file that is gone again, an ignored untracked file, a path inside
// a submodule or a nested clone, and editors' work files, also inside staged
// folders. Only when that run fails is each path tried alone, to report the
// first failing one's text as its own "add" gives it; a failure of the
// script's files alone is not one.
BatchStaging stage_batch(const std::string& folder, const std::vector<std::string>& relative);
