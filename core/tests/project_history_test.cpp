/*
 * Checks history reading at two levels: parse_history_log on literal text, and project_history on
 * real repositories. For the first, header() builds the log text and entry() the expected result
 * from the same fixed author and time, so a case spells out just what varies. For the second, a
 * sandbox clone gets its commits, an app state points a project at that folder, and the answer is
 * compared with known summaries or with what git itself reports.
 */
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app_state_fixture.h"
#include "git_sandbox.h"
#include "repo/project_history.h"
#include "base/text_util.h"

namespace {
// Stands between the five fields of a header line: sha, author, email, timestamp and subject.
const std::string US = "\x1f";

// Adds no line ending, so that each case can choose LF, CR LF or none after it.
std::string header(const std::string& sha, const std::string& subject = "s") {
    return sha + US + "Ann" + US + "ann@example.com" + US + "2024-05-01T10:00:00+00:00" + US + subject;
}

// The default summary has to stay equal to header()'s default subject, as most cases rely on both.
HistoryEntry entry(const std::string& sha, std::vector<std::string> files, const std::string& summary = "s") {
    return {sha, "Ann", "ann@example.com", "2024-05-01T10:00:00+00:00", summary, std::move(files)};
}
}  // namespace

TEST(ProjectHistory, ParserTable) {
    struct Case {
        const char* name;
        std::string output;
        std::vector<HistoryEntry> expected;
    };
    // Four separators make a header, even with all fields empty, and further ones belong to the
    // subject. "q", separator, "r" has too few: it ends commit a without becoming one of its
    // files, and "lost.md" after it is dropped for want of an open commit. One CR goes with the
    // LF, so "r.md\r\r\n" yields "r.md\r", while "last\r" at the end of the text has no LF and
    // keeps its CR. A line with just a tab is not empty and counts as a file.
    const std::vector<Case> cases = {
        {"empty output", "", {}},
        {"one commit, no final LF", header("a") + "\nx.md", {entry("a", {"x.md"})}},
        {"commits split by empty lines",
         header("a") + "\nx.md\ny/z.md\n\n" + header("b") + "\nw.md\n",
         {entry("a", {"x.md", "y/z.md"}), entry("b", {"w.md"})}},
        {"merge without files closed by next header", header("m") + "\n" + header("b") + "\nw.md",
         {entry("m", {}), entry("b", {"w.md"})}},
        {"subject keeps separators", header("a", "fix" + US + "this" + US), {entry("a", {}, "fix" + US + "this" + US)}},
        {"empty fields kept", US + US + US + US, {HistoryEntry{}}},
        {"file before any header dropped", "stray.md\n\n" + header("a") + "\nx.md", {entry("a", {"x.md"})}},
        {"short header closes and opens nothing", header("a") + "\nx.md\nq" + US + "r\nlost.md\n\n" + header("b"),
         {entry("a", {"x.md"}), entry("b", {})}},
        {"CR before LF removed, others kept",
         header("a") + "\r\nx.md\r\nr.md\r\r\n\r\n" + header("b") + "\r\nlast\r",
         {entry("a", {"x.md", "r.md\r"}), entry("b", {"last\r"})}},
        {"nothing trimmed", header(" a ", " s ") + "\n spaced.md \n\t\n",
         {entry(" a ", {" spaced.md ", "\t"}, " s ")}},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_history_log(c.output), c.expected) << c.name;
}

TEST(ProjectHistory, ReadsTheLinkedFolderNewestFirst) {
    GitSandbox sandbox;
    sandbox.make_remote("acme/docs");
    std::string work = sandbox.clone("acme/docs", "work");
    // Side and main each get one commit on top of "initial", so with the merge the history holds
    // four.
    sandbox.git_ok(work, {"checkout", "-q", "-b", "side"});
    sandbox.commit_file(work, "side.md", "side\n", "side work");
    sandbox.git_ok(work, {"checkout", "-q", "main"});
    // The separator inside the subject shows that a real log line, not just a literal one, keeps
    // it in the summary.
    sandbox.commit_file(work, "docs/main.md", "main\n", "Fix" + US + "typo");
    sandbox.git_ok(work, {"merge", "-q", "--no-ff", "side", "-m", "merge side"});

    auto state = make_app_state({{"p1", "Docs", work, "acme/docs", false, "cloud-1"}});
    std::vector<HistoryEntry> by_cloud_id = project_history(*state, std::string("cloud-1"));
    ASSERT_EQ(by_cloud_id.size(), 4u);
    // With no id given, the first project in the state is used; here that is the same one the
    // cloud id and the project id find.
    EXPECT_EQ(project_history(*state, std::nullopt), by_cloud_id);
    EXPECT_EQ(project_history(*state, std::string("p1")), by_cloud_id);

    const HistoryEntry& merge = by_cloud_id[0];
    EXPECT_EQ(merge.sha, trim_unicode(sandbox.git_ok(work, {"rev-parse", "HEAD"})));
    EXPECT_EQ(merge.author, "Sandbox User");
    EXPECT_EQ(merge.email, "sandbox@example.com");
    // The time itself differs from run to run, so its form is checked by length: 25 characters
    // with a numeric offset, where a "Z" ending would give 20.
    EXPECT_EQ(merge.timestamp.size(), std::string("2024-05-01T10:00:00+00:00").size()) << merge.timestamp;
    EXPECT_EQ(merge.summary, "merge side");
    EXPECT_TRUE(merge.files.empty());
    std::vector<std::string> summaries, first_files;
    for (const auto& e : by_cloud_id) {
        summaries.push_back(e.summary);
        // The merge lists no files, and front() on an empty vector is undefined, hence the empty
        // string in its place.
        first_files.push_back(e.files.empty() ? "" : e.files.front());
    }
    // The two branch commits share a second, so their order is git's to pick.
    EXPECT_EQ(summaries.front(), "merge side");
    EXPECT_EQ(summaries.back(), "initial");
    EXPECT_NE(std::find(summaries.begin(), summaries.end(), "Fix" + US + "typo"), summaries.end());
    EXPECT_NE(std::find(first_files.begin(), first_files.end(), "docs/main.md"), first_files.end());
    EXPECT_NE(std::find(first_files.begin(), first_files.end(), "side.md"), first_files.end());
}

