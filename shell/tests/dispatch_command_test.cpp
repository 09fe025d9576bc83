/*
 * Calls dispatch_command with command names, JSON payloads and raw bytes, and checks the
 * CommandAnswer that comes back: resolved with JSON text, rejected with a message, or not handled.
 * The Dispatch fixture supplies what a command may work on: a recording app handle, an AppState
 * with two projects and a recording set of shell operations. Tests then look at that state and
 * those recordings to see what a call changed or left alone. Many expected rejections are built
 * with the rejection helpers, and a few full texts are spelled out to pin the wording.
 */
#include <gtest/gtest.h>

#include "app/link_folder.h"
#include "app/project_ops.h"
#include "app_state_fixture.h"
#include "bridge/dispatch_command.h"
#include "bridge/panel_held.h"
#include "bridge/rejection_texts.h"
#include "config/json_forms.h"
#include "recording_app_handle.h"

namespace {

using json = nlohmann::json;
using Kind = CommandAnswer::Kind;

// Stands in for the shell: calls are noted as text in the order they arrive and nothing is opened.
// open_folder also notes its id, so "b" becomes "open_folder b".
class RecordingOperations : public ShellOperations {
public:
    void open_folder(AppState&, const std::string& id) override { calls.push_back("open_folder " + id); }
    void open_website() override { calls.push_back("open_website"); }
    Outcome begin_desktop_auth(AppHandle&) override {
        calls.push_back("begin_desktop_auth");
        return auth;
    }
    std::vector<std::string> calls;
    Outcome auth = Outcome::failure("sign-in listener could not start");
};

class Dispatch : public testing::Test {
protected:
    // Covers the usual call, with state and operations present and an empty object as payload.
    // Tests for a null state or null operations call dispatch_command themselves, since this
    // helper cannot leave them out.
    CommandAnswer run(std::string_view name, CommandPayload payload = json::object()) {
        return dispatch_command(name, payload, app, state.get(), &operations);
    }
    Project project(const std::string& id) { return Project{id, "Name " + id, "", "acme/" + id, false, ""}; }

