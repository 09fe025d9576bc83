/*
 * Exercises the OS metadata ignore block: two tables check the text rules, and the fixture's tests
 * run ensure_os_metadata_gitignore on real clones. A run reads .gitignore, appends the missing
 * patterns, untracks metadata files that git already tracks, commits just those changes and pushes
 * them. Nothing means there was no work to do, Message that a commit was made even if its push
 * failed, and Error that the run stopped with the failing step's text. Much of the checking is
 * about what must stay as it was: the user's lines, staged changes, files on disk and an open
 * rebase.
 */
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QProcess>

#include "git_sandbox.h"
#include "small_disk.h"
#include "base/file_digest.h"
#include "repo/os_metadata_ignore.h"
#include "base/text_util.h"

using Kind = IgnoreBlockOutcome::Kind;

namespace {
// The whole text after a successful push, and the start of it when the push was skipped.
const std::string kPushed = "OS metadata such as .DS_Store is now ignored.";

// The block as a run appends it for the given patterns: git drops one CR
// before LF, so "Icon\r" goes to the file as "Icon\r\r\n".
std::string block(const std::vector<std::string_view>& patterns) {
    std::string out = std::string(OS_METADATA_HEADER) + "\n";
    // back() needs a non-empty pattern. One that ends in CR gets a second CR for git to drop; the
    // others get a plain newline.
    for (auto p : patterns) out += std::string(p) + (p.back() == '\r' ? "\r\n" : "\n");
    return out;
}

std::string full_block() { return block({OS_METADATA_PATTERNS.begin(), OS_METADATA_PATTERNS.end()}); }

class OsMetadataIgnore : public ::testing::Test {
protected:
    // bare is the remote's own repository, so looking there shows what was really pushed, while
    // work is the clone under test.
    void SetUp() override {
        bare = sandbox.make_remote("acme/docs");
        work = sandbox.clone("acme/docs", "work");
    }
    std::string gitignore() const { return sandbox.read_file(work + "/.gitignore"); }
    std::string head() const { return trim_unicode(sandbox.git_ok(work, {"rev-parse", "HEAD"})); }
    // "%s" prints only the first line of the commit message. The folder is a parameter so that the
    // same question can be put to the bare remote.
    std::string subject(const std::string& folder, const std::string& rev = "HEAD") const {
        return trim_unicode(sandbox.git_ok(folder, {"log", "-1", "--format=%s", rev}));
    }
    // Lists git's index and not the disk, so an untracked file disappears here even though it
    // still exists.
    std::string tracked() const { return sandbox.git_ok(work, {"ls-files"}); }

    GitSandbox sandbox;
    std::string bare;
    std::string work;
};
}  // namespace

