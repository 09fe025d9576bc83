/*
 * Checks the path bookkeeping that folder watching rests on, with made-up paths and descriptors,
 * so no folder has to exist. The WatchTree tests change a tree and then ask it from both sides,
 * path_of and wd_of, because an edit that reached one direction alone would leave the two out of
 * step. The remaining tests feed tables to covered_by_root and two hand-written pictures of a tree
 * to diff_poll_index.
 */
#include <gtest/gtest.h>

#include "watch/poll_index.h"
#include "watch/watch_tree.h"

namespace {
std::vector<std::string> paths_of(const WatchTree& tree, const std::string& under) {
    std::vector<std::string> out;
    for (const auto& [path, wd] : tree.subtree(under)) out.push_back(path);
    return out;
}
}  // namespace

TEST(WatchTree, SubtreeIsExactlyTheFolderAndBelow) {
    // Names that sort between "/r/a" and "/r/a/..." must stay out of the range.
    WatchTree tree;
    int wd = 1;
    // The descriptors follow the list order, so "/r/a" is 2, "/r/a/c" is 6 and "/r/a/c/d" is 7. In
    // byte order space, '-' and '.' come before '/', and '0' and letters after it.
    for (const char* p : {"/r", "/r/a", "/r/a b", "/r/a-b", "/r/a.x", "/r/a/c", "/r/a/c/d", "/r/a0", "/r/ab"})
        tree.add(wd++, p);
    EXPECT_EQ(paths_of(tree, "/r/a"), (std::vector<std::string>{"/r/a", "/r/a/c", "/r/a/c/d"}));

    std::vector<int> removed = tree.remove_subtree("/r/a");
    EXPECT_EQ(removed, (std::vector<int>{2, 6, 7}));
    EXPECT_EQ(tree.size(), 6u);
    EXPECT_EQ(tree.path_of(6), nullptr);
    EXPECT_EQ(tree.wd_of("/r/a/c"), -1);
    EXPECT_EQ(*tree.path_of(3), "/r/a b");
    // "/" already ends in the separator, so adding another one to form the prefix would match
    // nothing here.
    EXPECT_EQ(paths_of(tree, "/"), (std::vector<std::string>{"/r", "/r/a b", "/r/a-b", "/r/a.x", "/r/a0", "/r/ab"}));
}

TEST(WatchTree, MoveRekeysTheSubtreeBothWays) {
    WatchTree tree;
    tree.add(1, "/r");
    tree.add(2, "/r/a");
    tree.add(3, "/r/a/b");
    tree.add(4, "/r/ab");
    // The target's parent "/r/z" was never added; a move has to work without it.
    tree.move_subtree("/r/a", "/r/z/y");
    EXPECT_EQ(*tree.path_of(2), "/r/z/y");
    EXPECT_EQ(*tree.path_of(3), "/r/z/y/b");
    EXPECT_EQ(tree.wd_of("/r/z/y/b"), 3);
    EXPECT_EQ(tree.wd_of("/r/a/b"), -1);
    EXPECT_EQ(*tree.path_of(4), "/r/ab");
    EXPECT_EQ(tree.size(), 4u);
}

TEST(WatchTree, OneEntryPerDescriptorAndPerPath) {
    WatchTree tree;
    tree.add(1, "/r/a");
    tree.add(1, "/r/b");  // the same folder reached under a new name
    EXPECT_EQ(tree.wd_of("/r/a"), -1);
    EXPECT_EQ(tree.wd_of("/r/b"), 1);
    // Descriptor 1 must lose its path here, or two descriptors would claim "/r/b".
    tree.add(2, "/r/b");  // a new folder in the old one's place
    EXPECT_EQ(tree.path_of(1), nullptr);
    EXPECT_EQ(tree.size(), 1u);
    tree.remove_wd(2);
    EXPECT_EQ(tree.size(), 0u);
    EXPECT_EQ(tree.wd_of("/r/b"), -1);
}

TEST(WatchTree, CoveredByRootStopsAtIgnoredFolders) {
    struct Case {
        const char* path;
        const char* root;
        bool covered;
    };
    const Case cases[] = {
        {"/r", "/r", true},
        {"/r/docs/a", "/r", true},
        {"/r2/a", "/r", false},
        {"/r/node_modules", "/r", false},
        {"/r/docs/.git/objects", "/r", false},
        {"/r/Node_Modules/x", "/r", true},  // names compare case-sensitively
        {"/target/r/x", "/target/r", true},  // the root's own components do not count
    };
    for (const auto& c : cases) EXPECT_EQ(covered_by_root(c.path, c.root), c.covered) << c.path << " under " << c.root;
}

TEST(PollIndex, DiffNamesEveryChangeOnce) {
    // "/r" differs in its time but is a folder in both pictures, so it gives no event.
    // "/r/was_dir" keeps time and size and still counts as modified, because its folder flag
    // flips.
    PollIndex before = {{"/r", {1, 0, true}}, {"/r/gone.md", {1, 5, false}}, {"/r/same.md", {1, 5, false}},
                        {"/r/size.md", {1, 5, false}}, {"/r/time.md", {1, 5, false}}, {"/r/was_dir", {1, 0, true}}};
    PollIndex after = {{"/r", {9, 0, true}}, {"/r/new.md", {2, 1, false}}, {"/r/same.md", {1, 5, false}},
                       {"/r/size.md", {1, 6, false}}, {"/r/time.md", {2, 5, false}}, {"/r/was_dir", {1, 0, false}}};
    std::vector<std::pair<WatchEventKind, std::string>> got;
    for (const auto& e : diff_poll_index(before, after)) {
        ASSERT_EQ(e.paths.size(), 1u);
        got.emplace_back(e.kind, e.paths[0]);
    }
    const std::vector<std::pair<WatchEventKind, std::string>> want = {
        {WatchEventKind::Remove, "/r/gone.md"}, {WatchEventKind::Create, "/r/new.md"},
        {WatchEventKind::Modify, "/r/size.md"}, {WatchEventKind::Modify, "/r/time.md"},
        {WatchEventKind::Modify, "/r/was_dir"}};
    EXPECT_EQ(got, want);
}
