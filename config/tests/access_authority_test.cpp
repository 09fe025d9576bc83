/*
 * Pins down the access decisions by building the real authority and comparing its table, its
 * answers and its refusal texts with literal expectations. Three calling contexts, one permitted
 * and two that each differ from it in a single field, separate the origin check from the window
 * check. The glob test at the end exercises the matcher without the authority.
 */
#include <map>

#include <gtest/gtest.h>

#include "access_authority.h"

namespace {

const CallingContext kPanel{true, "status"};
const CallingContext kOtherOrigin{false, "status"};
const CallingContext kOtherWindow{true, "settings"};

AccessAuthority authority() { return *AccessAuthority::build(); }

TEST(AccessTable, HoldsTheGrantedCommandsOnceEachInOrder) {
    AccessAuthority access = authority();
    const auto& table = access.table();
    ASSERT_EQ(table.size(), 118u);
    std::map<std::string_view, int> per_group;
    for (std::size_t i = 0; i < table.size(); ++i) {
        // Strictly less, not less or equal: this proves the order and rules out duplicates in one
        // pass.
        if (i > 0) {
            EXPECT_LT(table[i - 1].command, table[i].command);
        }
        ++per_group[table[i].command.group];
        EXPECT_EQ(table[i].context, ExecutionContext::Local);
        ASSERT_FALSE(table[i].grants.empty());
        for (const Grant& grant : table[i].grants) {
            // Stops the test before windows[0] could be read from an empty list.
            ASSERT_EQ(grant.windows.size(), 1u);
            EXPECT_EQ(grant.windows[0].text(), "status");
            EXPECT_TRUE(grant.webviews.empty());
        }
        // The event group's commands are expected with two grants and the others with one, so
        // losing or merging the repeated grant fails here.
        EXPECT_EQ(table[i].grants.size(), table[i].command.group == "event" ? 2u : 1u);
    }
    // The counts add up to the 118 asserted above; listing them per group also catches a command
    // that moved from one group to another.
    EXPECT_EQ(per_group, (std::map<std::string_view, int>{
                             {"app", 8}, {"autostart", 3}, {"deep-link", 1}, {"dialog", 3}, {"event", 4},
                             {"image", 5}, {"menu", 22}, {"notification", 17}, {"opener", 2}, {"path", 8},
                             {"resources", 1}, {"tray", 12}, {"webview", 4}, {"window", 28}}));
}

TEST(AccessAuthority, DecidesByCommandOriginAndWindow) {
    struct Case {
        const char* group;
        const char* name;
        CallingContext caller;
        bool allowed;
    };
    // inner_size is tried from another origin, from another window and in other letter case, and
    // must be refused each time. open_path beside open_url shows that a grant covers one command,
    // not its group.
    const Case cases[] = {
        {"window", "inner_size", kPanel, true},
        {"window", "inner_size", kOtherOrigin, false},
        {"window", "inner_size", kOtherWindow, false},
        {"window", "set_size", kPanel, false},
        {"window", "hide", kPanel, false},
        {"window", "create", kPanel, false},
        {"webview", "create_webview", kPanel, false},
        {"opener", "open_path", kPanel, false},
        {"opener", "open_url", kPanel, true},
        {"dialog", "open", kPanel, true},
        {"deep-link", "get_current", kPanel, true},
        {"event", "listen", kPanel, true},
        {"event", "listen", kOtherOrigin, false},
        {"event", "unlisten", kPanel, true},
        {"app", "exit", kPanel, false},
        {"app", "hide", kPanel, false},
        {"Window", "inner_size", kPanel, false},
        {"window", "Inner_Size", kPanel, false},
        {"", "", kPanel, false},
    };
    AccessAuthority access = authority();
    for (const Case& c : cases) {
        AccessDecision d = access.decide(c.group, c.name, c.caller);
        EXPECT_EQ(d.allowed, c.allowed) << c.group << "." << c.name << " from " << c.caller.window_label;
        // The refusal stays empty when the call is allowed; otherwise it names the command with a
        // dot, as in "window.set_size".
        EXPECT_EQ(d.refusal, c.allowed ? "" : not_allowed_text(std::string(c.group) + "." + c.name));
    }
    EXPECT_EQ(not_allowed_text("window.set_size"), "window.set_size not allowed: refused for this window and page");
}

TEST(AccessAuthority, OwnCommandsPassFromOwnPagesOnly) {
    AccessAuthority access = authority();
    EXPECT_TRUE(access.decide_own_command("sync_now", kPanel).allowed);
    // The table plays no part: any name passes, the dispatcher tells unknown ones.
    EXPECT_TRUE(access.decide_own_command("no_such_command", kPanel).allowed);
    // Same command name as in the permitted call, so only the origin can cause the refusal.
    AccessDecision refused = access.decide_own_command("sync_now", kOtherOrigin);
    EXPECT_FALSE(refused.allowed);
    EXPECT_EQ(refused.refusal, "sync_now not allowed: refused for this window and page");
}

TEST(AccessAuthority, OpenerScope) {
    AccessAuthority access = authority();
    std::vector<std::string> patterns;
    for (const GlobPattern& p : access.opener_allowed_urls()) patterns.push_back(p.text());
    EXPECT_EQ(patterns, (std::vector<std::string>{"mailto:*", "tel:*", "http://*", "https://*"}));
    for (const char* ok : {"https://example.com/a/b?c#d", "http://127.0.0.1:8080/", "mailto:someone@example.com",
                           "tel:+441234", "https://", "mailto:"})
        EXPECT_TRUE(access.decide_opener_url(ok).allowed) << ok;
    for (const char* bad : {"file:///etc/passwd", "javascript:alert(1)", "ftp://example.com", "HTTPS://example.com",
                            " https://example.com", "https:/example.com", "data:text/html,x", "", "quenby://app/"}) {
        AccessDecision d = access.decide_opener_url(bad);
        EXPECT_FALSE(d.allowed) << bad;
        EXPECT_EQ(d.refusal, opener_scope_refusal_text(bad));
    }
    EXPECT_EQ(opener_scope_refusal_text("file:///x"),
              "the opener refused \"file:///x\": not a mailto, tel, http or https address");
}

TEST(GlobPatternMatch, Table) {
    struct Case {
        const char* pattern;
        const char* text;
        bool matches;
    };
    // "a*b*c" makes the matcher back off to its last star. The literal "a\\*" is the pattern a\*
    // whose star stands for itself, so "ab" fails.
    const Case cases[] = {
        {"status", "status", true},     {"status", "status2", false}, {"status", "Status", false},
        {"status", "", false},          {"*", "", true},              {"*", "any/thing", true},
        {"a*b*c", "axxbyyc", true},     {"a*b*c", "axxbyy", false},   {"a?c", "abc", true},
        {"a?c", "ac", false},           {"a\\*", "a*", true},         {"a\\*", "ab", false},
        {"**x", "yyx", true},           {"https://*", "https://a", true},
    };
    for (const Case& c : cases) {
        std::optional<GlobPattern> p = GlobPattern::parse(c.pattern);
        ASSERT_TRUE(p) << c.pattern;
        EXPECT_EQ(p->matches(c.text), c.matches) << c.pattern << " ~ " << c.text;
    }
    // The text ends in one backslash with nothing to escape, the one form parse refuses.
    EXPECT_FALSE(GlobPattern::parse("trailing\\"));
}

}  // namespace
