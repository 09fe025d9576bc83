/*
 * Pins the JSON forms of the configuration and of the results. Configuration text goes through
 * config_from_config_text and back through config_to_pretty_text, with texts, values and error
 * messages compared exactly. Preferences on their own are read from JSON that nlohmann has already
 * parsed, as an object or as an array, and results are written by to_compact_json without spaces
 * or line breaks. A reader's result carries a value or an error text, so a test checks ok() before
 * it takes the value. Many rejected texts are kRequired or kDefaultFile with a single fault added.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "config/json_forms.h"

namespace {

// The text written for a default Config: two-space indent, members in this fixed order, an empty
// list as [] on one line and no line feed after the last brace. Several failing reads also build
// on it, so it must stay readable as it is.
const char kDefaultFile[] =
    "{\n"
    "  \"preferences\": {\n"
    "    \"debounce_ms\": 300000,\n"
    "    \"pull_interval_secs\": 300,\n"
    "    \"run_on_startup\": true,\n"
    "    \"sync_mode\": \"auto\",\n"
    "    \"invoke_url\": \"\",\n"
    "    \"owner_name\": \"\",\n"
    "    \"owner_email\": \"\"\n"
    "  },\n"
    "  \"projects\": []\n"
    "}";

// A config.json text with `preferences` replaced by the given members.
std::string with_preferences(const std::string& members) {
    // The members are pasted in as raw text, so a caller can write what a JSON writer would not
    // produce, such as a repeated key or a number like 3e5.
    return R"({"preferences": {)" + members + R"(}, "projects": []})";
}
// The three members that have no default when read; leaving one out fails the read. There is no
// trailing comma, so a member added after it starts with its own.
const std::string kRequired = R"("debounce_ms": 300000, "pull_interval_secs": 300, "run_on_startup": true)";

}  // namespace

TEST(ConfigPrettyText, DefaultFileByteForByte) {
    EXPECT_EQ(config_to_pretty_text(Config{}), kDefaultFile);
    auto read = config_from_config_text(kDefaultFile);
    ASSERT_TRUE(read.ok()) << read.error;
    EXPECT_EQ(*read.value, Config{});
}

TEST(ConfigPrettyText, ProjectsIndentAndEscapes) {
    Config config;
    config.preferences.sync_mode = SyncMode::Manual;
    config.preferences.owner_name = "Zo\xC3\xAB\tA\nB";  // tab, line feed, non-ASCII
    config.preferences.invoke_url = "a\"b\\c/d\x7F\x01\x1F\b\f\r";
    config.projects.push_back({"p-1", "Docs", "/home/u/docs", "acme/docs", true, ""});
    EXPECT_EQ(config_to_pretty_text(config),
              "{\n"
              "  \"preferences\": {\n"
              "    \"debounce_ms\": 300000,\n"
              "    \"pull_interval_secs\": 300,\n"
              "    \"run_on_startup\": true,\n"
              "    \"sync_mode\": \"manual\",\n"
              "    \"invoke_url\": \"a\\\"b\\\\c/d\x7F\\u0001\\u001f\\b\\f\\r\",\n"
              "    \"owner_name\": \"Zo\xC3\xAB\\tA\\nB\",\n"
              "    \"owner_email\": \"\"\n"
              "  },\n"
              "  \"projects\": [\n"
              "    {\n"
              "      \"id\": \"p-1\",\n"
              "      \"name\": \"Docs\",\n"
              "      \"folder\": \"/home/u/docs\",\n"
              "      \"github_repo\": \"acme/docs\",\n"
              "      \"team\": true,\n"
              "      \"cloud_project_id\": \"\"\n"
              "    }\n"
              "  ]\n"
              "}");
    auto read = config_from_config_text(config_to_pretty_text(config));
    ASSERT_TRUE(read.ok()) << read.error;
    EXPECT_EQ(*read.value, config);
}

TEST(ConfigText, UnknownMembersDefaultsAndObjectSyncModeAreNormalisedOnWrite) {
    // Differs from the written form in several ways at once: the root members are swapped,
    // version, extra and colour are unknown, cloud_project_id and three preferences are absent,
    // and sync_mode is an object. The pull interval is 2^64 - 1, the largest unsigned 64-bit
    // value, which must come through without rounding.
    const char* stored = R"( {"version": 2,
        "projects": [{"id": "x", "extra": {"deep": [1, {"k": null}]}, "name": "N", "folder": "",
                      "github_repo": "https://github.com/a/b", "team": false}],
        "preferences": {"debounce_ms": 60000, "pull_interval_secs": 18446744073709551615,
                        "run_on_startup": false, "sync_mode": {"manual": null}, "colour": "red"}}
        )";
    auto read = config_from_config_text(stored);
    ASSERT_TRUE(read.ok()) << read.error;
    Config expected;
    expected.preferences = {60000, 18446744073709551615u, false, SyncMode::Manual, "", "", ""};
    expected.projects.push_back({"x", "N", "", "https://github.com/a/b", false, ""});
    EXPECT_EQ(*read.value, expected);
    std::string written = config_to_pretty_text(*read.value);
    // Writing uses one form whatever was read: the object becomes the plain string, the absent
    // cloud_project_id appears as an empty one, and unknown members are dropped, so a read
    // followed by a write loses them.
    EXPECT_NE(written.find("\"sync_mode\": \"manual\""), std::string::npos);
    EXPECT_NE(written.find("\"cloud_project_id\": \"\""), std::string::npos);
    EXPECT_EQ(written.find("version"), std::string::npos);
    EXPECT_EQ(written.find("colour"), std::string::npos);
}

TEST(ConfigText, ArrayFormsAndEscapedKeys) {
    auto read = config_from_config_text(
        R"([[30000, 60, true], [["i", "n", "f", "r", true], ["j", "m", "g", "s", false, "c"]]])");
    ASSERT_TRUE(read.ok()) << read.error;
    // An array gives the members by position. Three elements are the required ones, so sync_mode
    // falls back to Auto and the texts to empty.
    EXPECT_EQ(read.value->preferences, (Preferences{30000, 60, true, SyncMode::Auto, "", "", ""}));
    ASSERT_EQ(read.value->projects.size(), 2u);
    // A project array has five or six elements; the sixth is cloud_project_id, which the first
    // project leaves out.
    EXPECT_EQ(read.value->projects[1], (Project{"j", "m", "g", "s", false, "c"}));

    // Keys are compared after their escapes are resolved.
    auto escaped = config_from_config_text(
        with_preferences(kRequired + R"(, "sync_mod\u0065": "manual")"));
    ASSERT_TRUE(escaped.ok()) << escaped.error;
    EXPECT_EQ(escaped.value->preferences.sync_mode, SyncMode::Manual);

    // A repeated key inside a skipped value is part of that value, not of the record.
    auto skipped = config_from_config_text(with_preferences(kRequired + R"(, "x": {"a": 1, "a": 2})"));
    EXPECT_TRUE(skipped.ok()) << skipped.error;

    // Deep nesting in a skipped value neither overflows the stack nor fails the read.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    // The brackets balance, so this is valid JSON and only its depth of 100000 is on trial; a
    // reader that called itself for each level would need as many stack frames.
    auto nested = config_from_config_text(with_preferences(kRequired + R"(, "x": )" + deep));
    EXPECT_TRUE(nested.ok()) << nested.error;
}

TEST(ConfigText, FailingReads) {
    const std::string project = R"({"id": "i", "name": "n", "folder": "f", "github_repo": "r", "team": true})";
    // The number cases go by how the number is written: 300000.0 and 3e5 equal whole numbers and
    // -0 equals zero, yet they are refused. 18446744073709551616 is one above the largest accepted
    // value. A known key may appear once, even when the second value is the same, and a variant
    // such as Manual must match in case.
    const struct {
        const char* what;
        // A std::string and not a C string, because one text holds a NUL byte: the three bytes
        // added to the default file are NUL, { and }, and a C string would end before them.
        std::string text;
    } cases[] = {
        {"fraction", with_preferences(R"("debounce_ms": 300000.0, "pull_interval_secs": 300, "run_on_startup": true)")},
        {"exponent", with_preferences(R"("debounce_ms": 3e5, "pull_interval_secs": 300, "run_on_startup": true)")},
        {"negative", with_preferences(R"("debounce_ms": -1, "pull_interval_secs": 300, "run_on_startup": true)")},
        {"minus zero", with_preferences(R"("debounce_ms": -0, "pull_interval_secs": 300, "run_on_startup": true)")},
        {"above 64 bits",
         with_preferences(R"("debounce_ms": 18446744073709551616, "pull_interval_secs": 300, "run_on_startup": true)")},
        {"repeated preferences key", with_preferences(kRequired + R"(, "debounce_ms": 300000)")},
        {"repeated root key", R"({"projects": [], "preferences": {)" + kRequired + R"(}, "projects": []})"},
        {"repeated project key", R"({"preferences": {)" + kRequired + R"(}, "projects": [{"id": "i", "id": "j",
            "name": "n", "folder": "f", "github_repo": "r", "team": true}]})"},
        {"missing run_on_startup", with_preferences(R"("debounce_ms": 300000, "pull_interval_secs": 300)")},
        {"missing projects", R"({"preferences": {)" + kRequired + "}}"},
        {"missing project team", R"({"preferences": {)" + kRequired + R"(}, "projects": [{"id": "i", "name": "n",
            "folder": "f", "github_repo": "r"}]})"},
        {"byte order mark", "\xEF\xBB\xBF" + std::string(kDefaultFile)},
        {"sync_mode object holding 1", with_preferences(kRequired + R"(, "sync_mode": {"manual": 1})")},
        {"sync_mode object with two members",
         with_preferences(kRequired + R"(, "sync_mode": {"auto": null, "manual": null})")},
        {"sync_mode object with a repeated member",
         with_preferences(kRequired + R"(, "sync_mode": {"manual": null, "manual": null})")},
        {"sync_mode array element with a repeated member", R"([[1, 2, true, {"auto": null, "auto": null}], []])"},
        {"unknown sync_mode", with_preferences(kRequired + R"(, "sync_mode": "Manual")")},
        {"null text", with_preferences(kRequired + R"(, "owner_name": null)")},
        {"number as boolean", with_preferences(R"("debounce_ms": 1, "pull_interval_secs": 1, "run_on_startup": 1)")},
        {"trailing garbage", std::string(kDefaultFile) + " x"},
        {"NUL byte after the value", std::string(kDefaultFile) + std::string("\0{}", 3)},
        {"two values", std::string(kDefaultFile) + kDefaultFile},
        {"form feed around the value", std::string(kDefaultFile) + "\f"},
        {"comment", "/* c */" + std::string(kDefaultFile)},
        {"empty text", ""},
        {"config array of three", R"([[1, 2, true], [], []])"},
        {"preferences array of two", R"([[1, 2], []])"},
        {"preferences array of eight", R"([[1, 2, true, "auto", "", "", "", ""], []])"},
        {"project array of four", R"({"preferences": {)" + kRequired + R"(}, "projects": [["i", "n", "f", "r"]]})"},
        {"projects not an array", R"({"preferences": {)" + kRequired + R"(}, "projects": {}})"},
        {"root not an object", "true"},
    };
    for (const auto& c : cases) EXPECT_FALSE(config_from_config_text(c.text).ok()) << c.what;
    // The same texts without the fault read, so each case fails for its own reason.
    EXPECT_TRUE(config_from_config_text(with_preferences(kRequired)).ok());
    EXPECT_TRUE(config_from_config_text(R"({"preferences": {)" + kRequired + R"(}, "projects": [)" + project + "]}").ok());
    // Space, tab, carriage return and line feed are JSON's whitespace and may surround the value;
    // the form feed among the cases above is not one of them.
    EXPECT_TRUE(config_from_config_text(" \t\r\n" + std::string(kDefaultFile) + " \t\r\n").ok());
}

