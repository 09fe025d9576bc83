/*
 * Answers each permission question with an allow or with a refusal that carries its text. build()
 * fills the command table and the opener's patterns once, and the const decide methods then just
 * read them. Table commands need a matching grant, own commands need an own page, and addresses
 * need a matching pattern; whatever matches nothing is refused.
 */
#include "access_authority.h"

#include <algorithm>
#include <array>

namespace {
// The opener's allowed "url" values, in order; it has no denied values.
constexpr std::array<std::string_view, 4> OPENER_ALLOWED_URLS = {"mailto:*", "tel:*", "http://*", "https://*"};

// The context must be equal and at least one window pattern must match; a grant with no windows
// matches nothing.
bool grant_matches(const Grant& grant, ExecutionContext context, const std::string& window_label) {
    if (grant.context != context) return false;
    return std::any_of(grant.windows.begin(), grant.windows.end(),
                       [&](const GlobPattern& p) { return p.matches(window_label); });
}
}  // namespace

std::string not_allowed_text(std::string_view called) {
    return std::string(called) + " not allowed: refused for this window and page";
}

std::string opener_scope_refusal_text(std::string_view url) {
    return "the opener refused \"" + std::string(url) + "\": not a mailto, tel, http or https address";
}

// All or nothing: one pattern that fails to parse yields no authority at all, rather than one with
// a shorter list.
std::optional<AccessAuthority> AccessAuthority::build() {
    std::optional<GlobPattern> window = GlobPattern::parse(STATUS_WINDOW_LABEL);
    if (!window) return std::nullopt;
    AccessAuthority authority;
    authority.table_ = build_access_table(*window);
    for (std::string_view text : OPENER_ALLOWED_URLS) {
        std::optional<GlobPattern> pattern = GlobPattern::parse(text);
        if (!pattern) return std::nullopt;
        authority.opener_allowed_.push_back(std::move(*pattern));
    }
    return authority;
}

AccessDecision AccessAuthority::decide(std::string_view group, std::string_view name,
                                       const CallingContext& caller) const {
    const std::string called = std::string(group) + "." + std::string(name);
    // Pages of other origins have no entries at all; nothing is granted to them.
    const ExecutionContext context = caller.own_page ? ExecutionContext::Local : ExecutionContext::Remote;
    const CommandIdentity wanted{group, name};
    // The binary search relies on table_ being sorted by command. It lands on the first entry of
    // that command, and the loop walks the rest of the run, since one command may have several
    // entries.
    auto it = std::lower_bound(table_.begin(), table_.end(), wanted,
                               [](const AccessEntry& e, const CommandIdentity& w) { return e.command < w; });
    for (; it != table_.end() && it->command == wanted; ++it) {
        if (it->context != context) continue;
        for (const Grant& grant : it->grants)
            if (grant_matches(grant, context, caller.window_label)) return AccessDecision::allow();
    }
    // Reached for an unknown command, another context or a window no grant covers; the text is the
    // same for all three.
    return AccessDecision::refuse(not_allowed_text(called));
}

// The window label plays no part here, just the page's origin.
AccessDecision AccessAuthority::decide_own_command(std::string_view name, const CallingContext& caller) const {
    if (caller.own_page) return AccessDecision::allow();
    return AccessDecision::refuse(not_allowed_text(name));
}

AccessDecision AccessAuthority::decide_opener_url(std::string_view url) const {
    for (const GlobPattern& pattern : opener_allowed_)
        if (pattern.matches(url)) return AccessDecision::allow();
    return AccessDecision::refuse(opener_scope_refusal_text(url));
}
