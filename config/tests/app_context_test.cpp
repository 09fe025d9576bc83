/*
 * Builds the context from a three-entry asset table and compares it with the literal values of the
 * default build. The version parser is checked on its own, and the thread wrapper is checked for
 * its stack size and for both ways it ends the process. A changed build setting that is spelled
 * out here has to be changed here as well.
 */
#include <pthread.h>

#include <gtest/gtest.h>

#include "app_context.h"
#include "context_thread.h"

namespace {

const unsigned char kNoBytes[1] = {0};
// find does a binary search, so these must stay sorted by key: "/icon-128.png" goes before
// "/index.html" because 'c' comes before 'n'.
const EmbeddedAsset kEntries[] = {
    {"/assets/a.js", kNoBytes, 1, 1},
    {"/icon-128.png", kNoBytes, 1, 1},
    {"/index.html", kNoBytes, 1, 1},
};
const EmbeddedAssetTable kTable{kEntries, 3};

AppContext built() {
    ContextOutcome outcome = generated_context(kTable);
    EXPECT_TRUE(outcome.context) << outcome.error;
    return std::move(*outcome.context);
}

TEST(AppContext, PolicyLineHoldsSixDirectivesInOrder) {
    // The expected text spells out the default hosts, so a build with another web application
    // address skips the test instead of failing.
    if (built().web_app_url != "https://app.quenbydocs.invalid")
        GTEST_SKIP() << "built with hosts other than the defaults";
    EXPECT_EQ(content_security_policy(),
              "default-src 'self'; "
              "connect-src 'self' https://*.googleapis.com https://*.firebaseio.com https://*.cloudfunctions.net "
              "https://identitytoolkit.googleapis.com https://securetoken.googleapis.com "
              "https://firestore.googleapis.com https://www.googleapis.com https://auth.quenbydocs.invalid "
              "https://app.quenbydocs.invalid http://127.0.0.1:* http://localhost:*; "
              "script-src 'self'; "
              "style-src 'self' 'unsafe-inline' https://fonts.googleapis.com; "
              "img-src 'self' data: https:; "
              "font-src 'self' data: https://fonts.gstatic.com");
}

TEST(AppContext, IdentityWindowAndPackage) {
    AppContext context = built();
    EXPECT_EQ(context.product_name, "Quenby Dade");
    EXPECT_EQ(context.version, "0.1.0");
    EXPECT_EQ(context.identifier, "dev.quenbydocs.desktop");
    ASSERT_EQ(context.windows.size(), 1u);
    const WindowConfig* status = context.window("status");
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->page, "index.html");
    EXPECT_EQ(status->title, "Quenby Dade");
    EXPECT_EQ(status->width, 720);
    EXPECT_EQ(status->height, 820);
    EXPECT_TRUE(status->transparent);
    EXPECT_FALSE(status->decorations);
    EXPECT_TRUE(status->always_on_top);
    EXPECT_TRUE(status->skip_taskbar);
    EXPECT_TRUE(status->visible && status->focus && status->resizable && status->drag_drop && status->shadow);
    // x and y are optionals and count as true when set, so this also expects that no position was
    // given.
    EXPECT_FALSE(status->center || status->fullscreen || status->maximized || status->x || status->y);

    EXPECT_EQ(context.build.dev_url, "http://localhost:1420/");
    EXPECT_EQ(context.build.frontend_dist, "../dist");
    EXPECT_TRUE(context.build.before_commands.empty());
    EXPECT_EQ(context.bundle_icons,
              (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png", "icons/icon.png", "icons/icon.ico"}));
    // dump writes no spaces by default, so the expected text has to be compact too.
    EXPECT_EQ(context.plugin_config.dump(), R"({"deep-link":{"desktop":{"schemes":["quenbydocs"]}}})");

    EXPECT_EQ(context.package_info.name, "Quenby Dade");
    EXPECT_EQ(context.package_info.version, (SemanticVersion{0, 1, 0, "", ""}));
    EXPECT_EQ(context.package_info.authors, "");
    EXPECT_EQ(context.package_info.description, "Quenby Dade tray sync helper for Markdown documentation");
    EXPECT_EQ(context.package_info.package_name, "quenby-docs-desktop");

    EXPECT_EQ(context.default_window_icon_key, "/icon-128.png");
    // The address must agree, not just the key: the context refers to the caller's array and holds
    // no copy. The search for "/index.htm" lands on "/index.html" and must still be a miss.
    EXPECT_EQ(context.assets.find("/index.html"), &kEntries[2]);
    EXPECT_EQ(context.assets.find("/index.htm"), nullptr);
    EXPECT_EQ(context.access.table().size(), 118u);
}

TEST(AppContext, NoDefaultIconWhenThePageCarriesNone) {
    // A one-entry table that starts at "/index.html", so the icon lookup misses.
    ContextOutcome outcome = generated_context(EmbeddedAssetTable{kEntries + 2, 1});
    ASSERT_TRUE(outcome.context);
    EXPECT_EQ(outcome.context->default_window_icon_key, "");
}

TEST(SemanticVersionParse, Table) {
    EXPECT_EQ(parse_semantic_version("0.1.0"), (SemanticVersion{0, 1, 0, "", ""}));
    EXPECT_EQ(parse_semantic_version("12.0.3-rc.1+b7"), (SemanticVersion{12, 0, 3, "rc.1", "b7"}));
    // "-1.0.0" fails in a roundabout way: the dash at position 0 makes "1.0.0" the pre-release and
    // leaves no numbers in front.
    for (const char* bad : {"", "0.1", "0.1.0.0", "01.1.0", "0.1.x", "0.1.0-", "0.1.0+", "-1.0.0", "0..1", " 0.1.0"})
        EXPECT_FALSE(parse_semantic_version(bad)) << bad;
}

TEST(ContextThread, RunsOnAnEightMebibyteStack) {
    std::size_t stack = 0;
    // The lambda writes to a local of the test, which can be read afterwards because
    // run_on_context_thread joins before it returns.
    ContextThreadOutcome outcome = run_on_context_thread([&] {
        pthread_attr_t attributes;
        pthread_getattr_np(pthread_self(), &attributes);
        pthread_attr_getstacksize(&attributes, &stack);
        pthread_attr_destroy(&attributes);
        return generated_context(kTable);
    });
    ASSERT_TRUE(outcome.started);
    EXPECT_TRUE(outcome.built.context);
    // The reported size may exceed the requested one, but by less than 1 MiB.
    EXPECT_GE(stack, CONTEXT_THREAD_STACK_BYTES);
    EXPECT_LT(stack, CONTEXT_THREAD_STACK_BYTES + 1024 * 1024);
}

TEST(ContextThread, FailureOnTheThreadEndsTheProcessWith101) {
    // EXPECT_EXIT runs the statement in a child process, so the exit leaves the test program
    // alive, and it matches the pattern against the child's standard error.
    EXPECT_EXIT(context_or_exit(run_on_context_thread([]() -> ContextOutcome { throw std::runtime_error("boom"); })),
                testing::ExitedWithCode(101), "the generated context failed during creation: boom");
    // A hand-made outcome reaches the not-started branch without the system having to refuse a
    // thread.
    EXPECT_EXIT(context_or_exit(ContextThreadOutcome{false, "Resource temporarily unavailable", {}}),
                testing::ExitedWithCode(101), "unable to create thread with 8MiB stack: Resource temporarily");
}

TEST(ContextThread, EntryBuildsTheContext) {
    AppContext context = create_context_or_exit(kTable);
    EXPECT_EQ(context.windows.at(0).label, "status");
}

}  // namespace
