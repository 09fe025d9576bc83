/*
 * Compares the asset table compiled into the test with the folder it stands for, then checks what
 * is served from it. serve_asset looks a key up, unpacks the entry and gives it a content type,
 * and for the HTML page it also inserts the policy as a meta tag. unpack_asset, with_policy_meta
 * and content_type_for are tested on their own as well, so a failure can be traced to one step.
 */
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "assets/served_assets.h"
#include "test_page.h"

namespace {

// The key starts with "/", so it is joined to the folder without a separator. Binary mode keeps
// the bytes exact; a file that cannot be opened yields an empty string.
std::string source_file(const std::string& key) {
    std::ifstream in(std::string(QUENBY_TEST_PAGE_DIR) + key, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(ServedAssets, TableHoldsEveryFileOfTheFolderUnpackedExactly) {
    std::vector<std::string> keys;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(QUENBY_TEST_PAGE_DIR))
        if (entry.is_regular_file())
            keys.push_back("/" + std::filesystem::relative(entry.path(), QUENBY_TEST_PAGE_DIR).generic_string());
    // Directory iteration has no defined order. Only this list is sorted, so the final comparison
    // also requires the table itself to be in ascending key order.
    std::sort(keys.begin(), keys.end());
    std::vector<std::string> table_keys;
    for (const EmbeddedAsset& asset : TEST_PAGE_ASSETS) {
        table_keys.emplace_back(asset.key);
        std::optional<QByteArray> bytes = unpack_asset(asset);
        // A fatal check, because the next line dereferences the optional.
        ASSERT_TRUE(bytes) << asset.key;
        EXPECT_EQ(bytes->toStdString(), source_file(std::string(asset.key)));
    }
    // Comparing whole lists catches a file missing from the table, an entry without a file, a
    // duplicate and a wrong order at once.
    EXPECT_EQ(table_keys, keys);
}

TEST(ServedAssets, IndexCarriesThePolicyBeforeAnyScript) {
    std::optional<ServedAsset> index = serve_asset(TEST_PAGE_ASSETS, "/index.html", "default-src 'self'");
    ASSERT_TRUE(index);
    EXPECT_EQ(index->content_type, "text/html");
    const std::string html = index->bytes.toStdString();
    const std::size_t meta = html.find("<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'self'\">");
    ASSERT_NE(meta, std::string::npos);
    // "<head>" is 6 characters long, so the tag has to follow it directly. A policy in a meta tag
    // does not apply to content that precedes it, hence the place before the first script.
    EXPECT_EQ(meta, html.find("<head>") + 6);
    EXPECT_LT(meta, html.find("<script"));

    // The policy "x" must leave no trace here: a script is served byte for byte as it is in the
    // folder.
    std::optional<ServedAsset> script = serve_asset(TEST_PAGE_ASSETS, "/assets/probe.js", "x");
    ASSERT_TRUE(script);
    EXPECT_EQ(script->content_type, "text/javascript");
    EXPECT_EQ(script->bytes.toStdString(), source_file("/assets/probe.js"));
}

TEST(ServedAssets, UnknownKeysAndDamagedEntriesServeNothing) {
    // Keys match exactly: no default document for "/", no added slash, no folding of case and no
    // resolving of "..".
    for (const char* key : {"", "/", "/index.htm", "index.html", "/INDEX.HTML", "/assets/", "/../index.html"})
        EXPECT_FALSE(serve_asset(TEST_PAGE_ASSETS, key, "")) << key;

    // An intact entry is the starting point; each copy below changes one size only, so that change
    // alone must cause the refusal.
    const EmbeddedAsset* probe = TEST_PAGE_ASSETS.find("/assets/probe.js");
    ASSERT_NE(probe, nullptr);
    // Brotli carries no checksum: a size that disagrees with the stream is what tells damage.
    EXPECT_FALSE(unpack_asset(EmbeddedAsset{probe->key, probe->stored, probe->stored_size, probe->unpacked_size - 1}));
    EXPECT_FALSE(unpack_asset(EmbeddedAsset{probe->key, probe->stored, probe->stored_size, probe->unpacked_size + 1}));
    // Half of the compressed stream with the right target size: input that ends early must be
    // refused, not returned in part.
    EXPECT_FALSE(unpack_asset(EmbeddedAsset{probe->key, probe->stored, probe->stored_size / 2, probe->unpacked_size}));
}

TEST(ServedAssets, PolicyMetaPlacement) {
    struct Case {
        const char* html;
        const char* expected;
    };
    // "M" marks where the tag is expected. The head tag is found in any case and with attributes,
    // "<header>" does not count as one, and without a head the tag goes to the very front, even in
    // an empty page.
    const Case cases[] = {
        {"<html><head><title>t</title></head>", "<html><head>M<title>t</title></head>"},
        {"<HEAD lang=\"en\">x", "<HEAD lang=\"en\">Mx"},
        {"<header>h</header><head>x", "<header>h</header><head>Mx"},
        {"<p>no head</p>", "M<p>no head</p>"},
        {"", "M"},
    };
    // Quotes, angle brackets and ampersands of the policy are escaped, as a bare quote would end
    // the content attribute early.
    const std::string meta = "<meta http-equiv=\"Content-Security-Policy\" content=\"a &quot;b&quot; &lt;c&gt; &amp;\">";
    for (const Case& c : cases) {
        std::string expected = c.expected;
        // Replaces the first "M", so a new row must not have a capital M before its marker.
        expected.replace(expected.find('M'), 1, meta);
        EXPECT_EQ(with_policy_meta(c.html, "a \"b\" <c> &").toStdString(), expected) << c.html;
    }
}

TEST(ServedAssets, ContentTypeByExtension) {
    EXPECT_EQ(content_type_for("/index.html"), "text/html");
    EXPECT_EQ(content_type_for("/assets/index-T-IGpCie.js"), "text/javascript");
    EXPECT_EQ(content_type_for("/assets/index-GQeLWSU6.css"), "text/css");
    EXPECT_EQ(content_type_for("/icon-128.png"), "image/png");
    EXPECT_EQ(content_type_for("/fonts/a.woff2"), "font/woff2");
    // The extension is taken from the last path segment only; the ".js" of a folder name does not
    // count.
    EXPECT_EQ(content_type_for("/a.js/readme"), "application/octet-stream");
    EXPECT_EQ(content_type_for("/noextension"), "application/octet-stream");
    // Extensions are compared case-sensitively, and an unknown one falls back to the generic
    // binary type.
    EXPECT_EQ(content_type_for("/x.JS"), "application/octet-stream");
}

}  // namespace
