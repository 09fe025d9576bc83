#pragma once
// Decides every call a page makes: framework and service commands by the
// access table, the program's own commands by the page's origin, and the
// addresses the opener may open by its global scope.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "access_table.h"
#include "glob_pattern.h"

// Who is calling, as the shell sees it at the moment of the call.
struct CallingContext {
    bool own_page = false;     // the page's URL is on the program's own scheme and host
    std::string window_label;  // label of the window that holds the page
};

struct AccessDecision {
    bool allowed = false;
    std::string refusal;  // empty when allowed
    static AccessDecision allow() { return {true, {}}; }
    static AccessDecision refuse(std::string text) { return {false, std::move(text)}; }
};

// The refusal of a call outside the table; `called` is the command as called.
std::string not_allowed_text(std::string_view called);
// The opener's refusal of an address outside its scope.
std::string opener_scope_refusal_text(std::string_view url);

class AccessAuthority {
public:
    // Nothing when a pattern does not parse (the built-in ones always do).
    static std::optional<AccessAuthority> build();

    // A framework or service command, e.g. ("window", "inner_size").
    AccessDecision decide(std::string_view group, std::string_view name, const CallingContext& caller) const;
    // One of the program's own commands: passed from its own pages without a
    // look at the table (it holds none of them), refused from any other origin.
    AccessDecision decide_own_command(std::string_view name, const CallingContext& caller) const;
    // An address handed to the opener's open_url.
    AccessDecision decide_opener_url(std::string_view url) const;

    const std::vector<AccessEntry>& table() const { return table_; }
    const std::vector<GlobPattern>& opener_allowed_urls() const { return opener_allowed_; }

private:
    AccessAuthority() = default;
    std::vector<AccessEntry> table_;
    std::vector<GlobPattern> opener_allowed_;
};
