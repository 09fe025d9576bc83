// Serving the page (index.html, its script and its style) from the compressed
// table against serving the same bytes kept unpacked in memory, in one run:
// first the handler's own work in process, then whole page loads in a web view.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <QBuffer>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlSchemeHandler>

#include "app_context.h"
#include "assets/app_origin.h"
#include "assets/asset_scheme_handler.h"
#include "assets/embedded_page.h"
#include "assets/served_assets.h"
#include "desktop_app.h"
#include "display_rig.h"
#include "page_driver.h"

namespace {
using Clock = std::chrono::steady_clock;

// The baseline: the finished bytes of every entry, ready in memory.
class UnpackedSchemeHandler : public QWebEngineUrlSchemeHandler {
public:
    explicit UnpackedSchemeHandler(std::map<std::string, ServedAsset> assets) : assets_(std::move(assets)) {}
    void requestStarted(QWebEngineUrlRequestJob* job) override {
        auto it = assets_.find(job->requestUrl().path().toStdString());
        if (it == assets_.end()) {
            job->fail(QWebEngineUrlRequestJob::UrlNotFound);
            return;
        }
        auto* buffer = new QBuffer(job);
        buffer->setData(it->second.bytes);
        buffer->open(QIODevice::ReadOnly);
        job->reply(it->second.content_type, buffer);
    }

private:
    std::map<std::string, ServedAsset> assets_;
};

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The page's three text entries: index.html and the first script and style.
std::vector<std::string> page_keys() {
    std::vector<std::string> keys = {"/index.html"};
    for (const char* ext : {".js", ".css"})
        for (const EmbeddedAsset& a : EMBEDDED_ASSETS)
            if (a.key.ends_with(ext)) {
                keys.emplace_back(a.key);
                break;
            }
    return keys;
}
}  // namespace

int main(int argc, char** argv) {
    run_under_private_session_bus(argc, argv);
    const std::string policy = content_security_policy();
    const std::vector<std::string> keys = page_keys();
    std::map<std::string, ServedAsset> unpacked;
    std::size_t stored = 0, total = 0;
    for (const EmbeddedAsset& a : EMBEDDED_ASSETS) {
        unpacked[std::string(a.key)] = *serve_asset(EMBEDDED_ASSETS, a.key, policy);
        stored += a.stored_size;
        total += a.unpacked_size;
    }
    std::printf("page: %zu entries, %zu bytes stored, %zu unpacked\n", EMBEDDED_ASSETS.count, stored, total);

    // 1. The handler's work per page: unpack + policy, against a copy from memory.
    std::vector<double> from_table, from_memory;
    for (int round = 0; round < 200; ++round) {
        auto t0 = Clock::now();
        std::size_t sink = 0;
        for (const std::string& key : keys) sink += serve_asset(EMBEDDED_ASSETS, key, policy)->bytes.size();
        auto t1 = Clock::now();
        for (const std::string& key : keys) {
            QByteArray copy = unpacked[key].bytes;
            copy.detach();
            sink += copy.size();
        }
        auto t2 = Clock::now();
        if (sink == 0) std::printf("empty\n");
        from_table.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
        from_memory.push_back(std::chrono::duration<double, std::micro>(t2 - t1).count());
    }
    std::printf("handler work per page load: table %.1f us, memory %.1f us (ratio %.1fx)\n", median(from_table),
                median(from_memory), median(from_table) / median(from_memory));

    // 2. Whole loads of the page in a web view, alternating the two handlers.
    desktop_application();
    auto* table_profile = new QWebEngineProfile();
    install_asset_scheme(table_profile, EMBEDDED_ASSETS, policy);
    auto* memory_profile = new QWebEngineProfile();
    memory_profile->installUrlSchemeHandler(APP_SCHEME, new UnpackedSchemeHandler(unpacked));
    QWebEnginePage table_page(table_profile), memory_page(memory_profile);
    std::vector<double> table_loads, memory_loads;
    for (int round = 0; round < 40; ++round) {
        for (auto [page, loads] : {std::pair{&table_page, &table_loads}, std::pair{&memory_page, &memory_loads}}) {
            auto t0 = Clock::now();
            if (!load_and_wait(*page, app_url("/index.html"))) {
                std::fprintf(stderr, "page did not load\n");
                return finish_desktop_tests(1);
            }
            if (round >= 5) loads->push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        }
    }
    std::printf("page load in the web view: table %.2f ms, memory %.2f ms (ratio %.2fx, goal <= 1.5x)\n",
                median(table_loads), median(memory_loads), median(table_loads) / median(memory_loads));
    std::fflush(stdout);
    return finish_desktop_tests(0);
}