// The user reads these at start (config.json cannot be used): each names where the fault is.
TEST(ConfigText, ErrorsNameTheKeyAtFault) {
    const std::string good = R"({"id": "i", "name": "n", "folder": "f", "github_repo": "r", "team": true})";
    // Stops right after the projects key, so each use adds the value and the closing brace.
    const std::string prefs = R"({"preferences": {)" + kRequired + R"(}, "projects": )";
    // The path runs from the outside in, with array positions counted from zero: a bad folder in
    // the second project gives projects[1].folder. Elements of an array form are named by their
    // field, so "often" in second place is reported as preferences.pull_interval_secs. A missing
    // or repeated key or a wrong length names the object or array that holds it, and at the root
    // there is no path at all.
    const struct {
        std::string text;
        const char* error;
    } cases[] = {
        {with_preferences(R"("debounce_ms": "30s", "pull_interval_secs": 300, "run_on_startup": true)"),
         "preferences.debounce_ms: invalid type: string \"30s\", expected an unsigned integer"},
        {with_preferences(R"("debounce_ms": -1, "pull_interval_secs": 300, "run_on_startup": true)"),
         "preferences.debounce_ms: invalid value: integer `-1`, expected an unsigned integer"},
        {with_preferences(kRequired + R"(, "sync_mode": "weekly")"),
         "preferences.sync_mode: unknown variant `weekly`, expected `auto` or `manual`"},
        {with_preferences(kRequired + R"(, "owner_name": null)"),
         "preferences.owner_name: invalid type: null, expected a string"},
        {with_preferences(R"("debounce_ms": 30000, "pull_interval_secs": 300)"),
         "preferences: missing field `run_on_startup`"},
        {with_preferences(kRequired + R"(, "debounce_ms": 1)"), "preferences: repeated key"},
        {R"({"preferences": [30000, "often", true], "projects": []})",
         "preferences.pull_interval_secs: invalid type: string \"often\", expected an unsigned integer"},
        {R"({"preferences": [30000], "projects": []})", "preferences: invalid length 1, expected 3 to 7 elements"},
        {R"({"preferences": 5, "projects": []})", "preferences: invalid type: integer `5`, expected a preferences object"},
        {prefs + "{}}", "projects: invalid type: object, expected an array of projects"},
        {prefs + "[" + good + R"(, {"id": "j", "name": "n", "folder": 7, "github_repo": "r", "team": true}]})",
         "projects[1].folder: invalid type: integer `7`, expected a string"},
        {prefs + R"([{"id": "i", "name": "n", "folder": "f", "github_repo": "r"}]})",
         "projects[0]: missing field `team`"},
        {prefs + R"([["i", "n", "f", "r", "yes"]]})", "projects[0].team: invalid type: string \"yes\", expected a boolean"},
        {prefs + R"(["docs"]})", "projects[0]: invalid type: string \"docs\", expected a project object or array"},
        {R"({"preferences": {)" + kRequired + "}}", "missing field `projects`"},
    };
    for (const auto& c : cases) EXPECT_EQ(config_from_config_text(c.text).error, c.error) << c.text;
}