    RecordingAppHandle app;
    RecordingOperations operations;
    std::unique_ptr<AppState> state = make_app_state({project("a"), project("b")});
};

TEST_F(Dispatch, HandlesExactlyTheTwentyNames) {
    EXPECT_EQ(OWN_COMMAND_NAMES.size(), 20u);
    // Null state and operations are enough here: a rejection also proves that the name was
    // recognised.
    for (std::string_view name : OWN_COMMAND_NAMES)
        EXPECT_NE(dispatch_command(name, json::object(), app, nullptr, nullptr).kind, Kind::NotHandled) << name;
    // Matching is exact, so a capital letter, a missing underscore or a space at either end makes
    // a different name.
    for (const char* other : {"Sync_Now", "sync_now ", " sync_now", "LIST_PROJECTS", "", "syncnow", "open_path"})
        EXPECT_EQ(run(other), CommandAnswer::not_handled()) << other;
}

TEST_F(Dispatch, ResultsAreTheEnginesCompactForms) {
    const std::string listed = to_compact_json(list_projects(*state));
    EXPECT_EQ(run("list_projects"), CommandAnswer::resolved(listed));
    // Unlisted keys are ignored and commands without arguments never look at the payload.
    EXPECT_EQ(run("list_projects", json{{"id", 5}}), CommandAnswer::resolved(listed));
    EXPECT_EQ(run("list_projects", std::vector<unsigned char>{1, 2}), CommandAnswer::resolved(listed));
    EXPECT_EQ(run("get_preferences", json::array()), CommandAnswer::resolved(to_compact_json(Preferences{})));
    EXPECT_EQ(run("project_statuses"), CommandAnswer::resolved("[]"));
    EXPECT_EQ(run("sync_indicators"), CommandAnswer::resolved("[]"));
    // Unknown ids are no rejection, and the two commands differ: unlink_project answers true for
    // nope, unlink_folder answers false.
    EXPECT_EQ(run("unlink_project", json{{"id", "nope"}}), CommandAnswer::resolved("true"));
    EXPECT_EQ(run("unlink_folder", json{{"id", "nope"}}), CommandAnswer::resolved("false"));
    EXPECT_EQ(run("set_cloud_project_id", json{{"id", "a"}, {"cloudProjectId", "c1"}}),
              CommandAnswer::resolved("true"));
    EXPECT_EQ(list_projects(*state)[0].cloud_project_id, "c1");
    EXPECT_EQ(run("set_commit_author", json{{"name", " Ann "}, {"email", "ann@example.com"}}),
              CommandAnswer::resolved("null"));
    EXPECT_EQ(get_preferences(*state).owner_name, "Ann");
    EXPECT_EQ(run("sync_now"), CommandAnswer::resolved("[]"));
    // The empty list answer still comes with one synced status. The count spans the whole test, so
    // none of the commands above may report one either.
    EXPECT_EQ(app.count("status", "synced"), 1u);
}

TEST_F(Dispatch, DecodingRejectsTheFirstBadInputInRowOrder) {
    struct Case {
        const char* command;
        json payload;
        std::string rejection;
    };
    // Rows with several bad inputs show the order. With folder 1, githubRepo 2 and no name, only
    // folder is reported; with name 3 and no id, the missing id comes first. A required key
    // holding null is a wrong type, not a missing key, while an array payload has no keys and so
    // counts as missing id. Text such as "false" is not converted to a boolean, and an optional
    // cloudProjectId is still type-checked when it is present.
    const Case cases[] = {
        {"link_folder", json{{"folder", "/x"}, {"githubRepo", "a/b"}, {"team", false}},
         rejection::missing_key("link_folder", "name")},
        {"link_folder", json{{"folder", 1}, {"githubRepo", 2}},
         rejection::invalid_type("link_folder", "folder", json(1), "a string")},
        {"link_folder", json{{"folder", "/x"}, {"name", "n"}, {"githubRepo", "a/b"}, {"team", "false"}},
         rejection::invalid_type("link_folder", "team", json("false"), "a boolean")},
        {"link_folder", json{{"folder", "/x"}, {"name", "n"}, {"githubRepo", "a/b"}, {"team", true},
                             {"cloudProjectId", 7}},
         rejection::invalid_type("link_folder", "cloudProjectId", json(7), "a string")},
        {"install_project", json{{"id", "c"}, {"name", "n"}, {"githubRepo", "a/c"}, {"team", "true"}},
         rejection::invalid_type("install_project", "team", json("true"), "a boolean")},
        {"install_project", json{{"name", 3}}, rejection::missing_key("install_project", "id")},
        {"set_cloud_project_id", json{{"id", "a"}}, rejection::missing_key("set_cloud_project_id", "cloudProjectId")},
        {"set_cloud_project_id", json{{"id", "a"}, {"cloudProjectId", nullptr}},
         rejection::invalid_type("set_cloud_project_id", "cloudProjectId", json(nullptr), "a string")},
        {"resolve_conflict", json{{"id", "a"}, {"side", "mine"}}, rejection::missing_key("resolve_conflict", "path")},
        {"project_history", json{{"id", false}},
         rejection::invalid_type("project_history", "id", json(false), "a string")},
        {"unlink_folder", json::array({"a"}), rejection::missing_key("unlink_folder", "id")},
        {"set_preferences", json{{"preferences", "auto"}},
         rejection::invalid_type("set_preferences", "preferences", json("auto"),
                                 "a Preferences record (an object or an array)")},
        {"set_preferences", json::object(), rejection::missing_key("set_preferences", "preferences")},
        {"set_commit_author", json{{"name", "n"}, {"email", json::array()}},
         rejection::invalid_type("set_commit_author", "email", json::array(), "a string")},
    };
    // Kept for the check after the loop: a rejected call must leave the project list as it was,
    // even where its first arguments were valid.
    const std::string before = to_compact_json(list_projects(*state));
    for (const Case& c : cases)
        EXPECT_EQ(run(c.command, c.payload), CommandAnswer::rejected(c.rejection)) << c.command << " " << c.payload;
    EXPECT_EQ(to_compact_json(list_projects(*state)), before);

    // The rows above compare against helper output, which would follow a change of wording; these
    // literals would not.
    EXPECT_EQ(rejection::missing_key("link_folder", "name"),
              "invalid args `name` for command `link_folder`: command link_folder missing required key name");
    EXPECT_EQ(rejection::invalid_type("install_project", "team", json("true"), "a boolean"),
              "invalid args `team` for command `install_project`: invalid type: string \"true\", expected a boolean");
}

TEST_F(Dispatch, TextsLongerThanTheirLimitAreRefusedByName) {
    // Limits count bytes: 1024 for ids, names, emails and cloud ids, 4096 for paths, repositories
    // and the invoke URL. The basic over-limit strings are exactly one byte longer, to test the
    // edge itself.
    const std::string name_limit(1024, 'n');
    const std::string path_limit(4096, 'p');
    const std::string name_over = name_limit + "n";
    const std::string path_over = path_limit + "p";
    // Key and argument are separate because they can differ: a long invoke_url is refused under
    // the key preferences, but the message names invoke_url.
    auto too_long = [](const char* command, const char* key, const char* argument, std::size_t limit) {
        return rejection::invalid_value(command, key, rejection::text_too_long(argument, limit));
    };
    const json link{{"folder", "/nonexistent/q"}, {"name", "n"}, {"githubRepo", "a/b"}, {"team", false}};
    // payload is taken by value, so each row changes its own copy and link and stored_form stay as
    // they are. A key that is absent, like cloudProjectId in link, is added.
    auto with = [](json payload, const char* key, const std::string& value) {
        payload[key] = value;
        return payload;
    };
    // Starts from a full preferences object, so that a row fails for its one long text and not for
    // a missing field.
    const json stored_form = json::parse(to_compact_json(Preferences{}));
    auto preferences_with = [&](const char* key, const std::string& value) {
        return json{{"preferences", with(stored_form, key, value)}};
    };
    struct Case {
        const char* command;
        json payload;
        std::string rejection;
    };
    const Case cases[] = {
        {"link_folder", with(link, "folder", path_over), too_long("link_folder", "folder", "folder", 4096)},
        {"link_folder", with(link, "name", name_over), too_long("link_folder", "name", "name", 1024)},
        {"link_folder", with(link, "githubRepo", path_over), too_long("link_folder", "githubRepo", "githubRepo", 4096)},
        {"link_folder", with(link, "cloudProjectId", name_over),
         too_long("link_folder", "cloudProjectId", "cloudProjectId", 1024)},
        {"install_project", json{{"id", name_over}, {"name", "n"}, {"githubRepo", "a/b"}, {"team", false}},
         too_long("install_project", "id", "id", 1024)},
        {"install_project", json{{"id", "c"}, {"name", "n"}, {"githubRepo", path_over}, {"team", false}},
         too_long("install_project", "githubRepo", "githubRepo", 4096)},
        {"open_folder", json{{"id", name_over}}, too_long("open_folder", "id", "id", 1024)},
        {"unlink_project", json{{"id", name_over}}, too_long("unlink_project", "id", "id", 1024)},
        {"project_history", json{{"id", name_over}}, too_long("project_history", "id", "id", 1024)},
        {"resolve_conflict", json{{"id", "a"}, {"path", path_over}, {"side", "mine"}},
         too_long("resolve_conflict", "path", "path", 4096)},
        {"set_commit_author", json{{"name", "n"}, {"email", name_over}},
         too_long("set_commit_author", "email", "email", 1024)},
        {"set_cloud_project_id", json{{"id", "a"}, {"cloudProjectId", name_over}},
         too_long("set_cloud_project_id", "cloudProjectId", "cloudProjectId", 1024)},
        {"set_preferences", preferences_with("invoke_url", std::string(10 << 20, 'u')),
         too_long("set_preferences", "preferences", "invoke_url", 4096)},
        {"set_preferences", preferences_with("owner_name", name_over),
         too_long("set_preferences", "preferences", "owner_name", 1024)},
    };
    const std::string projects = to_compact_json(list_projects(*state));
    const std::string preferences = to_compact_json(get_preferences(*state));
    // The message prints only 80 characters of the payload, since one row carries a text of 10 <<
    // 20 = 10,485,760 bytes.
    for (const Case& c : cases)
        EXPECT_EQ(run(c.command, c.payload), CommandAnswer::rejected(c.rejection))
            << c.command << " " << c.payload.dump().substr(0, 80);
    EXPECT_EQ(to_compact_json(list_projects(*state)), projects);
    EXPECT_EQ(to_compact_json(get_preferences(*state)), preferences);
    // open_folder is among the rows, so an empty record shows that the length check comes before
    // the operation.
    EXPECT_TRUE(operations.calls.empty());
    EXPECT_EQ(too_long("set_preferences", "preferences", "invoke_url", 4096),
              "invalid args `preferences` for command `set_preferences`: invoke_url is longer than 4096 bytes.");

    // At the limit they pass.
    EXPECT_EQ(run("install_project", json{{"id", name_limit}, {"name", name_limit}, {"githubRepo", path_limit},
                                          {"team", false}}),
              CommandAnswer::resolved("true"));
    json at_limit = preferences_with("invoke_url", path_limit);
    at_limit["preferences"]["owner_email"] = name_limit;
    const CommandAnswer stored = run("set_preferences", at_limit);
    ASSERT_EQ(stored.kind, Kind::Resolved) << stored.text.substr(0, 200);
    EXPECT_EQ(get_preferences(*state).invoke_url, path_limit);
    // Only the length refusal is ruled out here; the command may still fail for another reason,
    // such as a folder that does not exist.
    EXPECT_EQ(run("link_folder", with(link, "folder", path_limit)).text.find("longer than"), std::string::npos);
}

TEST(DispatchThreads, OnlyTheCommandsThatRunGitGoToTheCommandThread) {
    std::vector<std::string_view> long_ones;
    for (std::string_view name : OWN_COMMAND_NAMES)
        if (runs_on_command_thread(name)) long_ones.push_back(name);
    // Comparing vectors also fixes the order, which is that of OWN_COMMAND_NAMES.
    EXPECT_EQ(long_ones, (std::vector<std::string_view>{"sync_now", "link_folder", "sync_indicators", "project_history",
                                                         "resolve_conflict", "project_conflicts"}));
    EXPECT_FALSE(runs_on_command_thread("Sync_Now"));
}

TEST_F(Dispatch, RawBytesAreRefusedWhereAnArgumentIsExpected) {
    // These two bytes spell {} as text, yet raw bytes are not parsed as JSON. With link_folder the
    // refusal names folder, the first argument read.
    const std::vector<unsigned char> raw{'{', '}'};
    EXPECT_EQ(run("unlink_folder", raw), CommandAnswer::rejected(rejection::raw_bytes("unlink_folder", "id")));
    EXPECT_EQ(run("link_folder", raw), CommandAnswer::rejected(rejection::raw_bytes("link_folder", "folder")));
    // Optional keys too: raw bytes are no object to look in.
    EXPECT_EQ(run("project_history", raw), CommandAnswer::rejected(rejection::raw_bytes("project_history", "id")));
    EXPECT_EQ(rejection::raw_bytes("unlink_folder", "id"),
              "invalid args `id` for command `unlink_folder`: the call carried raw bytes where a value for `id` "
              "was expected");
}

TEST_F(Dispatch, OptionalTextTakesNullOrAMissingKey) {
    for (const json& payload : {json::object(), json{{"id", nullptr}}})
        EXPECT_EQ(run("project_history", payload), CommandAnswer::resolved("[]")) << payload;

    // The operation gets no cloud id and answers with its own text.
    RecordingAppHandle direct_app;
    auto direct_state = make_app_state({});
    // The direct call, on an app and state of its own, supplies the text that dispatch must pass
    // on unchanged. The folder is not meant to exist, so a failure is expected, and the assertion
    // stops the test if there is no such text to compare.
    const Outcome expected = link_folder(*direct_state, direct_app, "/nonexistent/q", "n", "acme/q", false, {});
    ASSERT_FALSE(expected.ok);
    for (const json& extra : {json::object(), json{{"cloudProjectId", nullptr}}}) {
        json payload{{"folder", "/nonexistent/q"}, {"name", "n"}, {"githubRepo", "acme/q"}, {"team", false}};
        payload.update(extra);
        EXPECT_EQ(run("link_folder", payload), CommandAnswer::rejected(expected.text)) << payload;
    }
}

TEST_F(Dispatch, PreferencesReadAsObjectOrSevenElementArray) {
    const json object{{"debounce_ms", 45000},  {"pull_interval_secs", 120}, {"run_on_startup", false},
                      {"sync_mode", "manual"}, {"invoke_url", "https://i"},  {"owner_name", "o"},
                      {"owner_email", "o@e"}};
    // Position takes the place of the key: the values follow the same order as in object, from
    // debounce_ms to owner_email.
    const json array = json::array({45000, 120, false, "manual", "https://i", "o", "o@e"});
    const CommandAnswer from_object = run("set_preferences", json{{"preferences", object}});
    ASSERT_EQ(from_object.kind, Kind::Resolved) << from_object.text;
    EXPECT_EQ(run("set_preferences", json{{"preferences", array}}), from_object);
    EXPECT_EQ(from_object.text, to_compact_json(get_preferences(*state)));
    // Both calls pass run_on_startup on to the app handle, the second too although the value has
    // not changed.
    EXPECT_EQ(app.launch_at_login_calls(), (std::vector<bool>{false, false}));

    const json bad{{"preferences", json::array({1})}};
    // The reader's own error is fetched directly, since dispatch wraps it with the command and
    // argument name.
    Result<Preferences> reader = preferences_from_json_array(json::array({1}));
    EXPECT_EQ(run("set_preferences", bad),
              CommandAnswer::rejected(rejection::invalid_value("set_preferences", "preferences", reader.error)));
}

TEST_F(Dispatch, MissingStateIsRefusedBeforeTheArguments) {
    // The payload is empty raw bytes, which link_folder would refuse by itself; getting the state
    // message instead shows which check runs first.
    for (const char* name : {"sync_now", "list_projects", "link_folder", "open_folder", "set_preferences",
                             "set_cloud_project_id"})
        EXPECT_EQ(dispatch_command(name, std::vector<unsigned char>{}, app, nullptr, &operations),
                  CommandAnswer::rejected(rejection::state_not_managed(name)))
            << name;
    EXPECT_EQ(rejection::state_not_managed("sync_now"),
              "state not managed for field `state` on command `sync_now`: no AppState is registered");
    // Commands that take no state do not ask for it.
    EXPECT_EQ(dispatch_command("hold_panel", json(), app, nullptr, nullptr), CommandAnswer::resolved("null"));
    EXPECT_TRUE(operations.calls.empty());
}

TEST_F(Dispatch, PanelHoldIsAFlagNotACount) {
    // Two holds are undone by one release. release_panel does not look at its payload, here the
    // single byte 0xff.
    EXPECT_EQ(run("hold_panel"), CommandAnswer::resolved("null"));
    EXPECT_EQ(run("hold_panel"), CommandAnswer::resolved("null"));
    EXPECT_TRUE(panel_held().load());
    EXPECT_EQ(run("release_panel", std::vector<unsigned char>{0xff}), CommandAnswer::resolved("null"));
    EXPECT_FALSE(panel_held().load());
}

TEST_F(Dispatch, ShellOperationsGoThroughTheSeam) {
    EXPECT_EQ(run("open_folder", json{{"id", "b"}}), CommandAnswer::resolved("null"));
    EXPECT_EQ(run("open_website"), CommandAnswer::resolved("null"));
    EXPECT_EQ(run("begin_desktop_auth"), CommandAnswer::rejected("sign-in listener could not start"));
    // The text of a failed outcome becomes the rejection as it is; that of a successful one
    // becomes a JSON string, hence the added quotes.
    operations.auth = Outcome::success("listening on 127.0.0.1:5555");
    EXPECT_EQ(run("begin_desktop_auth"), CommandAnswer::resolved("\"listening on 127.0.0.1:5555\""));
    EXPECT_EQ(operations.calls,
              (std::vector<std::string>{"open_folder b", "open_website", "begin_desktop_auth", "begin_desktop_auth"}));

    // Without the shell's operations nothing pretends to have opened anything.
    for (const char* name : {"open_folder", "open_website", "begin_desktop_auth"})
        EXPECT_EQ(dispatch_command(name, json{{"id", "b"}}, app, state.get(), nullptr),
                  CommandAnswer::rejected(rejection::command_unavailable(name)))
            << name;
}

TEST(JsonText, NonUtf8BytesBecomeReplacementCharacters) {
    EXPECT_EQ(json_text("a\"b"), "\"a\\\"b\"");
    // The byte ff is not valid UTF-8 and turns into U+FFFD, the three bytes ef bf bd, so the
    // result can still be read as JSON.
    EXPECT_EQ(json_text(std::string("x\xff", 2)), "\"x\xef\xbf\xbd\"");
}

}  // namespace
