/*
 * Checks when a failing push or pull deserves a notice. Times are passed in, so half an hour goes
 * by without waiting. Most cases are short stories that play() feeds step by step to a fresh
 * FailureNotices; the last test calls the rule directly to see which folder paths count as the
 * same.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "state/failure_notices.h"

namespace {
using namespace std::chrono_literals;
using Notice = FailureNotices::Notice;
const FailureNotices::Instant kStart = FailureNotices::Instant(1000h);

// One step of a folder's story: a failure (passing or not) or a success, at
// minutes after the start, and the notice it calls for.
struct Step {
    const char* what;  // "push", "push-net", "pull", "pull-net", "push-ok", "pull-ok"
    std::chrono::minutes at;
    // A step that names no notice asserts silence. For the "-ok" steps this value is not looked
    // at.
    Notice expected = Notice::None;
};

// The step's text decides the call: "push" or "pull" at the front gives the direction, "-ok" at
// the end reports a success, and "-net" marks the failure as passing.
void play(const char* story, const std::vector<Step>& steps) {
    SCOPED_TRACE(story);
    FailureNotices rule;
    for (const Step& step : steps) {
        const std::string what = step.what;
        const SyncDirection direction = what.starts_with("push") ? SyncDirection::Push : SyncDirection::Pull;
        if (what.ends_with("-ok")) {
            rule.succeeded("/r/docs", direction);
            continue;
        }
        EXPECT_EQ(rule.failed("/r/docs", direction, what.ends_with("-net"), kStart + step.at), step.expected)
            << what << " at " << step.at.count() << " min";
    }
}

TEST(FailureNotices, OneNoticeWhenFailingStartsAndOneAfterHalfAnHourNoneForRetries) {
    play("refused, retried, then lasting",
         {{"push", 0min, Notice::Refused}, {"push", 1min}, {"push", 29min}, {"push", 30min, Notice::Lasting},
          {"push", 31min}, {"push", 300min}});
    play("network only: told once it lasts",
         {{"push-net", 0min}, {"push-net", 5min}, {"push-net", 29min}, {"push-net", 30min, Notice::Lasting},
          {"push", 31min}});
    // The half hour runs from the first failure of either kind: the refusal at 10 does not restart
    // it, so 40 is already lasting.
    play("network first, then a refusal",
         {{"push-net", 0min}, {"push", 10min, Notice::Refused}, {"push", 20min}, {"push-net", 40min, Notice::Lasting}});
    play("refusal after half an hour of network: one notice says it all",
         {{"push-net", 0min}, {"push", 45min, Notice::Lasting}, {"push", 46min}});
    // After the success at 25 the count begins again at 26, so 50 is only 24 minutes in and 56 is
    // exactly 30.
    play("a good push in between starts afresh",
         {{"push", 0min, Notice::Refused}, {"push", 20min}, {"push-ok", 25min}, {"push", 26min, Notice::Refused},
          {"push", 50min}, {"push", 56min, Notice::Lasting}});
    // At 31 the pull is a new failure because of its success at 2, while the push has been failing
    // since 0.
    play("pushes and pulls are counted apart",
         {{"push", 0min, Notice::Refused}, {"pull", 1min, Notice::Refused}, {"pull-ok", 2min}, {"push", 3min},
          {"pull", 31min, Notice::Refused}, {"push", 31min, Notice::Lasting}});
    play("a success with nothing failing changes nothing", {{"pull-ok", 0min}, {"pull", 1min, Notice::Refused}});
}

TEST(FailureNotices, FoldersAreCountedApartAndByTheirComponents) {
    FailureNotices rule;
    EXPECT_EQ(rule.failed("/r/docs", SyncDirection::Push, false, kStart), Notice::Refused);
    EXPECT_EQ(rule.failed("/r/docs/", SyncDirection::Push, false, kStart + 1min), Notice::None) << "the same folder";
    EXPECT_EQ(rule.failed("/r/docs2", SyncDirection::Push, false, kStart + 1min), Notice::Refused);
    // Clearing docs2 must leave docs alone: its count still runs from the start, so the failure at
    // 30 minutes is lasting.
    rule.succeeded("/r/docs2", SyncDirection::Push);
    EXPECT_EQ(rule.failed("/r/./docs", SyncDirection::Push, false, kStart + 30min), Notice::Lasting);
}
}  // namespace
