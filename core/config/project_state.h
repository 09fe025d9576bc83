#pragma once
// A project's sync state, written as its text in JSON and in `status` events.

#include <iosfwd>
#include <string_view>

enum class ProjectState { Synced, Syncing, Pending, Conflict, Invalid };

// "synced", "syncing", "pending", "conflict" or "invalid".
std::string_view project_state_text(ProjectState state);

// The text, so that test failures and logs name the state.
std::ostream& operator<<(std::ostream& out, ProjectState state);
