/*
 * Tests the shell's Linux desktop integration: default link handlers, Exec quoting, links from
 * launch arguments, the autostart entry and target URLs. Text transformations are compared
 * directly, while the tests that write files run on the UserFolders fixture, which points the home
 * and XDG variables into a temporary folder, and then read the written files back. One test also
 * asks xdg-mime, so that program must be installed.
 */
#include <fstream>
#include <sstream>

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "text_file.h"

#include "desktop/deep_link_service.h"
#include "desktop/desktop_entry.h"
#include "desktop/launch_at_login.h"
#include "desktop/open_with_shell.h"
#include "desktop/page_services.h"
#include "git/process_runner.h"
#include "scoped_env.h"

namespace {
// Member order matters: home is computed from root and each folder variable from home, so the
// folder must be declared first. Destruction runs in reverse, which takes the variables down
// before the folder is deleted.
class UserFolders : public ::testing::Test {
protected:
    QTemporaryDir root;
    std::string home = root.path().toStdString();
    ScopedEnv home_env{"HOME", home};
    ScopedEnv config_env{"XDG_CONFIG_HOME", home + "/config"};
    ScopedEnv data_env{"XDG_DATA_HOME", home + "/data"};
    ScopedEnv dirs_env{"XDG_CONFIG_DIRS", home + "/etc"};
    ScopedEnv data_dirs_env{"XDG_DATA_DIRS", home + "/share"};
    // A desktop name would let xdg-mime prefer that desktop's own mimeapps list over the plain
    // mimeapps.list these tests look at.
    ScopedEnv desktop_env{"XDG_CURRENT_DESKTOP", std::nullopt};
};

TEST(MimeappsWithDefaults, SetsOurDefaultAndKeepsEverythingElse) {
    const std::vector<std::string> ours = {"x-scheme-handler/quenbydocs"};
    struct Case {
        const char* name;
        // Only the default section may change: in the second case the same key under Added
        // Associations keeps old.desktop, while the default is replaced and moves to the top of
        // its section.
        std::string before, after;
    } cases[] = {
        {"no file", "", "[Default Applications]\nx-scheme-handler/quenbydocs=e.desktop\n"},
        {"other defaults kept, old value replaced",
         "[Added Associations]\nx-scheme-handler/quenbydocs=old.desktop;\n\n[Default Applications]\n"
         "text/plain=vim.desktop\nx-scheme-handler/quenbydocs=old.desktop\n",
         "[Added Associations]\nx-scheme-handler/quenbydocs=old.desktop;\n\n[Default Applications]\n"
         "x-scheme-handler/quenbydocs=e.desktop\ntext/plain=vim.desktop\n"},
        {"no defaults section yet, no final newline", "[Added Associations]\ntext/html=b.desktop",
         "[Added Associations]\ntext/html=b.desktop\n\n[Default Applications]\nx-scheme-handler/quenbydocs=e.desktop\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(mimeapps_with_defaults(c.before, ours, "e.desktop"), c.after) << c.name;
}

TEST(QuoteExecArgument, QuotesOnlyWhatTheFormatReserves) {
    EXPECT_EQ(quote_exec_argument("/usr/bin/quenby-dade"), "/usr/bin/quenby-dade");
    EXPECT_EQ(quote_exec_argument("/opt/My Apps/q"), "\"/opt/My Apps/q\"");
    // Two layers of escaping apply in an Exec value, the string rule outside and the quoting rule
    // inside, so $ needs two backslashes on disk: reading turns \\$ into \$ and then into $. The
    // percent sign is doubled because a single one starts a field code such as %u.
    EXPECT_EQ(quote_exec_argument("/a/$x\"y%z"), "\"/a/\\\\$x\\\\\"y%%z\"");
    // A line break in the path stays inside the one Exec line.
    EXPECT_EQ(quote_exec_argument("/a\nExec=b\tc\rd"), "\"/a\\nExec=b\\tc\\rd\"");
}

TEST_F(UserFolders, TheSchemeHandlerIsRegisteredForTheUser) {
    // The space in the folder name forces quotes in the Exec line; %u has to stay outside them to
    // be expanded.
    const std::string program = home + "/bin dir/quenby-dade";
    ASSERT_TRUE(register_deep_link_schemes(program, {"quenbydocs"}));
    const std::string entry = read_text_file(home + "/data/applications/quenby-dade-handler.desktop");
    EXPECT_NE(entry.find("Exec=\"" + program + "\" %u\n"), std::string::npos) << entry;
    EXPECT_NE(entry.find("MimeType=x-scheme-handler/quenbydocs;\n"), std::string::npos) << entry;

    ProcessRequest request;
    request.program = "xdg-mime";
    request.args = {"query", "default", "x-scheme-handler/quenbydocs"};
    ProcessResult query = run_process(request);
    ASSERT_TRUE(query.succeeded()) << query.err;
    EXPECT_EQ(query.out, "quenby-dade-handler.desktop\n");

    // Registering again at the next start leaves one default line.
    ASSERT_TRUE(register_deep_link_schemes(program, {"quenbydocs"}));
    const std::string list = read_text_file(home + "/config/mimeapps.list");
    EXPECT_EQ(list, "[Default Applications]\nx-scheme-handler/quenbydocs=quenby-dade-handler.desktop\n");
}

TEST(DeepLinksFromArguments, OnlyLinksOfOurScheme) {
    // Without a matching link the result is nullopt, not an empty list.
    EXPECT_EQ(deep_links_from_arguments({"/usr/bin/q"}, {"quenbydocs"}), std::nullopt);
    // The scheme is compared without regard to case, but the link is handed on as written.
    EXPECT_EQ(deep_links_from_arguments({"/usr/bin/q", "quenbydocs://auth?code=1", "https://x", "QuenbyDocs:x"},
                                        {"quenbydocs"}),
              (std::vector<std::string>{"quenbydocs://auth?code=1", "QuenbyDocs:x"}));
}

TEST(PageServices, LaunchLinksThatAreNotUtf8ReachThePageReplaced) {
    // The launch's arguments are whatever bytes the launching program passed.
    ServiceRegistry registry;
    PageServiceContext context;
    // The literal is split because b is a hex digit and would otherwise become part of the \xff
    // escape.
    context.launch_links = std::vector<std::string>{"quenbydocs://auth?code=a\xff" "b"};
    add_page_services(registry, std::move(context));
    const ServiceHandler* get_current = registry.find("deep-link", "get_current");
    ASSERT_NE(get_current, nullptr);
    EXPECT_EQ((*get_current)(nlohmann::json::object(), CallingContext{true, "status"}),
              CommandAnswer::resolved("[\"quenbydocs://auth?code=a\xef\xbf\xbd" "b\"]"));
}

TEST_F(UserFolders, LaunchAtLoginWritesAndRemovesTheAutostartEntry) {
    const std::string path = home + "/config/autostart/dev.quenbydocs.desktop.desktop";
    EXPECT_EQ(autostart_entry_path("dev.quenbydocs.desktop"), path);
    EXPECT_FALSE(launch_at_login_enabled("dev.quenbydocs.desktop"));
    ASSERT_TRUE(set_launch_at_login("dev.quenbydocs.desktop", "/opt/q/quenby-dade", true));
    EXPECT_EQ(read_text_file(path),
              "[Desktop Entry]\nType=Application\nName=Quenby Dade\nExec=/opt/q/quenby-dade\nTerminal=false\n"
              "X-GNOME-Autostart-enabled=true\n");
    EXPECT_TRUE(launch_at_login_enabled("dev.quenbydocs.desktop"));
    ASSERT_TRUE(set_launch_at_login("dev.quenbydocs.desktop", "/opt/q/quenby-dade", false));
    EXPECT_FALSE(launch_at_login_enabled("dev.quenbydocs.desktop"));
    // Removing an entry that is not there counts as success.
    EXPECT_TRUE(set_launch_at_login("dev.quenbydocs.desktop", "/opt/q/quenby-dade", false)) << "already off";
}

TEST(ShellTargetUrl, OneLiteralTarget) {
    EXPECT_TRUE(shell_target_url("").isEmpty());
    // The name holds characters that mean something in a URL or a shell. The path must come back
    // unchanged, so %20 stays three characters and # starts no fragment.
    const std::string odd = "/tmp/a b&c|d>e^f%20g\"h#i?j";
    const QUrl folder = shell_target_url(odd);
    EXPECT_TRUE(folder.isLocalFile());
    EXPECT_EQ(folder.toLocalFile().toStdString(), odd);
    EXPECT_EQ(shell_target_url("https://app.example/x?y=1").toString().toStdString(), "https://app.example/x?y=1");
    EXPECT_TRUE(shell_target_url("relative/folder").isLocalFile());
}
}  // namespace