TEST(PreferencesReader, ObjectOrderOfChecks) {
    // Bad values are reported before missing members: with sync_mode set to weekly and nothing
    // else, the error is about weekly and not about debounce_ms. Among missing members the first
    // in field order is named, so debounce_ms and run_on_startup alone give pull_interval_secs.
    // The messages carry no preferences prefix, unlike those from a whole configuration.
    const struct {
        const char* argument;
        const char* error;  // empty: reads
    } cases[] = {
        {R"({"debounce_ms": -5, "sync_mode": "weekly"})", "invalid value: integer `-5`, expected an unsigned integer"},
        {R"({"sync_mode": "weekly"})", "unknown variant `weekly`, expected `auto` or `manual`"},
        {R"({})", "missing field `debounce_ms`"},
        {R"({"debounce_ms": 1, "run_on_startup": true})", "missing field `pull_interval_secs`"},
        {R"({"debounce_ms": 300000.0, "pull_interval_secs": 300, "run_on_startup": true})",
         "invalid type: floating point `300000.0`, expected an unsigned integer"},
        {R"({"debounce_ms": 300000, "pull_interval_secs": 300, "run_on_startup": true, "owner_name": null})",
         "invalid type: null, expected a string"},
        {R"({"debounce_ms": 1, "pull_interval_secs": 1, "run_on_startup": "yes"})",
         "invalid type: string \"yes\", expected a boolean"},
        {R"({"debounce_ms": 1, "pull_interval_secs": 1, "run_on_startup": true, "sync_mode": {"manual": 1}})",
         "invalid type: integer `1`, expected null"},
        {R"({"debounce_ms": 1, "pull_interval_secs": 1, "run_on_startup": true, "sync_mode": {}})",
         "invalid value: object with 0 members, expected an object with exactly one member `auto` or `manual`"},
        {R"({"debounce_ms": 1, "pull_interval_secs": 1, "run_on_startup": true, "sync_mode": {"daily": null}})",
         "unknown variant `daily`, expected `auto` or `manual`"},
        {R"({"debounce_ms": 1, "pull_interval_secs": 1, "run_on_startup": true, "sync_mode": 0})",
         "invalid type: integer `0`, expected the string `auto` or `manual`"},
        {R"({"debounce_ms": 1, "pull_interval_secs": 1, "run_on_startup": true, "theme": [1], "sync_mode": "manual"})",
         ""},
    };
    for (const auto& c : cases) {
        // nlohmann parses first and its objects hold a key only once, so the repeated-key checks
        // made on configuration text have no counterpart here.
        auto read = preferences_from_json_object(nlohmann::json::parse(c.argument));
        EXPECT_EQ(read.error, c.error) << c.argument;
        EXPECT_EQ(read.ok(), std::string(c.error).empty()) << c.argument;
    }
    // All seven members differ from their defaults, so one that was not read would show up in the
    // comparison.
    auto manual = preferences_from_json_object(nlohmann::json::parse(
        R"({"debounce_ms": 1, "pull_interval_secs": 2, "run_on_startup": false, "sync_mode": {"manual": null},
            "invoke_url": "u", "owner_name": "n", "owner_email": "e"})"));
    ASSERT_TRUE(manual.ok()) << manual.error;
    EXPECT_EQ(*manual.value, (Preferences{1, 2, false, SyncMode::Manual, "u", "n", "e"}));
}

