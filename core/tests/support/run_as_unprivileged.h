#pragma once
// Lets a test depend on file permissions even when the suite runs as root,
// who bypasses them.

#include <functional>
#include <string>

#include <gtest/gtest.h>

// Runs `action` as a user that file permissions bind. Not as root: right here,
// so its gtest checks report as usual. As root: `sandbox` (the test's own
// temporary folder) and everything in it are handed to uid/gid 65534
// ("nobody"), and `action` runs in a forked child that has become that user.
// The child's gtest checks are only printed, so `action` must return whether
// everything held; the child's memory changes never reach this process.
// Fails, saying why, when root cannot become that user.
::testing::AssertionResult run_as_unprivileged(const std::string& sandbox, const std::function<bool()>& action);

// Makes this process, which must be root, uid/gid 65534 ("nobody") with no
// supplementary groups, for good. False when the system refuses.
bool become_unprivileged_user();

// Hands `folder` and everything in it to uid/gid 65534 ("nobody"), so that
// git run by us (root) finds it owned by another user. Fails, saying why,
// when we are not root or the system refuses.
::testing::AssertionResult hand_to_unprivileged_user(const std::string& folder);
