#pragma once
// Replaces the ceilings of our child runs for the object's lifetime, for
// tests that cannot wait minutes for one.

#include "git/cli_runner.h"
#include "git/git_request.h"

template <typename Limits, Limits (*get)(), void (*set)(const Limits&)>
class ScopedLimits {
public:
    explicit ScopedLimits(const Limits& limits) : old_(get()) { set(limits); }
    ~ScopedLimits() { set(old_); }
    ScopedLimits(const ScopedLimits&) = delete;
    ScopedLimits& operator=(const ScopedLimits&) = delete;

private:
    Limits old_;
};

using ScopedRemoteLimits = ScopedLimits<RemoteLimits, remote_limits, set_remote_limits>;
using ScopedScriptLimits = ScopedLimits<ScriptLimits, script_limits, set_script_limits>;
