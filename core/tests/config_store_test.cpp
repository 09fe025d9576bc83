/*
 * Exercises loading, saving and the unreadable-file notice of the configuration store against real
 * files in a temporary folder. The tests put bytes on disk or let save_config do it, then compare
 * the loaded Config, the raw bytes and the folder listing. Together they pin two promises: loading
 * leaves the file as it is and falls back to the defaults when it cannot be used, and a failed
 * save leaves the old content in place. A file that cannot be parsed is moved to a ".unreadable"
 * sibling before new content takes its name.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <sys/resource.h>
#include <unistd.h>

#include <QTemporaryDir>

#include "config/config_store.h"
#include "config/json_forms.h"
#include "run_as_unprivileged.h"

namespace fs = std::filesystem;

namespace {

// gtest builds a new fixture for each test, so every test starts with an empty folder of its own
// and may reuse the name config.json.
class ConfigStore : public ::testing::Test {
protected:
    // Joins text only and creates nothing, so tests can name files whose parent folders do not
    // exist yet.
    std::string path(const std::string& relative) const { return dir_.path().toStdString() + "/" + relative; }

    // The temporary stream closes at the end of the statement, so the bytes are on disk before the
    // next call reads them. Binary mode and truncation make the file hold exactly the given
    // content.
    static void write(const std::string& file, const std::string& content) {
        std::ofstream(file, std::ios::binary | std::ios::trunc) << content;
    }
    // A file that cannot be opened reads as "", the same as an empty one; tests that care about
    // existence also check names_in or fs::exists.
    static std::string read(const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // Directory iteration has no fixed order, so the names are sorted to allow comparison with an
    // exact list. Subfolders are not entered, but hidden entries count, so a leftover temporary
    // file would show up under any name.
    static std::vector<std::string> names_in(const std::string& folder) {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    // Pastes the members in unchecked, so a caller can leave out a required member or insert
    // invalid bytes.
    static std::string with_preferences(const std::string& members) {
        return R"({"preferences": {)" + members + R"(}, "projects": []})";
    }

    // Differs from default_config(), so a test can tell a real load from a fallback and a finished
    // save from one that did nothing.
    static Config sample() {
        Config config;
        config.preferences.owner_name = "Ada";
        config.projects.push_back({"p-1", "Docs", "/home/ada/docs", "acme/docs", false, "c-9"});
        return config;
    }

    QTemporaryDir dir_;
};

}  // namespace

TEST_F(ConfigStore, MissingFileGivesDefaultsAndCreatesNothing) {
    std::string file = path("app/config.json");
    EXPECT_EQ(load_config(file), default_config());
    // Checks the parent folder, not just the file, because creating an empty folder would already
    // be a side effect.
    EXPECT_FALSE(fs::exists(path("app")));
}

// The debounce is held to 30000..600000: 1000 rises to 30000, 900000 drops to 600000, and both
// bounds pass unchanged. The largest 64-bit value also gives 600000, so it must not wrap or be
// rejected. The pull interval passes through even as 0 or 5.
TEST_F(ConfigStore, LoadClampsOnlyDebounceAndLeavesTheFile) {
    const struct {
        const char* members;
        std::uint64_t debounce_ms;
        std::uint64_t pull_interval_secs;
    } cases[] = {
        {R"("debounce_ms": 1000, "pull_interval_secs": 300, "run_on_startup": true)", 30000, 300},
        {R"("debounce_ms": 900000, "pull_interval_secs": 300, "run_on_startup": true)", 600000, 300},
        {R"("debounce_ms": 18446744073709551615, "pull_interval_secs": 0, "run_on_startup": true)", 600000, 0},
        {R"("debounce_ms": 30000, "pull_interval_secs": 5, "run_on_startup": true)", 30000, 5},
        {R"("debounce_ms": 600000, "pull_interval_secs": 5, "run_on_startup": true)", 600000, 5},
    };
    for (const auto& c : cases) {
        std::string file = path("config.json");
        write(file, with_preferences(c.members));
        Config loaded = load_config(file);
        EXPECT_EQ(loaded.preferences.debounce_ms, c.debounce_ms) << c.members;
        EXPECT_EQ(loaded.preferences.pull_interval_secs, c.pull_interval_secs) << c.members;
        // The clamp applies to the loaded value only; the file keeps the number that was written.
        EXPECT_EQ(read(file), with_preferences(c.members));
    }
}

TEST_F(ConfigStore, UnusableFilesGiveDefaults) {
    const std::string good = config_to_pretty_text(sample());
    // A control: the undamaged text must load as sample(), otherwise the cases derived from it
    // could give defaults for some other reason. The lambda writes the file before handing its
    // path to load_config.
    ASSERT_EQ(load_config([&] { write(path("good.json"), good); return path("good.json"); }()), sample());
    const struct {
        const char* what;
        std::string content;
    } cases[] = {
        {"syntax error", good.substr(0, good.size() - 1)},
        {"missing run_on_startup", with_preferences(R"("debounce_ms": 60000, "pull_interval_secs": 300)")},
        {"byte order mark", "\xEF\xBB\xBF" + good},
        {"legacy encoding", with_preferences(R"("debounce_ms": 60000, "pull_interval_secs": 300, )"
                                             "\"run_on_startup\": true, \"owner_name\": \"Zo\xEB\"")},
        {"empty file", ""},
    };
    for (const auto& c : cases) {
        write(path("config.json"), c.content);
        EXPECT_EQ(load_config(path("config.json")), default_config()) << c.what;
        EXPECT_EQ(read(path("config.json")), c.content) << c.what;
    }
    // A path that exists but is a folder counts as unusable too, and must not throw.
    fs::create_directory(path("folder.json"));
    EXPECT_EQ(load_config(path("folder.json")), default_config());
}

TEST_F(ConfigStore, SaveCreatesFoldersAndWritesThePrettyForm) {
    std::string file = path("a/b/config.json");
    save_config(file, sample());
    EXPECT_EQ(read(file), config_to_pretty_text(sample()));
    EXPECT_EQ(load_config(file), sample());

    Config changed = sample();
    changed.projects.clear();
    // The second save has shorter content, so bytes left over from the longer first version would
    // show in the comparison.
    save_config(file, changed);
    EXPECT_EQ(read(file), config_to_pretty_text(changed));
    // The temporary file is gone and nothing was kept aside: the old file was readable.
    EXPECT_EQ(names_in(path("a/b")), std::vector<std::string>{"config.json"});
}

TEST_F(ConfigStore, SaveIntoReadOnlyFolderLeavesTheOldFile) {
    const std::string folder = dir_.path().toStdString();
    const std::string file = path("config.json");
    save_config(file, default_config());
    // Root ignores permission bits, so the save has to run without privileges for the read-only
    // folder to have any effect.
    EXPECT_TRUE(run_as_unprivileged(folder, [&] {
        // Read and execute without write lets existing entries be opened, but none be created,
        // renamed or removed.
        fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
        save_config(file, sample());
        // Write permission returns before the lambda ends, so the temporary folder can be cleaned
        // up afterwards.
        fs::permissions(folder, fs::perms::owner_all);
        return true;
    }));
    EXPECT_EQ(read(file), config_to_pretty_text(default_config()));
    EXPECT_EQ(names_in(folder), std::vector<std::string>{"config.json"});
}

TEST_F(ConfigStore, FailedWriteLeavesTheOldFileWhole) {
    // A file size limit stands in for a full disk and binds root too.
    std::string file = path("config.json");
    save_config(file, default_config());
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Going over the size limit raises SIGXFSZ, which ends the process by default. Ignored, the
    // write fails with an error that save_config can handle.
    auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // The sample's text is longer than 16 bytes, so the write breaks off partway. Lowering only
    // the soft limit allows it to be raised again.
    small.rlim_cur = 16;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    save_config(file, sample());
    // Limit and handler are restored before the checks, so any file gtest writes is not cut short.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, old_handler);
    EXPECT_EQ(read(file), config_to_pretty_text(default_config()));
    EXPECT_EQ(names_in(dir_.path().toStdString()), std::vector<std::string>{"config.json"});
}

TEST_F(ConfigStore, SaveBelowAFileIsSilent) {
    write(path("blocker"), "x");
    // "blocker" is a regular file, so the folders below it cannot be created; the save must give
    // up without throwing and leave that file alone.
    save_config(path("blocker/sub/config.json"), sample());
    EXPECT_EQ(read(path("blocker")), "x");
}

TEST_F(ConfigStore, UnreadableFileIsKeptAsideNotOverwritten) {
    std::string file = path("config.json");
    // Valid JSON, but the preferences lack run_on_startup, so it counts as unreadable although it
    // holds project data worth keeping.
    const std::string damaged = R"({"preferences": {"debounce_ms": 60000}, "projects": [{"id": "precious"}]})";
    write(file, damaged);
    save_config(file, sample());
    EXPECT_EQ(read(file), config_to_pretty_text(sample()));
    EXPECT_EQ(read(file + ".unreadable"), damaged);

    // A readable file is simply replaced; the kept copy stays as it was.
    save_config(file, default_config());
    EXPECT_EQ(read(file + ".unreadable"), damaged);

    // A newer unreadable file replaces the older copy.
    write(file, "\xEF\xBB\xBF{}");
    save_config(file, sample());
    EXPECT_EQ(read(file + ".unreadable"), "\xEF\xBB\xBF{}");
    EXPECT_EQ(read(file), config_to_pretty_text(sample()));
    EXPECT_EQ(names_in(dir_.path().toStdString()), (std::vector<std::string>{"config.json", "config.json.unreadable"}));
}

TEST_F(ConfigStore, UnreadableFileThatCannotBeKeptAsideIsNotReplaced) {
    std::string file = path("config.json");
    write(file, "not json");
    fs::create_directories(file + ".unreadable/occupied");  // the rename cannot replace a folder
    // With no way to keep the old bytes aside, preserving them wins over storing the new
    // configuration.
    save_config(file, sample());
    EXPECT_EQ(read(file), "not json");
}

TEST_F(ConfigStore, UnreadableNoticeSaysWhyAndWhereTheSyntaxBreaks) {
    const std::string file = path("config.json");
    const std::string start = "Could not read " + file + " (";
    const std::string end = "); it will be kept aside as " + file + ".unreadable at the first save.";
    struct Case {
        const char* name;
        std::string text;
        const char* reason;  // empty: the file reads, no notice
    };
    // Positions count from 1: in the third line of the syntax case, two spaces, the ten characters
    // of "projects" with its quotes, the colon, a space and the bracket fill columns 1 to 15, so
    // the stray comma is at 16.
    const Case cases[] = {
        {"readable", with_preferences(R"("debounce_ms": 60000, "pull_interval_secs": 300, "run_on_startup": true,)"
                                      R"( "sync_mode": "auto", "invoke_url": "", "owner_name": "", "owner_email": "")"),
         ""},
        {"syntax error on line 3", "{\n  \"preferences\": {},\n  \"projects\": [,]\n}",
         "parse error at line 3, column 16: syntax error while parsing value - unexpected ','; expected '[', '{', or a literal"},
        {"empty", "", "parse error at line 1, column 1: syntax error while parsing value - unexpected end of input; "
                      "expected '[', '{', or a literal"},
        {"two values", "{}\n{}", "parse error at line 2, column 1: syntax error while parsing value - unexpected '{'; "
                                 "expected end of input"},
        {"byte-order mark", "\xEF\xBB\xBF{}", "a byte order mark before the JSON value"},
        {"not UTF-8", "{\"projects\": \"\xE9\"}", "not UTF-8 text"},
        {"wrong shape", "[]", "invalid length 0, expected 2 elements"},
    };
    for (const Case& c : cases) {
        write(file, c.text);
        // Asking for the notice moves nothing; its text announces the move for the first save.
        const std::optional<std::string> notice = config_unreadable_notice(file);
        if (*c.reason == '\0') {
            EXPECT_EQ(notice, std::nullopt) << c.name;
        } else {
            EXPECT_EQ(notice, start + c.reason + end) << c.name;
        }
    }
    fs::remove(file);
    EXPECT_EQ(config_unreadable_notice(file), std::nullopt) << "no file: the defaults, nothing to tell";
}
