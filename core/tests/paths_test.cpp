#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "base/paths.h"
#include "config/projects_lookup.h"

namespace {

// The one path model, read through the question the engine asks of it most:
// which project owns a path, and what is the path's text below its folder.
TEST(PathModel, OwningProjectByComponentsWithBothSeparators) {
    const std::vector<Project> projects = {
        {"unlinked", "U", "", "", false, ""},
        {"outer", "O", "/srv/docs", "", false, ""},
        {"inner", "I", "/srv/docs/guide", "", false, ""},
        {"inner-again", "I2", "/srv/docs/./guide/", "", false, ""},
        {"win", "W", "C:\\dade", "", false, ""},
        {"dotted", "D", "/home/u/x/../notes/", "", false, ""},
    };
    struct Case {
        std::string path;
        std::optional<std::string> owner;  // nothing: no project owns it
        std::string relative;
    };
    const Case cases[] = {
        {"/srv/docs/a.md", "outer", "a.md"},
        {"/srv/docs/guide/a.md", "inner", "a.md"},  // the deepest folder wins, and the first of equal ones
        {"/srv/docs/guide", "inner", ""},
        {"/srv/docs/x/../guide/b.md", "inner", "b.md"},
        {"/srv/docs/guide2/a.md", "outer", "guide2/a.md"},
        {"/srv/docs", "outer", ""},
        {"/srv/docs2/a.md", std::nullopt, ""},             // a longer name is not a component
        {"/srv/Docs/a.md", std::nullopt, ""},              // names are case-sensitive
        {"/srv", std::nullopt, ""},
        {"/srv/docs//deep/./a.md", "outer", "deep/./a.md"},
        {"\\srv\\docs\\a.md", std::nullopt, ""},           // the root separators differ
        {"/srv\\docs\\b.md", "outer", "b.md"},             // "\" separates on Linux too
        {"/srv/docs/odd\\name.md", "outer", "odd\\name.md"},  // and stays in the text below
        {"C:\\dade\\guide\\a.md", "win", "guide\\a.md"},
        {"C:/dade/a.md", "win", "a.md"},
        {"C:\\dade2\\a.md", std::nullopt, ""},
        {"/home/u/notes/today.md", "dotted", "today.md"},  // ".." in the stored folder is lexical
        {"/home/u/x/../notes/today.md", "dotted", "today.md"},
        {"/home/u/x/today.md", std::nullopt, ""},
        {"/srv/docs/../secret/a.md", std::nullopt, ""},    // ".." in the path climbs out
        {"/srv/docs/sub/../a.md", "outer", "a.md"},
        {"srv/docs/a.md", std::nullopt, ""},               // relative is not absolute
    };
    for (const Case& c : cases) {
        std::optional<PathOwner> owner = owning_project(projects, c.path);
        ASSERT_EQ(owner.has_value(), c.owner.has_value()) << c.path;
        EXPECT_EQ(path_lies_under(c.path, "/srv/docs"), c.owner == "outer" || c.owner == "inner") << c.path;
        if (!owner) continue;
        EXPECT_EQ(projects[owner->index].id, *c.owner) << c.path;
        EXPECT_EQ(owner->relative, c.relative) << c.path;
        EXPECT_EQ(path_relative_to(c.path, projects[owner->index].folder, '/'),
                  path_relative_to(c.relative, "", '/')) << c.path;
    }
}

}  // namespace
