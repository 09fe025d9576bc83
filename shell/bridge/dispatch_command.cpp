/*
 * Answers the commands that the page calls by name. dispatch_command finds the name in COMMANDS,
 * bundles its arguments into a Call and runs the row's function, which decodes the JSON arguments
 * it needs, calls the operation and turns the result into resolved JSON or a rejection. Rows that
 * need AppState go through with_state. runs_on_command_thread reads the same table, but
 * dispatch_command does not switch threads: the row runs on whichever thread called it.
 */
#include "bridge/dispatch_command.h"

#include <algorithm>

#include "app/link_folder.h"
#include "app/project_ops.h"
#include "bridge/command_arguments.h"
#include "bridge/panel_held.h"
#include "bridge/rejection_texts.h"
#include "config/json_forms.h"
#include "repo/conflicts.h"
#include "repo/project_history.h"
#include "repo/sync_indicators.h"
#include "state/status_report.h"
#include "sync/pulls.h"

namespace {

// What a row gets to work with, borrowed for the length of one dispatch. `state` and `operations`
// may be null: with_state checks the first, and each row that uses the second checks it itself.
struct Call {
    std::string_view name;
    const CommandPayload& payload;
    AppHandle& app;
    AppState* state;
    ShellOperations* operations;
};

// The words are also the JSON form of a boolean, so the result can be the answer's text as it is.
const char* bool_text(bool value) { return value ? "true" : "false"; }

// Success text is quoted as a JSON string because a resolved answer must be JSON; rejection text
// is passed on plain.
CommandAnswer from_outcome(const Outcome& outcome) {
    return outcome.ok ? CommandAnswer::resolved(json_text(outcome.text)) : CommandAnswer::rejected(outcome.text);
}

// Stores a flag and does not count: two holds followed by one release leave the panel released.
// "null" is the JSON answer of commands that have nothing to return.
CommandAnswer set_panel_held(bool held) {
    panel_held().exchange(held);
    return CommandAnswer::resolved("null");
}

// Each row decodes the application handle (always there), then AppState, then
// the JSON arguments in order; the first failure is the answer.
using Row = CommandAnswer (*)(Call&);

// Rows that also receive AppState are wrapped by this: a missing state is the
// answer before any JSON argument is looked at.
using StateRow = CommandAnswer (*)(Call&, AppState&);
// The wrapped row is a template argument, so each instantiation is a plain function with the Row
// signature and fits in the constexpr table.
template <StateRow row>
CommandAnswer with_state(Call& call) {
    if (!call.state) return CommandAnswer::rejected(rejection::state_not_managed(call.name));
    return row(call, *call.state);
}

CommandAnswer unavailable(const Call& call) {
    return CommandAnswer::rejected(rejection::command_unavailable(call.name));
}

CommandAnswer sync_now_row(Call& call, AppState& state) {
    return CommandAnswer::resolved(to_compact_json(sync_now(state, call.app)));
}

CommandAnswer hold_panel_row(Call&) { return set_panel_held(true); }
CommandAnswer release_panel_row(Call&) { return set_panel_held(false); }

// Needs no AppState, so it is not wrapped and works before any state is managed, provided there
// are operations.
CommandAnswer open_website_row(Call& call) {
    if (!call.operations) return unavailable(call);
    call.operations->open_website();
    return CommandAnswer::resolved("null");
}

// The reading order decides which failure is reported: with `folder` missing and `team` a number,
// the rejection is about `folder`. A missing or null `cloudProjectId` is no failure and is handed
// on as nothing.
CommandAnswer link_folder_row(Call& call, AppState& state) {
    CommandArguments args(call.name, call.payload);
    std::string folder = args.text("folder", TextSize::Path);
    std::string name = args.text("name", TextSize::Name);
    std::string github_repo = args.text("githubRepo", TextSize::Path);
    bool team = args.boolean("team");
    std::optional<std::string> cloud_project_id = args.optional_text("cloudProjectId", TextSize::Name);
    if (args.failed()) return CommandAnswer::rejected(args.failure());
    return from_outcome(link_folder(state, call.app, folder, name, github_repo, team, cloud_project_id));
}

CommandAnswer open_folder_row(Call& call, AppState& state) {
    CommandArguments args(call.name, call.payload);
    std::string id = args.text("id", TextSize::Name);
    if (args.failed()) return CommandAnswer::rejected(args.failure());
    // Checked after the arguments, so a bad id is reported as such even when no operations are
    // available.
    if (!call.operations) return unavailable(call);
    call.operations->open_folder(state, id);
    return CommandAnswer::resolved("null");
}

CommandAnswer list_projects_row(Call&, AppState& state) {
    return CommandAnswer::resolved(to_compact_json(list_projects(state)));
}

CommandAnswer unlink_folder_row(Call& call, AppState& state) {
    CommandArguments args(call.name, call.payload);
    std::string id = args.text("id", TextSize::Name);
    if (args.failed()) return CommandAnswer::rejected(args.failure());
    // A false from the operation is still a resolved answer, with the JSON text false; rejections
    // here come from the state check and the argument decoding.
    return CommandAnswer::resolved(bool_text(unlink_folder(state, id)));
}

CommandAnswer unlink_project_row(Call& call, AppState& state) {
    CommandArguments args(call.name, call.payload);
    std::string id = args.text("id", TextSize::Name);
    if (args.failed()) return CommandAnswer::rejected(args.failure());
    return CommandAnswer::resolved(bool_text(unlink_project(state, id)));
}

CommandAnswer get_preferences_row(Call&, AppState& state) {
    return CommandAnswer::resolved(to_compact_json(get_preferences(state)));
}

// The whole record comes under one key. The page gets back what set_preferences returns, which
// need not equal the record it sent.
CommandAnswer set_preferences_row(Call& call, AppState& state) {
    CommandArguments args(call.name, call.payload);
    Preferences preferences = args.preferences("preferences");
    if (args.failed()) return CommandAnswer::rejected(args.failure());
    return CommandAnswer::resolved(to_compact_json(set_preferences(state, call.app, preferences)));
}

CommandAnswer install_project_row(Call& call, AppState& state) {
    CommandArguments args(call.name, call.payload);
    std::string id = args.text("id", TextSize::Name);
    std::string name = args.text("name", TextSize::Name);
    std::string github_repo = args.text("githubRepo", TextSize::Path);
    bool team = args.boolean("team");
    if (args.failed()) return CommandAnswer::rejected(args.failure());
    return CommandAnswer::resolved(bool_text(install_project(state, id, name, github_repo, team)));
}

CommandAnswer sync_indicators_row(Call&, AppState& state) {
    return CommandAnswer::resolved(to_compact_json(sync_indicators(state)));
}

// Without an id, or with null, project_history receives nothing. An id of the wrong type or too
// long is rejected, not treated as missing.
CommandAnswer project_history_row(Call& call, AppState& state) {
    CommandArguments args(call.name, call.payload);
    std::optional<std::string> id = args.optional_text("id", TextSize::Name);
    if (args.failed()) return CommandAnswer::rejected(args.failure());
    return CommandAnswer::resolved(to_compact_json(project_history(state, id)));
}

CommandAnswer project_statuses_row(Call&, AppState& state) {
    return CommandAnswer::resolved(to_compact_json(project_statuses(state)));
}

// `side` is checked here for type and length alone; which words are valid is left to
// resolve_conflict, whose refusal becomes the rejection through from_outcome.
CommandAnswer resolve_conflict_row(Call& call, AppState& state) {
    CommandArguments args(call.name, call.payload);
    std::string id = args.text("id", TextSize::Name);
    std::string path = args.text("path", TextSize::Path);
    std::string side = args.text("side", TextSize::Name);
    if (args.failed()) return CommandAnswer::rejected(args.failure());
    return from_outcome(resolve_conflict(state, id, path, side));
}

CommandAnswer project_conflicts_row(Call& call, AppState& state) {
    CommandArguments args(call.name, call.payload);
    std::string id = args.text("id", TextSize::Name);
    if (args.failed()) return CommandAnswer::rejected(args.failure());
    Result<std::vector<ConflictFile>> conflicts = project_conflicts(state, id);
    // A failed lookup becomes a rejection with its own error text, whereas a successful one
    // resolves even if the list is empty.
    if (!conflicts.ok()) return CommandAnswer::rejected(conflicts.error);
    return CommandAnswer::resolved(to_compact_json(*conflicts.value));
}

// Decoding checks presence, type and length, so an empty name or email gets through to
// set_commit_author.
CommandAnswer set_commit_author_row(Call& call, AppState& state) {
    CommandArguments args(call.name, call.payload);
    std::string name = args.text("name", TextSize::Name);
    std::string email = args.text("email", TextSize::Name);
    if (args.failed()) return CommandAnswer::rejected(args.failure());
    set_commit_author(state, name, email);
    return CommandAnswer::resolved("null");
}

CommandAnswer begin_desktop_auth_row(Call& call) {
    if (!call.operations) return unavailable(call);
    return from_outcome(call.operations->begin_desktop_auth(call.app));
}

// Unlike in link_folder, `cloudProjectId` is required here: a missing key and a null are both
// rejected.
CommandAnswer set_cloud_project_id_row(Call& call, AppState& state) {
    CommandArguments args(call.name, call.payload);
    std::string id = args.text("id", TextSize::Name);
    std::string cloud_project_id = args.text("cloudProjectId", TextSize::Name);
    if (args.failed()) return CommandAnswer::rejected(args.failure());
    return CommandAnswer::resolved(bool_text(set_cloud_project_id(state, id, cloud_project_id)));
}

// Where the bridge runs the command: the long ones (git, a clone) on the
// command thread, the rest at once on the event loop.
enum class Runs { OnCaller, OnCommandThread };

// `runs` defaults to the caller's thread, so a new command that runs git or a clone must say
// OnCommandThread, or it will block the event loop.
struct Command {
    std::string_view name;
    Row row;
    Runs runs = Runs::OnCaller;
};

// Names must be unique, since the lookup stops at the first match. The size is repeated in
// names_of and OWN_COMMAND_NAMES and has to change with the rows: a size larger than the list
// would compile and leave an entry with an empty name and a null function.
constexpr std::array<Command, 20> COMMANDS = {{
    {"sync_now", with_state<sync_now_row>, Runs::OnCommandThread},
    {"hold_panel", hold_panel_row},
    {"release_panel", release_panel_row},
    {"open_website", open_website_row},
    {"link_folder", with_state<link_folder_row>, Runs::OnCommandThread},
    {"open_folder", with_state<open_folder_row>},
    {"list_projects", with_state<list_projects_row>},
    {"unlink_folder", with_state<unlink_folder_row>},
    {"unlink_project", with_state<unlink_project_row>},
    {"get_preferences", with_state<get_preferences_row>},
    {"set_preferences", with_state<set_preferences_row>},
    {"install_project", with_state<install_project_row>},
    {"sync_indicators", with_state<sync_indicators_row>, Runs::OnCommandThread},
    {"project_history", with_state<project_history_row>, Runs::OnCommandThread},
    {"project_statuses", with_state<project_statuses_row>},
    {"resolve_conflict", with_state<resolve_conflict_row>, Runs::OnCommandThread},
    {"project_conflicts", with_state<project_conflicts_row>, Runs::OnCommandThread},
    {"set_commit_author", with_state<set_commit_author_row>},
    {"begin_desktop_auth", begin_desktop_auth_row},
    {"set_cloud_project_id", with_state<set_cloud_project_id_row>},
}};

// Takes the names from the table itself, so the published list cannot drift from the commands that
// are dispatched.
constexpr std::array<std::string_view, 20> names_of(const std::array<Command, 20>& commands) {
    std::array<std::string_view, 20> names{};
    for (std::size_t i = 0; i < commands.size(); ++i) names[i] = commands[i].name;
    return names;
}

}  // namespace

const std::array<std::string_view, 20> OWN_COMMAND_NAMES = names_of(COMMANDS);

namespace {
// The match is exact and case-sensitive. The pointer refers to the static table and stays valid
// for the whole run; null means an unknown name.
const Command* find_command(std::string_view name) {
    auto it = std::find_if(COMMANDS.begin(), COMMANDS.end(), [&](const Command& c) { return c.name == name; });
    return it == COMMANDS.end() ? nullptr : &*it;
}
}  // namespace

// An unknown name answers false here and gets NotHandled from dispatch_command.
bool runs_on_command_thread(std::string_view name) {
    const Command* command = find_command(name);
    return command && command->runs == Runs::OnCommandThread;
}

CommandAnswer dispatch_command(std::string_view name, const CommandPayload& payload, AppHandle& app,
                               AppState* state, ShellOperations* operations) {
    const Command* it = find_command(name);
    if (!it) return CommandAnswer::not_handled();
    // The Call refers to the name, payload and application without copying them, so a caller on
    // the command thread must keep them alive until the row returns.
    Call call{name, payload, app, state, operations};
    return it->row(call);
}