TEST(PreferencesReader, ArrayLengthsAndDefaults) {
    auto three = preferences_from_json_array(nlohmann::json::parse("[60000, 300, false]"));
    ASSERT_TRUE(three.ok()) << three.error;
    EXPECT_EQ(*three.value, (Preferences{60000, 300, false, SyncMode::Auto, "", "", ""}));

    // Elements are read before surplus ones are counted: of the two arrays with eight elements,
    // the one with null in seventh place fails on the null, the other on its length. Too few
    // elements give the length error, as with 2 and 0.
    const struct {
        const char* argument;
        const char* error;
    } cases[] = {
        {"[60000, 300]", "invalid length 2, expected 3 to 7 elements"},
        {"[]", "invalid length 0, expected 3 to 7 elements"},
        {R"([60000, 300, false, "auto", "", "", "", 1])", "invalid length 8, expected 3 to 7 elements"},
        {R"([60000, 300, false, "auto", "", "", null, 1])", "invalid type: null, expected a string"},
        {R"([60000, -300, false])", "invalid value: integer `-300`, expected an unsigned integer"},
        {R"([60000, 300, false, "weekly"])", "unknown variant `weekly`, expected `auto` or `manual`"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(preferences_from_json_array(nlohmann::json::parse(c.argument)).error, c.error) << c.argument;

    auto seven = preferences_from_json_array(nlohmann::json::parse(R"([1, 2, true, "manual", "u", "n", "e"])"));
    ASSERT_TRUE(seven.ok()) << seven.error;
    EXPECT_EQ(*seven.value, (Preferences{1, 2, true, SyncMode::Manual, "u", "n", "e"}));
}

// These texts pin key names, key order and the absence of spaces, so renaming or reordering a
// member breaks a test. Bytes that are not valid UTF-8 are replaced: FF becomes EF BF BD, the
// replacement character U+FFFD, and writing still succeeds.
TEST(CompactJson, ResultShapes) {
    EXPECT_EQ(to_compact_json(std::vector<Project>{}), "[]");
    EXPECT_EQ(to_compact_json(std::vector<HistoryEntry>{}), "[]");
    EXPECT_EQ(to_compact_json(Preferences{}),
              R"({"debounce_ms":300000,"pull_interval_secs":300,"run_on_startup":true,"sync_mode":"auto",)"
              R"("invoke_url":"","owner_name":"","owner_email":""})");
    EXPECT_EQ(to_compact_json(std::vector<Project>{{"i", "n", "f", "r", true, "c"}}),
              R"([{"id":"i","name":"n","folder":"f","github_repo":"r","team":true,"cloud_project_id":"c"}])");
    // The input holds a real tab, while the expected raw string holds a backslash and a t, so this
    // also covers escaping.
    EXPECT_EQ(to_compact_json(std::vector<ProjectStatus>{{"a", ProjectState::Synced, ""}, {"b", ProjectState::Invalid, "x\ty"}}),
              R"([{"id":"a","state":"synced","detail":""},{"id":"b","state":"invalid","detail":"x\ty"}])");
    // Results and indicators use cloudProjectId where a project uses cloud_project_id; both
    // spellings are part of the format.
    EXPECT_EQ(to_compact_json(std::vector<SyncResult>{{"a", "c1", true, "d"}}),
              R"([{"id":"a","cloudProjectId":"c1","ok":true,"detail":"d"}])");
    EXPECT_EQ(to_compact_json(std::vector<Indicator>{{"a", "", false, true}}),
              R"([{"id":"a","cloudProjectId":"","push":false,"pull":true}])");
    EXPECT_EQ(to_compact_json(std::vector<HistoryEntry>{{"s", "A", "e", "2024-01-02T03:04:05+00:00", "m", {}},
                                                        {"t", "B", "f", "ts", "n", {"a.md", "b/c.md"}}}),
              R"([{"sha":"s","author":"A","email":"e","timestamp":"2024-01-02T03:04:05+00:00","summary":"m","files":[]},)"
              R"({"sha":"t","author":"B","email":"f","timestamp":"ts","summary":"n","files":["a.md","b/c.md"]}])");
    EXPECT_EQ(to_compact_json(std::vector<ConflictFile>{{"d.md", {"HEAD", "abc", "mine", "1\n"}, {"o", "def", "th", ""}}}),
              R"([{"path":"d.md","mine":{"label":"HEAD","commit":"abc","message":"mine","text":"1\n"},)"
              R"("theirs":{"label":"o","commit":"def","message":"th","text":""}}])");
    // A text that is not UTF-8 still gives a result.
    EXPECT_EQ(to_compact_json(std::vector<ProjectStatus>{{"a", ProjectState::Invalid, "bad \xFF"}}),
              "[{\"id\":\"a\",\"state\":\"invalid\",\"detail\":\"bad \xEF\xBF\xBD\"}]");
}
