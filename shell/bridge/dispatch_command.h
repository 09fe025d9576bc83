#pragma once
// The one handler of the program's own commands called by the page. It runs
// the operation inline, to its end, on the calling thread, and does no GUI work
// itself; only the shell's operations (open_folder, open_website,
// begin_desktop_auth) need the event loop, and none of them runs long.

#include <array>
#include <string_view>

#include "bridge/command_payload.h"
#include "bridge/shell_operations.h"
#include "state/app_handle.h"
#include "state/app_state.h"

// The twenty command names, matched whole and case-sensitively.
extern const std::array<std::string_view, 20> OWN_COMMAND_NAMES;

// True for the commands whose operation runs git or a clone: the bridge runs
// them on the command thread instead of the event loop.
bool runs_on_command_thread(std::string_view name);

// Resolved with the result's JSON text, rejected with a text, or not handled
// (a name that is none of the twenty). `state` is null until start-up has
// registered it; `operations` is null where the shell's own operations are
// not provided, and their commands are then rejected as unavailable.
CommandAnswer dispatch_command(std::string_view name, const CommandPayload& payload, AppHandle& app,
                               AppState* state, ShellOperations* operations);