TEST(ProjectHistory, KeepsTheFortyNewest) {
    GitSandbox sandbox;
    sandbox.make_remote("acme/docs");
    std::string work = sandbox.clone("acme/docs", "work");
    // With the clone's "initial" this makes 42 commits. The newest forty run from c41 down to c2,
    // so c1 and "initial" fall off. Many share a second, but in a straight line of commits git
    // reaches a parent only through its child, so the order is fixed.
    for (int i = 1; i <= 41; ++i) sandbox.git_ok(work, {"commit", "-q", "--allow-empty", "-m", std::string("c").append(std::to_string(i))});
    auto state = make_app_state({{"p1", "Docs", work, "acme/docs", false, ""}});
    std::vector<HistoryEntry> history = project_history(*state, std::nullopt);
    ASSERT_EQ(history.size(), 40u);
    EXPECT_EQ(history.front().summary, "c41");
    EXPECT_EQ(history.back().summary, "c2");
}

TEST(ProjectHistory, ChoosesTheFolderByTheFirstMatchOnly) {
    GitSandbox sandbox;
    sandbox.make_remote("acme/docs");
    std::string work = sandbox.clone("acme/docs", "work");
    std::string unborn = sandbox.path("unborn");
    // A repository without a commit: HEAD names a branch that does not exist yet, so git log has
    // nothing to start from and exits with an error.
    sandbox.git_ok(sandbox.root(), {"init", "-q", unborn});

    // Two projects share a cloud id and the one without a folder comes first, so a lookup that
    // skipped on to the linked one would return a commit instead of nothing.
    auto state = make_app_state({
        {"p-unlinked", "Unlinked", "", "acme/none", false, "shared"},
        {"p-linked", "Linked", work, "acme/docs", false, "shared"},
        {"p-unborn", "Unborn", unborn, "acme/unborn", false, ""},
    });
    EXPECT_TRUE(project_history(*state, std::nullopt).empty());           // first project unlinked
    EXPECT_TRUE(project_history(*state, std::string("shared")).empty());  // first match unlinked
    EXPECT_TRUE(project_history(*state, std::string("nobody")).empty());
    EXPECT_TRUE(project_history(*state, std::string("p-unborn")).empty());  // git log fails
    // Asked for by its own id, the linked project does have its one commit, so the empty results
    // above come from the choice of project and not from an unreadable folder.
    EXPECT_EQ(project_history(*state, std::string("p-linked")).size(), 1u);
    EXPECT_TRUE(project_history(*make_app_state({}), std::nullopt).empty());
}

// The history is read again whenever HEAD moves, however it moved.
TEST(ProjectHistory, FollowsHeadWhereverItMoves) {
    GitSandbox sandbox;
    sandbox.make_remote("acme/docs");
    std::string work = sandbox.clone("acme/docs", "work");
    // One state serves all the moves below, so anything it kept from an earlier answer would show
    // up as a stale first entry.
    auto state = make_app_state({{"p1", "Docs", work, "acme/docs", false, ""}});
    sandbox.commit_file(work, "a.md", "one\n", "first");
    // The order matters, as each move starts where the last one ended. The reset returns to
    // "first"; pack-refs then leaves HEAD's commit alone but moves the branch's ref into the
    // packed file, and the next commit builds on that. Detaching at HEAD~1 lands on "first" again,
    // topic grows from there, and the last checkout goes back to "on packed refs".
    const std::vector<std::vector<std::string>> moves = {
        {"commit", "-q", "--allow-empty", "-m", "second"},
        {"commit", "-q", "--amend", "--allow-empty", "-m", "second, amended"},
        {"reset", "-q", "--hard", "HEAD~1"},
        {"pack-refs", "--all"},
        {"commit", "-q", "--allow-empty", "-m", "on packed refs"},
        {"checkout", "-q", "--detach", "HEAD~1"},
        {"checkout", "-q", "-b", "topic"},
        {"commit", "-q", "--allow-empty", "-m", "on topic"},
        {"checkout", "-q", "main"},
    };
    for (const auto& move : moves) {
        sandbox.git_ok(work, move);
        std::vector<HistoryEntry> history = project_history(*state, std::nullopt);
        ASSERT_FALSE(history.empty()) << move[0];
        // The expected sha and subject are read from git after each move, so a new move can be
        // added without working out its result by hand.
        EXPECT_EQ(history.front().sha, trim_unicode(sandbox.git_ok(work, {"rev-parse", "HEAD"}))) << move[0];
        EXPECT_EQ(history.front().summary, trim_unicode(sandbox.git_ok(work, {"log", "-1", "--format=%s"}))) << move[0];
        EXPECT_EQ(project_history(*state, std::nullopt), history) << move[0] << ": asked twice";
    }
}
