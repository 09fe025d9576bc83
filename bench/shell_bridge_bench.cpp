// A page's round trip through the bridge (invoke("list_projects") and back)
// against a bare QWebChannel echo object in the same page: median and p90
// over 1,000 calls each, timed in the page, in one run.
#include <cstdio>
#include <memory>

#include <QJsonArray>
#include <QJsonDocument>
#include <QWebChannel>
#include <QWebEngineProfile>

#include "access_authority.h"
#include "app_context.h"
#include "app_state_fixture.h"
#include "assets/app_origin.h"
#include "assets/asset_scheme_handler.h"
#include "bridge/page_events.h"
#include "desktop_app.h"
#include "display_rig.h"
#include "page_driver.h"
#include "panel/panel_page.h"
#include "panel/panel_view.h"
#include "test_page.h"

namespace {
// Compares two calls that a page makes over the same web channel transport: the application's own
// bridge command and a plain object that returns its argument. main builds the state, the bridge
// host and the page, registers the echo object and loads the page, then runs one script that does
// all the timing in JavaScript. The script's result comes back as JSON text, from which main
// prints medians, 90th percentiles and their ratios.
class EchoObject : public QObject {
    Q_OBJECT
public:
    // Q_INVOKABLE makes the method callable from the page; the channel hands the returned text to
    // the callback given as the last JavaScript argument, which resolves the script's promise.
    Q_INVOKABLE QString echo(const QString& text) { return text; }
};

class BenchAppHandle : public DesktopAppHandle {
public:
    using DesktopAppHandle::DesktopAppHandle;
    void show_notification(const std::string&, const std::string&) override {}
    void set_launch_at_login(bool) override {}
};

// Sequential calls, each timed; returns [median, p90] in milliseconds. The
// bare echo runs last: its own QWebChannel client takes over the transport.
constexpr const char* kMeasure = R"JS(
(async () => {
  const calls = 1000, warm = 100;
  function stats(times) {
    times.sort((a, b) => a - b);
    return [times[Math.floor(times.length * 0.5)], times[Math.floor(times.length * 0.9)]];
  }
  async function timed(call) {
    for (let i = 0; i < warm; i++) await call();
    const times = [];
    for (let i = 0; i < calls; i++) {
      const t = performance.now();
      await call();
      times.push(performance.now() - t);
    }
    return stats(times);
  }
  const bridge = await timed(() => window.__QUENBY__.invoke("list_projects"));
  const echo = await new Promise((resolve) => {
    new QWebChannel(qt.webChannelTransport, (channel) => resolve(channel.objects.echo));
  });
  const bare = await timed(() => new Promise((resolve) => echo.echo("{}", resolve)));
  return [bridge, bare];
})()
)JS";
}  // namespace

int main(int argc, char** argv) {
    run_under_private_session_bus(argc, argv);
    desktop_application();
    std::optional<AccessAuthority> access = AccessAuthority::build();
    auto* profile = new QWebEngineProfile();
    // The scheme goes onto the profile before a page is created from it, because the page is
    // loaded from these assets.
    install_asset_scheme(profile, TEST_PAGE_ASSETS, content_security_policy());
    PageEvents events;
    BenchAppHandle app(events);
    std::vector<Project> projects;
    // The bare echo carries only the text {}, so the ratio also includes producing and carrying
    // the answer about these projects.
    for (int i = 0; i < 5; ++i)
        projects.push_back(Project{"p" + std::to_string(i), "Docs " + std::to_string(i), "/home/u/docs" + std::to_string(i),
                                   "acme/docs" + std::to_string(i), false, "cloud" + std::to_string(i)});
    // The host below reaches this state through a lambda that captures the variable by reference,
    // so it has to live as long as the page can make calls.
    std::unique_ptr<AppState> state = make_app_state(projects);
    ServiceRegistry services;
    // list_projects is answered on the event loop: no command thread is needed.
    BridgeHost host{&*access, &app, [&] { return state.get(); }, nullptr, &services, &events, {}};

    PanelPage* page = create_panel_page(profile, "status", host);
    EchoObject echo;
    // A channel client receives the list of objects when it connects, and the script takes
    // channel.objects.echo from that list, so the registration must come before the script runs.
    page->webChannel()->registerObject(QStringLiteral("echo"), &echo);
    if (!load_and_wait(*page, app_url("/index.html"))) {
        std::fprintf(stderr, "page did not load\n");
        return finish_desktop_tests(1);
    }
    PromiseOutcome measured = await_js(*page, kMeasure);
    if (!measured.resolved) {
        std::fprintf(stderr, "measurement failed: %s\n", measured.reason.c_str());
        return finish_desktop_tests(1);
    }
    // The text has the form [[median, p90], [median, p90]], the bridge first. With 1000 sorted
    // times these are the entries at index 500 and 900.
    const QJsonArray figures = QJsonDocument::fromJson(QByteArray::fromStdString(measured.value)).array();
    const double bridge_median = figures[0][0].toDouble(), bridge_p90 = figures[0][1].toDouble();
    const double bare_median = figures[1][0].toDouble(), bare_p90 = figures[1][1].toDouble();
    std::printf("bridge invoke(list_projects), 5 projects: median %.3f ms, p90 %.3f ms\n", bridge_median, bridge_p90);
    std::printf("bare QWebChannel echo:                   median %.3f ms, p90 %.3f ms\n", bare_median, bare_p90);
    // A bridge median of 0.52 ms against 0.40 ms prints 1.30x, just within the goal. The goal is
    // only printed: a larger ratio does not change the exit code.
    std::printf("ratio: median %.2fx, p90 %.2fx (goal: median <= 1.3x)\n", bridge_median / bare_median,
                bridge_p90 / bare_p90);
    std::fflush(stdout);
    return finish_desktop_tests(0);
}

#include "shell_bridge_bench.moc"
