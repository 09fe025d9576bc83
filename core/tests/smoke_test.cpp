/*
 * Checks that run_git returns a log line's exact text from a fresh sandbox clone and reports
 * failure for a folder the test never created.
 */
#include <gtest/gtest.h>

#include "git/git_runner.h"
#include "git_sandbox.h"

TEST(Smoke, GitRunsInSandbox) {
    GitSandbox sandbox;
    sandbox.make_remote("acme/docs");
    std::string clone = sandbox.clone("acme/docs", "work");
    Outcome head = run_git(clone, {"log", "-1", "--format=%an <%ae> %s"});
    EXPECT_TRUE(head.ok) << head.text;
    EXPECT_EQ(head.text, "Sandbox User <sandbox@example.com> initial\n");
    Outcome missing = run_git(sandbox.path("nope"), {"status"});
    EXPECT_FALSE(missing.ok);
}
