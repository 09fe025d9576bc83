/*
 * Gives each project state its fixed lower-case text, shared by the stream operator and the JSON
 * form of ProjectStatus.
 */
#include "config/project_state.h"

#include <ostream>

std::string_view project_state_text(ProjectState state) {
    switch (state) {
        case ProjectState::Synced: return "synced";
        case ProjectState::Syncing: return "syncing";
        case ProjectState::Pending: return "pending";
        case ProjectState::Conflict: return "conflict";
        case ProjectState::Invalid: return "invalid";
    }
    // Reached only by a value that is none of the enumerators.
    return "invalid";
}

std::ostream& operator<<(std::ostream& out, ProjectState state) { return out << project_state_text(state); }