TEST(OsMetadataPatterns, LacksPatternTable) {
    struct Case {
        std::string text;
        std::string_view pattern;
        bool lacks;
    };
    const std::vector<Case> cases = {
        {"", ".DS_Store", true},
        {".DS_Store", ".DS_Store", false},
        {"**/.DS_Store\n", ".DS_Store", false},
        {"/.DS_Store\n", ".DS_Store", false},
        {"node_modules\n   .DS_Store \t\n", ".DS_Store", false},
        {"\xE3\x80\x80.DS_Store\xC2\xA0\n", ".DS_Store", false},  // ideographic space, no-break space
        {"x\r\n.DS_Store\r\n", ".DS_Store", false},
        {"# .DS_Store\n", ".DS_Store", true},
        {"  #.DS_Store\n", ".DS_Store", true},
        {".ds_store\n", ".DS_Store", true},
        {"docs/.DS_Store\n", ".DS_Store", true},
        {"!.DS_Store\n", ".DS_Store", true},
        {"*/.DS_Store\n", ".DS_Store", true},
        {"Icon\r\n", "Icon\r", false},
        {"Icon\n", "Icon\r", false},
        {"**/Icon\r\n", "Icon\r", false},
        {"Icons\n", "Icon\r", true},
        {".HFS+ Private Directory Data\r\n", ".HFS+ Private Directory Data\r", false},
        {"Thumbs.db:encryptable\n", "Thumbs.db", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(gitignore_lacks_pattern(c.text, c.pattern), c.lacks)
            << "text [" << c.text << "] pattern [" << c.pattern << "]";
}

TEST(OsMetadataPatterns, IsOsMetadataFileTable) {
    struct Case {
        std::string_view entry;
        bool metadata;
    };
    // Only the part after the last "/" or "\" is compared, and capitals matter: both Desktop.ini
    // and desktop.ini are known, DESKTOP.INI is not. "Icon" plus CR is in the ignore block but not
    // metadata here, so a tracked one is not untracked.
    const std::vector<Case> cases = {
        {".DS_Store", true},       {"docs/deep/.DS_Store", true}, {"docs\\Thumbs.db", true},
        {"Desktop.ini", true},     {"a/desktop.ini", true},       {".directory", true},
        {"thumbs.db", false},      {"DESKTOP.INI", false},        {"Icon\r", false},
        {"x.DS_Store", false},     {".DS_Store.md", false},       {"", false},
        {".DS_Store/..", false},   {"/", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_os_metadata_file(c.entry), c.metadata) << "[" << c.entry << "]";
}

TEST_F(OsMetadataIgnore, MissingFileGetsWholeBlockCommittedAndPushed_SecondRunIsNothing) {
    IgnoreBlockOutcome first = ensure_os_metadata_gitignore(work);
    EXPECT_EQ(first.kind, Kind::Message);
    EXPECT_EQ(first.text, kPushed);
    EXPECT_EQ(gitignore(), full_block());
    EXPECT_NE(gitignore().find("\nIcon\r\r\n"), std::string::npos);
    // git reads the pattern as "Icon" + CR: the Finder file, not the user's "Icon".
    for (const char* name : {"Icon\r", "docs/.DS_Store", "Icon/a.md", "Icon"}) {
        // --no-index applies the rules to the bare name, whether or not it is tracked or exists.
        // With -q the answer is only in the exit code, so ok means ignored.
        bool ignored = sandbox.git(work, {"check-ignore", "-q", "--no-index", name}).ok;
        EXPECT_EQ(ignored, std::string_view(name) == "Icon\r" || std::string_view(name) == "docs/.DS_Store")
            << name;
    }
    EXPECT_EQ(subject(work), "quenby: ignore OS metadata files");
    // The same subject at the remote's main shows that the commit was pushed.
    EXPECT_EQ(subject(bare, "main"), "quenby: ignore OS metadata files");

    // "Icon" and the HFS+ line read back with their CRs count as present.
    std::string before = head();
    // A second run must recognise its own block; otherwise the file would grow and a new commit
    // would follow on each run.
    IgnoreBlockOutcome second = ensure_os_metadata_gitignore(work);
    EXPECT_EQ(second.kind, Kind::Nothing) << second.text;
    EXPECT_EQ(gitignore(), full_block());
    EXPECT_EQ(head(), before);
}

TEST_F(OsMetadataIgnore, AppendsAfterUserLines) {
    struct Case {
        std::string old_text;
        std::string expected;
    };
    std::vector<std::string_view> all_but_thumbs;
    std::string has_all_but_thumbs = "# mine\n";
    for (auto p : OS_METADATA_PATTERNS)
        if (p != "Thumbs.db") {
            all_but_thumbs.push_back(p);
            // Written with a plain newline, so "Icon" plus CR goes to the file with one CR and not
            // two. It still counts as present, which leaves Thumbs.db as the only pattern to add.
            has_all_but_thumbs += std::string(p) + "\n";
        }
    // One blank line separates the user's text from the block, after a missing final newline has
    // been supplied: "node_modules" becomes "node_modules", an empty line, then the block. The
    // user's own CR LF stays. A file of nothing but white space is replaced by the block.
    const std::vector<Case> cases = {
        {"node_modules", "node_modules\n\n" + full_block()},
        {"dist/\n", "dist/\n\n" + full_block()},
        {"build\r\n", "build\r\n\n" + full_block()},
        {" \n\n\t\n", full_block()},
        {has_all_but_thumbs, has_all_but_thumbs + "\n" + block({"Thumbs.db"})},
    };
    for (const auto& c : cases) {
        sandbox.write_file(work + "/.gitignore", c.old_text);
        IgnoreBlockOutcome out = ensure_os_metadata_gitignore(work);
        EXPECT_EQ(out.kind, Kind::Message) << out.text;
        EXPECT_EQ(gitignore(), c.expected) << "old text [" << c.old_text << "]";
        // Empty output means that the rewritten file, the user's lines included, was committed.
        EXPECT_EQ(sandbox.git_ok(work, {"status", "--porcelain"}), "");
    }

    // The rewrite keeps the file's mode and tells what it writes beforehand.
    namespace fs = std::filesystem;
    sandbox.write_file(work + "/.gitignore", "private/\n");
    fs::permissions(work + "/.gitignore", fs::perms::owner_read | fs::perms::owner_write);
    std::vector<std::pair<std::string, std::string>> told;
    // The digest belongs to the text about to be written, so a listener can recognise the change
    // when it arrives. The check inside the callback proves the order: the old text must still be
    // on disk.
    auto tell = [&](const std::string& path, const std::string& digest) {
        told.emplace_back(path, digest);
        EXPECT_EQ(gitignore(), "private/\n") << "told before the write";
    };
    EXPECT_EQ(ensure_os_metadata_gitignore(work, tell).kind, Kind::Message);
    EXPECT_EQ(gitignore(), "private/\n\n" + full_block());
    EXPECT_EQ(fs::status(work + "/.gitignore").permissions(), fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].first, work + "/.gitignore");
    EXPECT_EQ(told[0].second, file_sha256_hex(work + "/.gitignore"));
}

TEST_F(OsMetadataIgnore, UntracksMetadataFilesInOneCommitKeepingThemOnDisk) {
    sandbox.commit_file(work, "docs/.DS_Store", "finder");
    sandbox.commit_file(work, "Thumbs.db", "thumbs");
    // Needs a file system that tells capitals apart; elsewhere this and Thumbs.db would be one
    // file.
    sandbox.commit_file(work, "thumbs.db", "lower case");
    sandbox.commit_file(work, "Icon", "not the CR one");
    // Committed after the metadata files, because git refuses to add ignored names unless forced.
    // The block is now complete, so untracking is the only work left for the run.
    sandbox.commit_file(work, ".gitignore", full_block());
    sandbox.git_ok(work, {"push", "-q"});
    // The user's staged edit stays staged, out of our commit.
    sandbox.write_file(work + "/notes.md", "staged\n");
    sandbox.git_ok(work, {"add", "notes.md"});
    std::string before = head();

    IgnoreBlockOutcome out = ensure_os_metadata_gitignore(work);
    EXPECT_EQ(out.kind, Kind::Message);
    EXPECT_EQ(out.text, kPushed);
    EXPECT_EQ(gitignore(), full_block());
    // notes.md is listed because staging alone puts it into the index. Thumbs.db and
    // docs/.DS_Store are gone, while thumbs.db and Icon are not metadata names and remain.
    EXPECT_EQ(tracked(), ".gitignore\nIcon\nREADME.md\nnotes.md\nthumbs.db\n");
    EXPECT_TRUE(std::filesystem::exists(work + "/docs/.DS_Store"));
    EXPECT_TRUE(std::filesystem::exists(work + "/Thumbs.db"));
    // The commit removes the two metadata files and holds nothing else; the staged notes.md shows
    // up only in the cached diff below.
    EXPECT_EQ(sandbox.git_ok(work, {"diff", "--name-status", before, "HEAD"}), "D\tThumbs.db\nD\tdocs/.DS_Store\n");
    EXPECT_EQ(sandbox.git_ok(work, {"diff", "--cached", "--name-status"}), "A\tnotes.md\n");
    EXPECT_EQ(trim_unicode(sandbox.git_ok(bare, {"rev-parse", "main"})), head());

    EXPECT_EQ(ensure_os_metadata_gitignore(work).kind, Kind::Nothing);
}

TEST_F(OsMetadataIgnore, CompleteBlockAndNothingTrackedIsNothing) {
    sandbox.commit_file(work, ".gitignore", "docs/\n" + full_block());
    std::string before = head();
    IgnoreBlockOutcome out = ensure_os_metadata_gitignore(work);
    EXPECT_EQ(out.kind, Kind::Nothing) << out.text;
    EXPECT_EQ(out.text, "");
    EXPECT_EQ(head(), before);
}

TEST_F(OsMetadataIgnore, RejectedPushKeepsCommitAndSaysWhy) {
    struct Setup {
        const char* name;
        std::vector<std::string> git_args;
        const char* git_says;
    };
    // Two ways for a push to fail after the commit is made: a new branch that follows nothing on
    // the remote, and an origin that leads to no repository.
    const std::vector<Setup> setups = {
        {"no upstream", {"checkout", "-q", "-b", "topic"}, "no upstream branch"},
        {"remote gone", {"remote", "set-url", "origin", "https://github.com/acme/missing.git"}, "acme/missing"},
    };
    for (const auto& s : setups) {
        std::string folder = sandbox.clone("acme/docs", std::string("push-") + s.name);
        sandbox.git_ok(folder, s.git_args);
        IgnoreBlockOutcome out = ensure_os_metadata_gitignore(folder);
        EXPECT_EQ(out.kind, Kind::Message) << s.name;
        const std::string prefix = kPushed + " Push skipped: ";
        EXPECT_EQ(out.text.substr(0, prefix.size()), prefix) << s.name;
        EXPECT_TRUE(contains(out.text, s.git_says)) << s.name << ": " << out.text;
        // The commit stays in place and the folder is clean, so a failed push undoes nothing.
        EXPECT_EQ(subject(folder), "quenby: ignore OS metadata files") << s.name;
        EXPECT_EQ(sandbox.git_ok(folder, {"status", "--porcelain"}), "") << s.name;
    }
}

TEST_F(OsMetadataIgnore, UnreadableGitignoreIsAnErrorAndTouchesNothing) {
    // A tracked metadata file gives a run something to untrack. If it went on after failing to
    // read .gitignore, this file would leave the index.
    sandbox.commit_file(work, "Thumbs.db", "thumbs");
    struct Case {
        const char* name;
        std::function<void()> make;
        const char* says;
    };
    const std::string path = work + "/.gitignore";
    const std::string latin1 = "caf\xE9/\n.DS_Store\n";
    const std::vector<Case> cases = {
        {"not UTF-8", [&] { sandbox.write_file(path, latin1); }, "not valid UTF-8"},
        {"a folder", [&] { std::filesystem::create_directory(path); }, "Could not read .gitignore"},
        {"dangling link", [&] { std::filesystem::create_symlink(work + "/nowhere", path); },
         "Could not read .gitignore"},
        // Committed as a link, it would lead the write to a file outside the repository.
        {"link to a file", [&] { std::filesystem::create_symlink(sandbox.path("outside.txt"), path); },
         "Could not read .gitignore: it is a symbolic link"},
    };
    sandbox.write_file(sandbox.path("outside.txt"), "someone else's file\n");
    std::string before = head();
    for (const auto& c : cases) {
        // Clears what the previous case made, be it file, folder or link. For a link only the link
        // is removed, not what it points to.
        std::filesystem::remove_all(path);
        c.make();
        IgnoreBlockOutcome out = ensure_os_metadata_gitignore(work);
        EXPECT_EQ(out.kind, Kind::Error) << c.name;
        EXPECT_TRUE(contains(out.text, c.says)) << c.name << ": " << out.text;
        EXPECT_EQ(head(), before) << c.name;
        EXPECT_TRUE(contains(tracked(), "Thumbs.db")) << c.name;
        EXPECT_EQ(sandbox.git_ok(work, {"diff", "--cached", "--name-only"}), "") << c.name;
    }
    std::filesystem::remove_all(path);
    // Writes the bad text once more to check its bytes: a refused file must not be converted or
    // added to, even though it lacks most of the block.
    sandbox.write_file(path, latin1);
    ensure_os_metadata_gitignore(work);
    EXPECT_EQ(gitignore(), latin1);
    EXPECT_FALSE(std::filesystem::exists(work + "/nowhere"));
    EXPECT_EQ(sandbox.read_file(sandbox.path("outside.txt")), "someone else's file\n");
}

TEST_F(OsMetadataIgnore, FullDiskLeavesTheOldGitignoreWhole) {
    // A separate small file system that can be filled up without touching the real one. Where it
    // cannot be mounted, the test is skipped with the reason.
    SmallDisk disk(sandbox.path("small"), 256 * 1024);
    if (!disk.mounted()) GTEST_SKIP() << disk.refusal();
    const std::string small = sandbox.clone("acme/docs", "small/work");
    const std::string mine = "notes/\n*.draft\n";
    sandbox.commit_file(small, ".gitignore", mine);
    const std::string before = trim_unicode(sandbox.git_ok(small, {"rev-parse", "HEAD"}));
    {
        // Everything that is left, so the block cannot be written.
        std::ofstream filler(sandbox.path("small/filler"), std::ios::binary);
        const std::string chunk(4096, 'x');
        // Flushing after each chunk makes the full disk show at once; otherwise the stream's
        // buffer could hide it. The loop ends at the first chunk that does not fit, so less than
        // 4096 bytes are left.
        while (filler.write(chunk.data(), static_cast<std::streamsize>(chunk.size())) && filler.flush()) {
        }
    }
    ASSERT_LT(disk.free_bytes(), 4096);

    IgnoreBlockOutcome out = ensure_os_metadata_gitignore(small);

    EXPECT_EQ(out.kind, Kind::Error);
    EXPECT_TRUE(contains(out.text, "space")) << out.text;
    // The user's file must keep its old content in full, neither emptied nor cut short by the
    // write that failed.
    EXPECT_EQ(sandbox.read_file(small + "/.gitignore"), mine);
    EXPECT_EQ(trim_unicode(sandbox.git_ok(small, {"rev-parse", "HEAD"})), before);
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(small)) left.push_back(entry.path().filename());
    // Directory order is unspecified, so the names are sorted before they are compared.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{".git", ".gitignore", "README.md"})) << "no temporary file stays";
}

// Goes through the steps in the order a run takes them, from writing the file over "add" and "rm"
// to "commit", and makes each fail in turn.
TEST_F(OsMetadataIgnore, FailuresEndTheRunWithTheirText) {
    // No folder: the write fails with the system's text and git never runs.
    IgnoreBlockOutcome gone = ensure_os_metadata_gitignore(sandbox.path("nowhere"));
    EXPECT_EQ(gone.kind, Kind::Error);
    EXPECT_TRUE(contains(gone.text, "No such file")) << gone.text;
    EXPECT_FALSE(std::filesystem::exists(sandbox.path("nowhere")));

    // Not a repository: the written file stays, "add" fails with git's text.
    std::string plain = sandbox.path("plain");
    std::filesystem::create_directory(plain);
    IgnoreBlockOutcome not_repo = ensure_os_metadata_gitignore(plain);
    EXPECT_EQ(not_repo.kind, Kind::Error);
    EXPECT_TRUE(contains(not_repo.text, "not a git repository")) << not_repo.text;
    EXPECT_EQ(sandbox.read_file(plain + "/.gitignore"), full_block());
    // With the block complete, the failing "ls-files" is skipped without a word.
    IgnoreBlockOutcome unlisted = ensure_os_metadata_gitignore(plain);
    EXPECT_EQ(unlisted.kind, Kind::Nothing) << unlisted.text;

    // A held index lock: "rm" fails with git's text, and nothing is committed.
    std::string locked = sandbox.clone("acme/docs", "locked");
    sandbox.commit_file(locked, "Thumbs.db", "thumbs");
    sandbox.commit_file(locked, ".gitignore", full_block());
    std::string locked_head = trim_unicode(sandbox.git_ok(locked, {"rev-parse", "HEAD"}));
    // git takes this file as a sign that another process is changing the index and will not write
    // it. It is created after the commits above, which have to write the index themselves.
    sandbox.write_file(locked + "/.git/index.lock", "");
    IgnoreBlockOutcome rm_failed = ensure_os_metadata_gitignore(locked);
    EXPECT_EQ(rm_failed.kind, Kind::Error);
    EXPECT_TRUE(contains(rm_failed.text, "index.lock")) << rm_failed.text;
    EXPECT_EQ(trim_unicode(sandbox.git_ok(locked, {"rev-parse", "HEAD"})), locked_head);
    std::filesystem::remove(locked + "/.git/index.lock");
    EXPECT_TRUE(contains(sandbox.git_ok(locked, {"ls-files"}), "Thumbs.db"));

    // A refusing hook: "commit" fails, the staged .gitignore stays staged.
    sandbox.write_file(work + "/.git/hooks/pre-commit", "#!/bin/sh\necho hook refuses\nexit 1\n");
    // git runs a hook only if it is executable.
    std::filesystem::permissions(work + "/.git/hooks/pre-commit", std::filesystem::perms::owner_all);
    std::string before = head();
    IgnoreBlockOutcome refused = ensure_os_metadata_gitignore(work);
    EXPECT_EQ(refused.kind, Kind::Error);
    EXPECT_EQ(refused.text, "hook refuses\n");
    EXPECT_EQ(head(), before);
    // The commit was refused after "add" had run, and the run does not take the staging back.
    EXPECT_EQ(sandbox.git_ok(work, {"diff", "--cached", "--name-only"}), ".gitignore\n");
}

TEST_F(OsMetadataIgnore, EntryWhoseFolderNameIsNotUtf8IsUntrackedToo) {
    // Named to git by its own bytes, not by the U+FFFD form of them.
    const std::string odd = "caf\xE9";
    std::filesystem::create_directory(work + "/" + odd);
    // The stream is a temporary and closes at the end of the statement, so the content is on disk
    // before git adds it.
    std::ofstream(work + "/" + odd + "/.DS_Store") << "finder";
    sandbox.write_file(work + "/Thumbs.db", "thumbs");
    // Added by folder: the sandbox's own runs pass arguments as text.
    sandbox.git_ok(work, {"add", "-A"});
    sandbox.git_ok(work, {"commit", "-q", "-m", "metadata"});

    IgnoreBlockOutcome out = ensure_os_metadata_gitignore(work);
    EXPECT_EQ(out.kind, Kind::Message) << out.text;
    EXPECT_EQ(sandbox.git_ok(work, {"ls-files"}), ".gitignore\nREADME.md\n");
    // Both files are still on disk, but the new block ignores them, so they do not come back as
    // untracked.
    EXPECT_EQ(sandbox.git_ok(work, {"status", "--porcelain"}), "");
    std::filesystem::remove_all(work + "/" + odd);  // QTemporaryDir cannot name it
}

TEST_F(OsMetadataIgnore, WhatTheUserStagedStaysStagedAndUnpushed) {
    sandbox.commit_file(work, "notes.md", "one\ntwo\n");
    sandbox.commit_file(work, "Thumbs.db", "thumbs");
    sandbox.git_ok(work, {"push", "-q"});
    const std::string before = head();
    // A new secret, one hunk of notes.md, and a file outside the linked
    // folder, which is a subfolder of the repository.
    sandbox.write_file(work + "/secret.env", "API_KEY=x\n");
    sandbox.write_file(work + "/notes.md", "one, staged\ntwo\n");
    sandbox.git_ok(work, {"add", "secret.env", "notes.md"});
    // notes.md now has three versions: "one" in the last commit, "one, staged" in the index, and
    // the second line changed only on disk. Committing or restaging the whole file would lose the
    // difference between them.
    sandbox.write_file(work + "/notes.md", "one, staged\ntwo, not staged\n");
    sandbox.write_file(work + "/proj/page.md", "p\n");
    sandbox.git_ok(work, {"add", "proj/page.md"});
    sandbox.write_file(work + "/outside.txt", "x\n");
    sandbox.git_ok(work, {"add", "outside.txt"});

    // The subfolder is linked first and gets its own .gitignore; the second run handles the root.
    // Each must commit and push although four files of the user are staged.
    for (const std::string& folder : {work + "/proj", work}) {
        SCOPED_TRACE(folder);
        IgnoreBlockOutcome out = ensure_os_metadata_gitignore(folder);
        EXPECT_EQ(out.kind, Kind::Message) << out.text;
        EXPECT_EQ(subject(work), "quenby: ignore OS metadata files");
        EXPECT_EQ(trim_unicode(sandbox.git_ok(bare, {"rev-parse", "main"})), head());
    }
    // Both commits together hold the two ignore files and the removal of Thumbs.db, and none of
    // the staged files.
    EXPECT_EQ(sandbox.git_ok(work, {"diff", "--name-status", before, "HEAD"}),
              "A\t.gitignore\nD\tThumbs.db\nA\tproj/.gitignore\n");
    EXPECT_EQ(sandbox.git_ok(work, {"diff", "--cached", "--name-only"}),
              "notes.md\noutside.txt\nproj/page.md\nsecret.env\n");
    // ":notes.md" is the version in the index, which must still be the one the user staged,
    // without the later edit.
    EXPECT_EQ(sandbox.git_ok(work, {"show", ":notes.md"}), "one, staged\ntwo\n");
}

TEST_F(OsMetadataIgnore, FirstCommitOfAnEmptyRepositoryLeavesTheUsersStagingStaged) {
    sandbox.make_remote("acme/empty", false);
    const std::string empty = sandbox.clone("acme/empty", "empty");
    sandbox.write_file(empty + "/draft.md", "mine\n");
    sandbox.git_ok(empty, {"add", "draft.md"});

    IgnoreBlockOutcome out = ensure_os_metadata_gitignore(empty);
    EXPECT_EQ(out.kind, Kind::Message) << out.text;
    EXPECT_EQ(sandbox.git_ok(empty, {"show", "--name-only", "--format=", "HEAD"}), ".gitignore\n");
    EXPECT_EQ(sandbox.git_ok(empty, {"diff", "--cached", "--name-only"}), "draft.md\n");
}

TEST_F(OsMetadataIgnore, RebaseTheUserLeftOpenIsLeftAlone) {
    sandbox.commit_file(work, "a.md", "1\n", "local 1");
    sandbox.commit_file(work, "b.md", "2\n", "local 2");
    QProcess rebase;
    rebase.setWorkingDirectory(QString::fromStdString(work));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Stands in for the user editing the list: sed adds "break" after its first line, giving
    // "local 1", break, "local 2". The rebase therefore stops after the first commit and stays
    // open.
    env.insert("GIT_SEQUENCE_EDITOR", "sed -i 1abreak");
    rebase.setProcessEnvironment(env);
    rebase.start("git", {"rebase", "-q", "-i", "HEAD~2"});
    ASSERT_TRUE(rebase.waitForFinished());
    ASSERT_TRUE(std::filesystem::exists(work + "/.git/rebase-merge"));
    // HEAD is detached between the two commits here. A commit made now would end up in the middle
    // of the user's replayed history, so the run must do nothing, not even write the file.
    const std::string stopped_at = head();

    IgnoreBlockOutcome out = ensure_os_metadata_gitignore(work);
    EXPECT_EQ(out.kind, Kind::Nothing) << out.text;
    EXPECT_EQ(head(), stopped_at);
    EXPECT_FALSE(std::filesystem::exists(work + "/.gitignore"));
}

TEST_F(OsMetadataIgnore, UntrackingNamesEachEntryLiterally) {
    // "x\Thumbs.db" ends in a metadata name at "\", but as a glob its "\T"
    // also matches the user's "xThumbs.db", whose removal would be pushed.
    for (const char* name : {"x\\Thumbs.db", "xThumbs.db", "[ab]/.DS_Store", "a/.DS_Store.md"})
        sandbox.write_file(work + "/" + name, "kept\n");
    sandbox.write_file(work + "/.gitignore", full_block());
    // To git the backslash is an ordinary character here, so it does not see a file called
    // Thumbs.db in "x\Thumbs.db" and tracks it despite the block. That gives the run its one entry
    // to remove.
    sandbox.git_ok(work, {"add", "-A"});
    sandbox.git_ok(work, {"commit", "-q", "-m", "odd names"});

    IgnoreBlockOutcome out = ensure_os_metadata_gitignore(work);
    EXPECT_EQ(out.kind, Kind::Message) << out.text;
    // "xThumbs.db" must still be listed: it is the file a glob reading of "x\Thumbs.db" would have
    // removed.
    EXPECT_EQ(sandbox.git_ok(work, {"ls-files"}), ".gitignore\nREADME.md\na/.DS_Store.md\nxThumbs.db\n");
}
