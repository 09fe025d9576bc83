#include "base/locked.h"

#include <cstdio>
#include <cstdlib>

void end_program_on_poisoned_lock(const char* name) {
    // Another thread died while holding this lock: its data may be half-changed,
    // and nothing can be trusted to carry on from it.
    std::fprintf(stderr, "%s\n", name);
    std::fflush(stderr);
    std::_Exit(101);
}
