/*
 * Turns the records into JSON text and JSON back into records. Writing builds an ordered value
 * through the form overload for each record, wraps vectors with list_form and ends in dump.
 * Reading is driven by tables: a Field entry pairs a key with its reader, and read_object and
 * read_array walk the same table for the two shapes a record may take. Text of config.json first
 * goes through StrictJson, which ConfigReader then asks about repeated keys, while the preferences
 * argument arrives already parsed and goes straight to the table walkers. The first error text
 * that is not empty ends a read, and the half-filled record is dropped.
 */
#include "config/json_forms.h"

#include <array>
#include <cstdint>
#include <limits>

#include "config/strict_json.h"

using json = nlohmann::json;
using ordered = nlohmann::ordered_json;

namespace {

// --- writing ---------------------------------------------------------------

// Texts that are not valid UTF-8 (a path or a commit subject in a legacy
// encoding) are written with U+FFFD in place of each bad sequence instead of
// making the whole result fail.
std::string dump(const ordered& value, int indent) {
    return value.dump(indent, ' ', false, ordered::error_handler_t::replace);
}

// The names must stay those that read_sync_mode_name accepts, or a saved config.json could not be
// loaded again.
const char* sync_mode_name(SyncMode mode) { return mode == SyncMode::Manual ? "manual" : "auto"; }

// The order of the assignments is the order of the keys in the text. The keys must match
// kPreferencesFields, because what is written here is read back through that table.
ordered form(const Preferences& p) {
    ordered o = ordered::object();
    o["debounce_ms"] = p.debounce_ms;
    o["pull_interval_secs"] = p.pull_interval_secs;
    o["run_on_startup"] = p.run_on_startup;
    o["sync_mode"] = sync_mode_name(p.sync_mode);
    o["invoke_url"] = p.invoke_url;
    o["owner_name"] = p.owner_name;
    o["owner_email"] = p.owner_email;
    return o;
}

// Read back through kProjectFields, so a key renamed here alone would make the next load fail with
// a missing field.
ordered form(const Project& p) {
    ordered o = ordered::object();
    o["id"] = p.id;
    o["name"] = p.name;
    o["folder"] = p.folder;
    o["github_repo"] = p.github_repo;
    o["team"] = p.team;
    o["cloud_project_id"] = p.cloud_project_id;
    return o;
}

ordered form(const ProjectStatus& s) {
    ordered o = ordered::object();
    o["id"] = s.id;
    o["state"] = project_state_text(s.state);
    o["detail"] = s.detail;
    return o;
}

// The cloud id is spelled cloudProjectId here and in the form of Indicator, but cloud_project_id
// in the form of Project, which is also the spelling in config.json.
ordered form(const SyncResult& r) {
    ordered o = ordered::object();
    o["id"] = r.id;
    o["cloudProjectId"] = r.cloud_project_id;
    o["ok"] = r.ok;
    o["detail"] = r.detail;
    return o;
}

ordered form(const Indicator& i) {
    ordered o = ordered::object();
    o["id"] = i.id;
    o["cloudProjectId"] = i.cloud_project_id;
    o["push"] = i.push;
    o["pull"] = i.pull;
    return o;
}

ordered form(const HistoryEntry& h) {
    ordered o = ordered::object();
    o["sha"] = h.sha;
    o["author"] = h.author;
    o["email"] = h.email;
    o["timestamp"] = h.timestamp;
    o["summary"] = h.summary;
    o["files"] = h.files;
    return o;
}

ordered form(const ConflictSide& s) {
    ordered o = ordered::object();
    o["label"] = s.label;
    o["commit"] = s.commit;
    o["message"] = s.message;
    o["text"] = s.text;
    return o;
}

ordered form(const ConflictFile& c) {
    ordered o = ordered::object();
    o["path"] = c.path;
    o["mine"] = form(c.mine);
    o["theirs"] = form(c.theirs);
    return o;
}

template <class T>
ordered list_form(const std::vector<T>& items) {
    // Starting from an explicit array makes an empty vector come out as "[]"; a value that was
    // never filled would be written as "null".
    ordered a = ordered::array();
    for (const T& item : items) a.push_back(form(item));
    return a;
}

// --- reading ---------------------------------------------------------------

// How a value is named in error texts.
std::string describe(const json& v) {
    // Scalars are shown with their value, so 1.5 becomes "floating point `1.5`", while arrays and
    // objects are named by kind alone, which keeps the message short whatever they hold. The
    // replace handler matters for strings, since dump would otherwise throw on invalid UTF-8.
    switch (v.type()) {
    case json::value_t::null: return "null";
    case json::value_t::boolean: return std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`";
    case json::value_t::number_integer:
    case json::value_t::number_unsigned: return "integer `" + v.dump() + "`";
    case json::value_t::number_float: return "floating point `" + v.dump() + "`";
    case json::value_t::string: return "string " + v.dump(-1, ' ', false, json::error_handler_t::replace);
    case json::value_t::array: return "array";
    case json::value_t::object: return "object";
    default: return "binary data";
    }
}

std::string invalid_type(const json& v, const char* expected) {
    return "invalid type: " + describe(v) + ", expected " + expected;
}

// Each reader returns the error text, empty when the value was taken.

std::string read_unsigned(const json& v, std::uint64_t& out) {
    // This test has to come first: is_number_integer is also true for unsigned values, and one
    // above the signed 64-bit maximum would turn negative in the branch below. Floats are refused
    // even when they are whole, so 300000.0 is an error.
    if (v.is_number_unsigned()) {
        out = v.get<std::uint64_t>();
        return {};
    }
    if (v.is_number_integer()) {
        // Values built in code may hold non-negative numbers as signed.
        auto n = v.get<std::int64_t>();
        if (n < 0) return "invalid value: " + describe(v) + ", expected an unsigned integer";
        out = static_cast<std::uint64_t>(n);
        return {};
    }
    return invalid_type(v, "an unsigned integer");
}

std::string read_bool(const json& v, bool& out) {
    if (!v.is_boolean()) return invalid_type(v, "a boolean");
    out = v.get<bool>();
    return {};
}

// Takes an empty string like any other; no reader here checks what the text says.
std::string read_text(const json& v, std::string& out) {
    if (!v.is_string()) return invalid_type(v, "a string");
    out = v.get_ref<const std::string&>();
    return {};
}

// The match is exact and case-sensitive, so "Auto" is an unknown variant.
std::string read_sync_mode_name(const std::string& name, SyncMode& out) {
    if (name == "auto") out = SyncMode::Auto;
    else if (name == "manual") out = SyncMode::Manual;
    else return "unknown variant `" + name + "`, expected `auto` or `manual`";
    return {};
}

// Takes the bare name or an object with that name as its only key and null as its value: "manual"
// and {"manual": null} mean the same. The key is judged before the value, so {"x": 1} reports the
// unknown variant and {"auto": 1} reports that null was expected. In that second case out is
// already set, which does no harm because the caller drops the record on an error.
std::string read_sync_mode(const json& v, SyncMode& out) {
    if (v.is_string()) return read_sync_mode_name(v.get_ref<const std::string&>(), out);
    if (v.is_object()) {
        if (v.size() != 1)
            return "invalid value: object with " + std::to_string(v.size()) +
                   " members, expected an object with exactly one member `auto` or `manual`";
        auto member = v.begin();
        if (std::string error = read_sync_mode_name(member.key(), out); !error.empty()) return error;
        if (!member.value().is_null()) return invalid_type(member.value(), "null");
        return {};
    }
    return invalid_type(v, "the string `auto` or `manual`");
}

// One member of a record R: its key, the function that checks and stores its value, and whether
// the object form must have it. The array form ignores the required flag and goes by a count
// passed to read_array.
template <class R>
struct Field {
    const char* key;
    std::string (*read)(const json&, R&);
    bool required;
};

// In field order, which is also the order of the array forms.
const std::array<Field<Preferences>, 7> kPreferencesFields{{
    {"debounce_ms", [](const json& v, Preferences& p) { return read_unsigned(v, p.debounce_ms); }, true},
    {"pull_interval_secs", [](const json& v, Preferences& p) { return read_unsigned(v, p.pull_interval_secs); }, true},
    {"run_on_startup", [](const json& v, Preferences& p) { return read_bool(v, p.run_on_startup); }, true},
    {"sync_mode", [](const json& v, Preferences& p) { return read_sync_mode(v, p.sync_mode); }, false},
    {"invoke_url", [](const json& v, Preferences& p) { return read_text(v, p.invoke_url); }, false},
    {"owner_name", [](const json& v, Preferences& p) { return read_text(v, p.owner_name); }, false},
    {"owner_email", [](const json& v, Preferences& p) { return read_text(v, p.owner_email); }, false},
}};

// Only cloud_project_id may be absent, and it then stays empty. Being last, it can also be left
// off the array form.
const std::array<Field<Project>, 6> kProjectFields{{
    {"id", [](const json& v, Project& p) { return read_text(v, p.id); }, true},
    {"name", [](const json& v, Project& p) { return read_text(v, p.name); }, true},
    {"folder", [](const json& v, Project& p) { return read_text(v, p.folder); }, true},
    {"github_repo", [](const json& v, Project& p) { return read_text(v, p.github_repo); }, true},
    {"team", [](const json& v, Project& p) { return read_bool(v, p.team); }, true},
    {"cloud_project_id", [](const json& v, Project& p) { return read_text(v, p.cloud_project_id); }, false},
}};

// Where in config.json a value sits ("preferences", "projects[2]"), so that an
// error there names its key; empty for the command arguments, whose texts stay
// the JSON reader's own.
std::string located(const std::string& where, const char* key, const std::string& error) {
    // With where "projects[2]" and key "team" the text starts "projects[2].team: ". A null key
    // leaves out the dot and the key, for errors about the whole value, such as a missing field.
    if (where.empty()) return error;
    return where + (key ? std::string(".") + key : std::string()) + ": " + error;
}

// Members in ascending byte order of their keys (the order of nlohmann::json's
// map, whose std::string comparison is by unsigned bytes); unknown keys are skipped.
template <class R, std::size_t N>
Result<R> read_object(const json& object, const std::array<Field<R>, N>& fields, const std::string& where = {}) {
    // Starts with the record's initial values, which is what an absent optional field keeps;
    // without sync_mode the mode is Auto.
    R record;
    std::array<bool, N> seen{};
    for (auto member = object.begin(); member != object.end(); ++member) {
        for (std::size_t i = 0; i < N; ++i) {
            if (member.key() != fields[i].key) continue;
            if (std::string error = fields[i].read(member.value(), record); !error.empty())
                return Result<R>::failure(located(where, fields[i].key, error));
            seen[i] = true;
        }
    }
    // Runs after the members have been read, so a bad value is reported ahead of a missing field:
    // {"debounce_ms": "x"} fails on the type of debounce_ms, not on the absent pull_interval_secs.
    for (std::size_t i = 0; i < N; ++i)
        if (fields[i].required && !seen[i])
            return Result<R>::failure(located(where, nullptr, std::string("missing field `") + fields[i].key + "`"));
    return Result<R>::success(std::move(record));
}

// Reads a record written as an array, where element i belongs to fields[i]. Trailing elements
// beyond the required count may be left off, and their fields keep the record's initial values.
template <class R, std::size_t N>
Result<R> read_array(const json& array, const std::array<Field<R>, N>& fields, std::size_t required,
                     const char* expected, const std::string& where = {}) {
    auto invalid_length = [&] {
        return Result<R>::failure(
            located(where, nullptr, "invalid length " + std::to_string(array.size()) + ", expected " + expected));
    };
    // Too short an array fails before an element is read, whereas too long a one fails only after
    // its first N elements were accepted. With eight preferences whose third is not a boolean, the
    // error is therefore about run_on_startup and not about the length.
    if (array.size() < required) return invalid_length();
    R record;
    for (std::size_t i = 0; i < N && i < array.size(); ++i)
        if (std::string error = fields[i].read(array[i], record); !error.empty())
            return Result<R>::failure(located(where, fields[i].key, error));
    if (array.size() > N) return invalid_length();
    return Result<R>::success(std::move(record));
}

// These counts must equal the number of required entries in the tables, and those entries must
// come first there, since an array can only leave off its tail. For preferences the three are
// debounce_ms, pull_interval_secs and run_on_startup.
constexpr std::size_t kRequiredPreferences = 3;
constexpr std::size_t kRequiredProjectFields = 5;

// The config.json side: like the argument readers, plus the repeated-key rule.
class ConfigReader {
public:
    // Keeps a reference, so the parsed text must outlive the reader.
    explicit ConfigReader(const StrictJson& parsed) : parsed_(parsed) {}

    // The root is either an object with both keys or the two-element array [preferences,
    // projects]. Unknown root keys are skipped, but a repeated key fails whatever its name.
    Result<Config> config(const json& v) const {
        if (v.is_array()) {
            if (v.size() != 2)
                return Result<Config>::failure("invalid length " + std::to_string(v.size()) + ", expected 2 elements");
            return config_from(v[0], v[1]);
        }
        if (!v.is_object()) return Result<Config>::failure(invalid_type(v, "a Config object or array"));
        if (parsed_.repeats_a_key(v)) return Result<Config>::failure("repeated key in the root object");
        auto preferences = v.find("preferences");
        if (preferences == v.end()) return Result<Config>::failure("missing field `preferences`");
        auto projects = v.find("projects");
        if (projects == v.end()) return Result<Config>::failure("missing field `projects`");
        return config_from(*preferences, *projects);
    }

private:
    // Preferences are read before projects, so their error wins when both are bad. One bad project
    // fails the whole Config; no partial list is returned.
    Result<Config> config_from(const json& preferences_value, const json& projects_value) const {
        Config config;
        auto read = preferences(preferences_value);
        if (!read.ok()) return Result<Config>::failure(read.error);
        config.preferences = std::move(*read.value);
        if (!projects_value.is_array())
            return Result<Config>::failure(
                located("projects", nullptr, invalid_type(projects_value, "an array of projects")));
        // Each accepted project is appended, so the list's size is also the index of the element
        // being read, and an error in the third one says "projects[2]".
        for (const json& p : projects_value) {
            auto read_project = project(p, "projects[" + std::to_string(config.projects.size()) + "]");
            if (!read_project.ok()) return Result<Config>::failure(read_project.error);
            config.projects.push_back(std::move(*read_project.value));
        }
        return Result<Config>::success(std::move(config));
    }

    Result<Preferences> preferences(const json& v) const {
        const std::string where = "preferences";
        // repeats_a_key is false for anything but an object, so it can be asked before the type of
        // v is known.
        if (parsed_.repeats_a_key(v)) return Result<Preferences>::failure(located(where, nullptr, "repeated key"));
        // The parse kept one member of {"manual": null, "manual": null}; the file held two.
        const json* mode = nullptr;
        // The mode is looked up by key in the object form and by position in the array form, where
        // index 3 is sync_mode in kPreferencesFields. Moving that entry means changing this index.
        // The check comes before the field readers because read_sync_mode would count a single
        // member and accept the value.
        if (v.is_object() && v.contains("sync_mode")) mode = &v.at("sync_mode");
        if (v.is_array() && v.size() > 3) mode = &v[3];
        if (mode && parsed_.repeats_a_key(*mode))
            return Result<Preferences>::failure(located(where, "sync_mode", "repeated key"));
        if (v.is_array()) return read_array(v, kPreferencesFields, kRequiredPreferences, "3 to 7 elements", where);
        if (!v.is_object())
            return Result<Preferences>::failure(located(where, nullptr, invalid_type(v, "a preferences object")));
        return read_object(v, kPreferencesFields, where);
    }

    // The where text carries the project's index, so each failure tells which entry of the list is
    // bad.
    Result<Project> project(const json& v, const std::string& where) const {
        if (v.is_array()) return read_array(v, kProjectFields, kRequiredProjectFields, "5 or 6 elements", where);
        if (!v.is_object())
            return Result<Project>::failure(located(where, nullptr, invalid_type(v, "a project object or array")));
        if (parsed_.repeats_a_key(v)) return Result<Project>::failure(located(where, nullptr, "repeated key"));
        return read_object(v, kProjectFields, where);
    }

    // Repeated keys are recorded by the address of the object, so the values handed to this class
    // must be references into this parse. A copied object would have another address and seem free
    // of repeats.
    const StrictJson& parsed_;
};

}  // namespace

// Writes the object forms only; the array forms are accepted on reading but not produced here.
std::string config_to_pretty_text(const Config& config) {
    ordered root = ordered::object();
    root["preferences"] = form(config.preferences);
    root["projects"] = list_form(config.projects);
    return dump(root, 2);
}

std::string to_compact_json(const Preferences& preferences) { return dump(form(preferences), -1); }
std::string to_compact_json(const std::vector<Project>& projects) { return dump(list_form(projects), -1); }
std::string to_compact_json(const std::vector<ProjectStatus>& statuses) { return dump(list_form(statuses), -1); }
std::string to_compact_json(const std::vector<SyncResult>& results) { return dump(list_form(results), -1); }
std::string to_compact_json(const std::vector<Indicator>& indicators) { return dump(list_form(indicators), -1); }
std::string to_compact_json(const std::vector<HistoryEntry>& entries) { return dump(list_form(entries), -1); }
std::string to_compact_json(const std::vector<ConflictFile>& conflicts) { return dump(list_form(conflicts), -1); }

// A syntax error is passed on as StrictJson words it. The reader refers to parsed only within the
// return expression, and the Config it yields owns its strings.
Result<Config> config_from_config_text(std::string_view text) {
    auto parsed = StrictJson::parse(text);
    if (!parsed.ok()) return Result<Config>::failure(parsed.error);
    return ConfigReader(*parsed.value).config(parsed.value->value());
}

// Passes no location, so the error texts come without a "preferences." prefix. Numbers are not
// held to a range: a debounce_ms of 5 is accepted as 5.
Result<Preferences> preferences_from_json_object(const nlohmann::json& object) {
    if (!object.is_object()) return Result<Preferences>::failure(invalid_type(object, "a preferences object"));
    return read_object(object, kPreferencesFields);
}

// The shortest valid form is like [300000, 300, true]; the other four fields then keep their
// initial values.
Result<Preferences> preferences_from_json_array(const nlohmann::json& array) {
    if (!array.is_array()) return Result<Preferences>::failure(invalid_type(array, "a preferences array"));
    return read_array(array, kPreferencesFields, kRequiredPreferences, "3 to 7 elements");
}

std::string json_invalid_type_text(const nlohmann::json& value, const char* expected) {
    return invalid_type(value, expected);
}
