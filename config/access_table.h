#pragma once
// Which framework and service commands the status window's own pages may call:
// the default sets of the core groups and of the five services, as data.

#include <array>
#include <string_view>
#include <vector>

#include "glob_pattern.h"

struct CommandIdentity {
    std::string_view group;
    std::string_view name;
    auto operator<=>(const CommandIdentity&) const = default;
};

// Where the calling page comes from: one of the program's own pages, or any other origin.
enum class ExecutionContext { Local, Remote };

struct Grant {
    ExecutionContext context = ExecutionContext::Local;
    std::vector<GlobPattern> windows;
    std::vector<GlobPattern> webviews;
};

struct AccessEntry {
    CommandIdentity command;
    ExecutionContext context = ExecutionContext::Local;
    std::vector<Grant> grants;  // never empty; one matching grant suffices
};

// The window label every grant names.
inline constexpr std::string_view STATUS_WINDOW_LABEL = "status";

// The granted commands, ordered by group and name.
extern const std::array<CommandIdentity, 118> STATUS_WINDOW_COMMANDS;

// The table built from STATUS_WINDOW_COMMANDS with the window pattern given;
// the event group's four commands carry their grant twice.
std::vector<AccessEntry> build_access_table(const GlobPattern& window_pattern);
