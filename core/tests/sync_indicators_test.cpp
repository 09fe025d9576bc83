/*
 * Checks the push and pull flags of a linked project against real git repositories built in a
 * sandbox. The tests bring clones into a known position with commits, pushes and fetches, then ask
 * the probe for the folder's pair of flags. The expected pairs show the rule: push stands for
 * uncommitted changes or commits ahead of the upstream, pull for commits behind it as of the last
 * fetch. One test reads commit counts from text, and another checks the list built from the
 * application state.
 */
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app_state_fixture.h"
#include "git_sandbox.h"
#include "repo/sync_indicators.h"

using Flags = std::pair<bool, bool>;  // (push, pull)

TEST(SyncIndicators, CommitCountReaderTable) {
    struct Case {
        std::string_view piece;
        std::optional<std::uint32_t> count;
    };
    // One leading plus is accepted, and so are leading zeros. 4294967295 is the largest 32-bit
    // value and must pass, while 4294967296 must give nothing rather than wrap to 0.
    const std::vector<Case> cases = {
        {"3", 3u},          {"+3", 3u},          {"0", 0u},
        {"007", 7u},        {"4294967295", std::numeric_limits<std::uint32_t>::max()},
        {"", std::nullopt}, {"+", std::nullopt}, {"-", std::nullopt},
        {"-1", std::nullopt}, {"++3", std::nullopt}, {"3a", std::nullopt},
        {" 3", std::nullopt}, {"4294967296", std::nullopt}, {"99999999999999999999999", std::nullopt},
        {"\xD9\xA3", std::nullopt},  // ARABIC-INDIC DIGIT THREE
    };
    for (const auto& c : cases) EXPECT_EQ(parse_commit_count(c.piece), c.count) << "[" << c.piece << "]";
}

TEST(SyncIndicators, ProbeReadsWorkTreeAndUpstream) {
    GitSandbox sandbox;
    sandbox.make_remote("acme/docs");
    std::string ahead = sandbox.clone("acme/docs", "ahead");
    std::string behind = sandbox.clone("acme/docs", "behind");
    std::string pusher = sandbox.clone("acme/docs", "pusher");

    EXPECT_EQ(git_indicator_probe(ahead), Flags(false, false));

    // The text changes with i (v0, v1, v2), so each round has something to commit and the clone
    // ends exactly three commits ahead.
    for (int i = 0; i < 3; ++i) sandbox.commit_file(ahead, "local.md", std::string("v").append(std::to_string(i)));
    EXPECT_EQ(git_indicator_probe(ahead), Flags(true, false));  // 3 ahead, 0 behind

    for (int i = 0; i < 2; ++i) sandbox.commit_file(pusher, "remote.md", std::string("v").append(std::to_string(i)));
    sandbox.git_ok(pusher, {"push", "-q"});
    // No fetch of our own: pull shows only what the last fetch brought.
    EXPECT_EQ(git_indicator_probe(behind), Flags(false, false));
    sandbox.git_ok(behind, {"fetch", "-q"});
    sandbox.git_ok(ahead, {"fetch", "-q"});
    EXPECT_EQ(git_indicator_probe(behind), Flags(false, true));  // 0 ahead, 2 behind
    EXPECT_EQ(git_indicator_probe(ahead), Flags(true, true));    // 3 ahead, 2 behind

    sandbox.write_file(behind + "/new.md", "untracked\n");
    // The clone is still 0 ahead and 2 behind; the untracked file alone raises push.
    EXPECT_EQ(git_indicator_probe(behind), Flags(true, true));
}

TEST(SyncIndicators, WithoutUpstreamPushIsDirtyAndPullIsFalse) {
    GitSandbox sandbox;
    sandbox.make_remote("acme/docs");
    std::string work = sandbox.clone("acme/docs", "work");
    sandbox.git_ok(work, {"checkout", "-q", "-b", "topic"});
    sandbox.commit_file(work, "topic.md", "local only");
    // Without an upstream there is nothing to count against, so the local commit raises no flag;
    // the edited README below does.
    EXPECT_EQ(git_indicator_probe(work), Flags(false, false));
    sandbox.write_file(work + "/README.md", "changed\n");
    EXPECT_EQ(git_indicator_probe(work), Flags(true, false));

    // A repository without a first commit has no HEAD to resolve, yet its untracked file must
    // still show as push.
    std::string unborn = sandbox.path("unborn");
    sandbox.git_ok(sandbox.root(), {"init", "-q", unborn});
    sandbox.write_file(unborn + "/a.md", "first\n");
    EXPECT_EQ(git_indicator_probe(unborn), Flags(true, false));

    EXPECT_EQ(git_indicator_probe(sandbox.path("gone")), Flags(false, false));
}

TEST(SyncIndicators, OneEntryPerLinkedProjectInOrder) {
    GitSandbox sandbox;
    sandbox.make_remote("acme/one");
    sandbox.make_remote("acme/two");
    std::string one = sandbox.clone("acme/one", "one");
    std::string two = sandbox.clone("acme/two", "two");
    sandbox.write_file(two + "/draft.md", "dirty\n");

    // The project with an empty folder gets no entry, while the one whose folder does not exist
    // keeps its place with both flags false.
    auto state = make_app_state({
        {"p-two", "Two", two, "acme/two", false, "cloud-two"},
        {"p-unlinked", "Unlinked", "", "acme/three", false, "cloud-three"},
        {"p-one", "One", one, "acme/one", true, ""},
        {"p-gone", "Gone", sandbox.path("gone"), "acme/gone", false, ""},
    });
    const std::vector<Indicator> expected = {
        {"p-two", "cloud-two", true, false},
        {"p-one", "", false, false},
        {"p-gone", "", false, false},
    };
    EXPECT_EQ(sync_indicators(*state), expected);
    EXPECT_EQ(collect_sync_indicators({}), std::vector<Indicator>{});
}

TEST(SyncIndicators, AnUpstreamDeletedOnTheRemoteCountsAsNone) {
    GitSandbox sandbox;
    sandbox.make_remote("acme/docs");
    std::string work = sandbox.clone("acme/docs", "work");
    sandbox.git_ok(work, {"checkout", "-q", "-b", "topic"});
    sandbox.git_ok(work, {"push", "-q", "-u", "origin", "topic"});
    sandbox.commit_file(work, "topic.md", "local\n");
    EXPECT_EQ(git_indicator_probe(work), Flags(true, false));
    sandbox.git_ok(work, {"push", "-q", "origin", "--delete", "topic"});
    sandbox.git_ok(work, {"fetch", "-q", "--prune"});
    // The reset drops the local commit. The branch is still configured to track origin/topic,
    // whose reference the prune removed, and that must read as no upstream.
    sandbox.git_ok(work, {"reset", "-q", "--hard", "main"});
    EXPECT_EQ(git_indicator_probe(work), Flags(false, false));
}
