// The page bridge, the asset scheme and the panel page in a real web view.

#include <future>
#include <thread>

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <gtest/gtest.h>

#include "app/project_ops.h"
#include "app_context.h"
#include "app_state_fixture.h"
#include "assets/app_origin.h"
#include "assets/asset_scheme_handler.h"
#include "bridge/command_thread.h"
#include "bridge/page_events.h"
#include "bridge/rejection_texts.h"
#include "config/json_forms.h"
#include "desktop_app.h"
#include "page_driver.h"
#include "panel/panel_page.h"
#include "panel/panel_view.h"
#include "repo/conflicts.h"
#include "test_page.h"

namespace {

using json = nlohmann::json;

// Notes the name of each event and passes it on to the real handle, so a test can check what ran
// and the page still hears it. Notifications and the launch-at-login setting are silenced to leave
// the desktop alone.
class TestAppHandle : public DesktopAppHandle {
public:
    using DesktopAppHandle::DesktopAppHandle;
    void emit_event(const std::string& event, const json& payload) override {
        emitted.push_back(event);
        DesktopAppHandle::emit_event(event, payload);
    }
    void show_notification(const std::string&, const std::string&) override {}
    void set_launch_at_login(bool) override {}
    // No lock guards this list, so read it only when no other thread can be emitting: after a
    // join, or after the command thread has drained.
    std::vector<std::string> emitted;
};

// One plain page on 127.0.0.1, for a page of another origin.
class OtherOriginServer {
public:
    OtherOriginServer() {
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            // One signal may stand for several waiting connections, so all of them are taken.
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                    // The request is not looked at: any path, even a script's, gets the same page.
                    socket->readAll();
                    const QByteArray body = "<!doctype html><html><body>elsewhere</body></html>";
                    // The allow-origin header lets the panel page, which has a different origin,
                    // read this body through fetch.
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nConnection: close\r\n"
                                  "Access-Control-Allow-Origin: *\r\n"
                                  "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
                    // Closes only after the pending bytes have been written.
                    socket->disconnectFromHost();
                });
                // Sockets from nextPendingConnection belong to the server; without this they would
                // pile up until it is destroyed.
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(server_.serverPort())); }

private:
    QTcpServer server_;
};

// Gives each test a real panel page wired to a bridge, with its own state, command thread and
// event hub. SetUp returns only when the page has loaded and the bridge object exists, so a test
// can call it straight away.
class DesktopBridge : public testing::Test {
protected:
    void SetUp() override {
        desktop_application();
        other_server_ = std::make_unique<OtherOriginServer>();  // needs the application's event loop
        std::optional<AccessAuthority> built = AccessAuthority::build();
        access_ = std::make_unique<AccessAuthority>(std::move(*built));
        profile_ = new QWebEngineProfile();  // off the record: nothing on disk
        // Must come before the panel is created, as the page and its files are loaded through this
        // scheme.
        install_asset_scheme(profile_, TEST_PAGE_ASSETS, content_security_policy());
        auto commands = CommandThread::start();
        ASSERT_TRUE(commands.ok());
        commands_ = std::move(*commands.value);
        // State and command thread are handed over as functions, which look up the current pointer
        // at each call instead of keeping a copy.
        host_ = BridgeHost{access_.get(), &app_,    [this] { return state_.get(); },   nullptr,
                           &services_,    &events_, [this] { return commands_.get(); }};
        WindowConfig window;
        window.label = "status";
        window.page = "index.html";
        panel_ = create_panel_view(profile_, window, host_);
        panel_.view->resize(720, 820);
        panel_.view->show();
        ASSERT_TRUE(wait_until([&] {
            // Two conditions in one text: readyState "complete" followed by the type "object" of
            // the bridge.
            return run_js(page(), "document.readyState + typeof window.__QUENBY__").toString() == "completeobject";
        }));
    }
    void TearDown() override {
        // Stopped first and without a time limit, so that no job is still using the state or the
        // app handle while they are torn down. The pointer is null if SetUp failed early.
        if (commands_) commands_->stop(std::chrono::milliseconds::max());
        // The view and the extra page go before the profile, which must outlive the pages that use
        // it. Deleting a null pointer does nothing, so a test that removed the view itself sets it
        // to null.
        delete panel_.view;
        delete other_page_;
        delete profile_;
    }
    QWebEnginePage& page() { return *panel_.page; }

    // A page of another origin with the same bridge, as far as any page can get it.
    QWebEnginePage& other_origin_page() {
        // Call this at most once in a test: other_page_ holds a single page for TearDown to
        // delete.
        other_page_ = new QWebEnginePage(profile_);
        install_page_bridge(other_page_, "status", host_);
        EXPECT_TRUE(load_and_wait(*other_page_, other_server_->url()));
        // The bridge object is present here too, so a refusal seen on this page comes from a call
        // that was made, not from a missing object.
        EXPECT_TRUE(wait_until([&] { return run_js(*other_page_, "typeof window.__QUENBY__").toString() == "object"; }));
        return *other_page_;
    }

    std::unique_ptr<AccessAuthority> access_;
    PageEvents events_;
    // Built from events_, which must therefore stay declared before it.
    TestAppHandle app_{events_};
    ServiceRegistry services_;
    std::unique_ptr<AppState> state_ = make_app_state(
        {Project{"p1", "Docs", "", "acme/docs", false, "c1"}, Project{"p2", "Ünïcode", "", "acme/u", true, ""}});
    QWebEngineProfile* profile_ = nullptr;
    std::unique_ptr<CommandThread> commands_;
    BridgeHost host_;
    PanelView panel_;
    QWebEnginePage* other_page_ = nullptr;
    std::unique_ptr<OtherOriginServer> other_server_;
};

TEST_F(DesktopBridge, OwnCommandResolvesWithTheEnginesJson) {
    PromiseOutcome listed = await_js(page(), "window.__QUENBY__.invoke('list_projects')");
    ASSERT_TRUE(listed.settled);
    ASSERT_TRUE(listed.resolved) << listed.reason;
    // Values arrive as compact JSON text, so the engine's own result is turned into the same form
    // for comparison.
    EXPECT_EQ(listed.value, to_compact_json(list_projects(*state_)));

    // Command names are matched with their case: this spelling of sync_now is unknown.
    PromiseOutcome unknown = await_js(page(), "window.__QUENBY__.invoke('Sync_Now')");
    EXPECT_FALSE(unknown.resolved);
    EXPECT_EQ(unknown.reason, rejection::command_not_found("Sync_Now"));
}

// Holds the command thread with a job of its own until released, so that the
// commands queued behind it are known to be waiting.
class CommandThreadGate {
public:
    explicit CommandThreadGate(CommandThread& commands) : commands_(commands) {
        // The job holds its own shared future and does not touch the gate object while it waits.
        commands_.post([opened = opened_.get_future().share()] { opened.wait(); });
    }
    // Opens the gate even when an assertion leaves the test early; otherwise TearDown would wait
    // for the blocked job for ever.
    ~CommandThreadGate() { open(); }
    void open() {
        // Setting a promise twice throws, and open may be called by the test and then again by the
        // destructor.
        if (!open_) opened_.set_value();
        open_ = true;
    }
    // True once every job posted before this call has ended.
    bool drained() {
        // Shared with the job, so the promise still exists if the wait gives up before the job
        // runs.
        auto done = std::make_shared<std::promise<void>>();
        std::future<void> ended = done->get_future();
        // Jobs run in the order they were posted, so when this one runs the earlier ones have
        // ended.
        commands_.post([done] { done->set_value(); });
        return wait_until([&] { return ended.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
    }

private:
    CommandThread& commands_;
    std::promise<void> opened_;
    bool open_ = false;
};

TEST_F(DesktopBridge, LongCommandsAnswerLaterInTheirOrderWhileQuickOnesAnswerAtOnce) {
    CommandThreadGate gate(*commands_);
    // Each answer is pushed as it arrives, with its command's name, so the array records the order
    // of the answers and not only their content.
    run_js(page(), "window.__answers = [];"
                   "for (const [name, args] of [['sync_indicators', {}], ['project_conflicts', {id: 'nope'}],"
                   "                            ['project_history', {id: 'p1'}], ['sync_now', {}]])"
                   "  window.__QUENBY__.invoke(name, args).then("
                   "    (value) => window.__answers.push(name + ' ' + JSON.stringify(value)),"
                   "    (reason) => window.__answers.push(name + ' rejected: ' + reason));");
    // Answered while the command thread is blocked, which shows that the quick commands do not
    // wait for it.
    PromiseOutcome preferences = await_js(page(), "window.__QUENBY__.invoke('get_preferences')");
    ASSERT_TRUE(preferences.resolved) << preferences.reason;
    EXPECT_EQ(preferences.value, to_compact_json(get_preferences(*state_)));
    EXPECT_TRUE(await_js(page(), "window.__QUENBY__.invoke('list_projects')").resolved);
    EXPECT_EQ(run_js(page(), "window.__answers.length").toInt(), 0) << "the long ones wait behind the gate";

    gate.open();
    auto answers = [&] { return run_js(page(), "JSON.stringify(window.__answers)").toString().toStdString(); };
    ASSERT_TRUE(wait_until([&] { return run_js(page(), "window.__answers.length").toInt() == 4; })) << answers();
    // The expected rejection is taken from the engine itself, so the test follows its wording
    // instead of repeating it.
    const Result<std::vector<ConflictFile>> conflicts = project_conflicts(*state_, "nope");
    ASSERT_FALSE(conflicts.ok());
    // The order is that of the invocations, and the failed command in second place does not stop
    // the two behind it.
    EXPECT_EQ(json::parse(answers()), (json{"sync_indicators []", "project_conflicts rejected: " + conflicts.error,
                                            "project_history []", "sync_now []"}));
}

TEST_F(DesktopBridge, AnAnswerForAPageThatWentIsDropped) {
    CommandThreadGate gate(*commands_);
    run_js(page(), "window.__QUENBY__.invoke('sync_now');");
    // The call reaches the bridge before the page goes.
    ASSERT_TRUE(await_js(page(), "window.__QUENBY__.invoke('project_statuses')").resolved);
    // At this point sync_now is still queued behind the gate, so its answer will have no page to
    // go to.
    delete panel_.view;
    // Keeps TearDown from deleting the view a second time.
    panel_.view = nullptr;
    gate.open();
    // The extra job is queued behind sync_now, so afterwards that command has finished and the
    // event list can be read.
    ASSERT_TRUE(gate.drained());
    QCoreApplication::processEvents();  // the answer's delivery, which finds no bridge
    EXPECT_EQ(app_.emitted, (std::vector<std::string>{"status"})) << "sync_now ran to its end";
}

TEST_F(DesktopBridge, WrongTypedArgumentsAreRefusedNotCoerced) {
    // The text 'true' must not pass for the boolean it resembles.
    PromiseOutcome team = await_js(
        page(), "window.__QUENBY__.invoke('install_project', {id: 'c9', name: 'n', githubRepo: 'a/b', team: 'true'})");
    EXPECT_FALSE(team.resolved);
    EXPECT_EQ(team.reason, rejection::invalid_type("install_project", "team", json("true"), "a boolean"));
    // Still the two projects of the fixture, so the refusal came before anything was installed.
    EXPECT_EQ(list_projects(*state_).size(), 2u);

    // The number 5 is not turned into the text "5".
    PromiseOutcome id = await_js(page(), "window.__QUENBY__.invoke('unlink_folder', {id: 5})");
    EXPECT_EQ(id.reason, rejection::invalid_type("unlink_folder", "id", json(5), "a string"));
    // An array holding one string is not unwrapped, and the error names a service call as
    // service.method.
    PromiseOutcome event = await_js(page(), "window.__QUENBY__.call('event', 'listen', {event: ['status']})");
    EXPECT_EQ(event.reason, rejection::invalid_type("event.listen", "event", json::array({"status"}), "a string"));
}

TEST_F(DesktopBridge, EventsFromAnyThreadReachTheListeners) {
    run_js(page(), "window.__got = [];");
    // Promise.all keeps the order of its inputs, so offs[0] removes the "status" listener
    // whichever registration finishes first.
    PromiseOutcome listening = await_js(
        page(), "Promise.all([window.__QUENBY__.listen('status', e => window.__got.push(e)),"
                "             window.__QUENBY__.listen('triggers_fired', e => window.__got.push(e))])"
                ".then(offs => { window.__offs = offs; return offs.length; })");
    // Both listeners must be registered before the worker emits, or an ordinary event could find
    // nobody listening.
    ASSERT_TRUE(listening.resolved) << listening.reason;

    std::thread worker([&] {
        app_.emit_event("status", "synced");
        app_.emit_event("triggers_fired", json{{"localProjectId", "p1"}, {"fired", json::array({"t"})}});
    });
    worker.join();
    auto got = [&] { return run_js(page(), "JSON.stringify(window.__got.map(e => [e.event, e.payload]))").toString(); };
    // The count of opening brackets tells how much has arrived: 1 for the empty list, 2 after the
    // first event and 4 after the second, whose payload has an array of its own.
    ASSERT_TRUE(wait_until([&] { return got().count("[") >= 3; })) << got().toStdString();
    // The keys come out in sorted order, so "fired" precedes "localProjectId" although it was
    // added second.
    EXPECT_EQ(got().toStdString(), R"([["status","synced"],["triggers_fired",{"fired":["t"],"localProjectId":"p1"}]])");

    // After unlisten the page hears nothing more of "status"; events keep their order.
    ASSERT_TRUE(await_js(page(), "window.__offs[0]()").resolved);
    app_.emit_event("status", "fetched");
    app_.emit_event("triggers_fired", 1);
    // Two events were there before. Since order is kept, a "status" that still got through would
    // take index 2 ahead of "triggers_fired", and the check below would fail.
    ASSERT_TRUE(wait_until([&] { return run_js(page(), "window.__got.length").toInt() == 3; }));
    EXPECT_EQ(run_js(page(), "window.__got[2].event").toString(), "triggers_fired");
}

// A later launch's link can come before the page listens for it: it waits for
// the first listener, and reaches it once.
TEST_F(DesktopBridge, AHeldEventWaitsForTheFirstListener) {
    events_.emit_held_event("deep-link://new-url", json::array({"quenbydocs://a"}));
    run_js(page(), "window.__got = [];");  // turns the event loop: the event finds no listener
    // The same script is used for both registrations, so the second listener pushes into the same
    // array and a repeated delivery would show up there.
    const char* listen = "window.__QUENBY__.listen('deep-link://new-url', e => window.__got.push(e.payload)).then(() => 1)";
    ASSERT_TRUE(await_js(page(), listen).resolved);
    auto got = [&] { return run_js(page(), "JSON.stringify(window.__got)").toString().toStdString(); };
    ASSERT_TRUE(wait_until([&] { return got() != "[]"; }));
    EXPECT_EQ(got(), R"([["quenbydocs://a"]])");

    events_.emit_held_event("deep-link://new-url", json::array({"quenbydocs://b"}));
    // With only the first link the text is exactly 20 characters long, so anything longer means
    // the second has arrived.
    ASSERT_TRUE(wait_until([&] { return got().size() > 20; }));
    ASSERT_TRUE(await_js(page(), listen).resolved);  // a second listener gets nothing held
    // One more round trip to the page gives a wrongly repeated event a chance to arrive before the
    // check.
    run_js(page(), "1");
    EXPECT_EQ(got(), R"([["quenbydocs://a"],["quenbydocs://b"]])");
}

TEST_F(DesktopBridge, PolicyRefusesInlineAndForeignScriptsButNotHttpsImages) {
    // The page's own script file must have run and its inline one must not, before the test adds
    // anything.
    EXPECT_TRUE(run_js(page(), "window.__ownScriptRan === true").toBool());
    EXPECT_TRUE(run_js(page(), "window.__inlineRan === undefined").toBool());
    const QString local = other_server_->url().toString();
    // Adds one script from another origin and three images. Of the images, only the plain http one
    // is expected to be refused; the https and data ones must cause no violation.
    run_js(page(), "{ const s = document.createElement('script'); s.src = '" + local + "evil.js';"
                   "  document.head.appendChild(s); }"
                   "for (const src of ['https://example.invalid/pixel.png', 'data:image/gif;base64,R0lGODlhAQABAAAAACw=',"
                   "                   'http://example.invalid/pixel.png']) {"
                   "  const i = document.createElement('img'); i.src = src; document.body.appendChild(i); }");
    // Requests: loopback on any port is allowed, an https host outside the list is not.
    await_js(page(), "new Promise(r => { const x = new XMLHttpRequest(); x.open('GET', '" + local + "');"
                     "  x.onloadend = r; x.send(); })");
    // A refused request may throw from send or just end with an error; both settle the promise, so
    // the test does not hang.
    await_js(page(), "new Promise(r => { const x = new XMLHttpRequest(); x.open('GET', 'https://api.github.com/');"
                     "  x.onloadend = r; try { x.send(); } catch (e) { r(); } })");
    auto violations = [&] { return run_js(page(), "JSON.stringify(window.__violations)").toString().toStdString(); };
    // Four are expected: the inline script, the foreign script, the http image and the https
    // request. An extra one reported by then makes the exact comparison below fail.
    ASSERT_TRUE(wait_until([&] { return run_js(page(), "window.__violations.length").toInt() >= 4; })) << violations();
    std::vector<std::string> refused;
    for (const json& v : json::parse(violations()))
        refused.push_back(v["directive"].get<std::string>() + " " + v["blocked"].get<std::string>());
    EXPECT_EQ(refused, (std::vector<std::string>{"script-src-elem inline",
                                                 "script-src-elem " + local.toStdString() + "evil.js",
                                                 "img-src http://example.invalid/pixel.png",
                                                 "connect-src https://api.github.com/"}));
}

TEST_F(DesktopBridge, RequestsThePolicyAllowsGetTheirAnswer) {
    // The panel's scheme is local; its page still talks to its cloud backend.
    const QString local = other_server_->url().toString();
    // Reading the text needs both the page's policy to allow the connection and the server's
    // allow-origin header.
    PromiseOutcome answer = await_js(page(), "fetch('" + local + "').then(r => r.text())");
    EXPECT_TRUE(answer.resolved) << answer.reason;
    EXPECT_NE(answer.value.find("elsewhere"), std::string::npos) << answer.value;
}

TEST_F(DesktopBridge, PagesOfOtherOriginsAreRefused) {
    QWebEnginePage& other = other_origin_page();
    PromiseOutcome sync = await_js(other, "window.__QUENBY__.invoke('sync_now')");
    EXPECT_FALSE(sync.resolved);
    EXPECT_EQ(sync.reason, not_allowed_text("sync_now"));
    PromiseOutcome listen = await_js(other, "window.__QUENBY__.listen('status', () => {})");
    EXPECT_EQ(listen.reason, not_allowed_text("event.listen"));
    // The general call entry is refused with the same text as the listen helper, so going around
    // the helper gains nothing.
    PromiseOutcome call = await_js(other, "window.__QUENBY__.call('event', 'listen', {event: 'status'})");
    EXPECT_EQ(call.reason, not_allowed_text("event.listen"));
    // A sync_now that had run would have left a "status" event here, so the refusal is shown to
    // come before the command and not just in its answer.
    EXPECT_TRUE(app_.emitted.empty()) << "sync_now ran";

    // The same calls from the panel are allowed.
    PromiseOutcome own = await_js(page(), "window.__QUENBY__.listen('status', () => {}).then(off => typeof off)");
    // The value is JSON text, hence the quotes inside the string.
    EXPECT_EQ(own.value, "\"function\"");
}

TEST_F(DesktopBridge, NavigationOffTheOriginIsRefused) {
    // Created before the navigation starts, since a spy records only signals sent after it exists.
    QSignalSpy refused(panel_.page, &PanelPage::navigationRefused);
    run_js(page(), "location.href = 'https://example.invalid/';");
    ASSERT_TRUE(wait_until([&] { return refused.count() > 0; }));
    EXPECT_EQ(refused.takeFirst().at(0).toUrl(), QUrl("https://example.invalid/"));
    // The refused navigation leaves the panel where it was, and the bridge call further down shows
    // that the page still works.
    EXPECT_EQ(page().url(), app_url("/index.html"));
    EXPECT_TRUE(run_js(page(), "window.open('https://example.invalid/') === null").toBool());
    EXPECT_TRUE(await_js(page(), "window.__QUENBY__.invoke('project_statuses')").resolved);
    EXPECT_EQ(page().url(), app_url("/index.html"));
}

TEST_F(DesktopBridge, ServicesPassTheTableAndTheOpenerScope) {
    std::vector<std::string> opened;
    // Stands in for the real opener and records each URL that reaches it, so nothing is opened on
    // the machine.
    services_.add("opener", "open_url", [&](const json& args, const CallingContext&) {
        opened.push_back(args["url"].get<std::string>());
        return CommandAnswer::resolved("null");
    });
    EXPECT_TRUE(await_js(page(), "window.__QUENBY__.call('opener', 'open_url', {url: 'https://example.com/x'})").resolved);
    // The command itself is allowed, as the call above shows; here it is the URL that falls
    // outside the scope, and the error names it.
    EXPECT_EQ(await_js(page(), "window.__QUENBY__.call('opener', 'open_url', {url: 'file:///etc/passwd'})").reason,
              opener_scope_refusal_text("file:///etc/passwd"));
    EXPECT_EQ(await_js(page(), "window.__QUENBY__.call('opener', 'open_path', {path: '/etc'})").reason,
              not_allowed_text("opener.open_path"));
    EXPECT_EQ(await_js(page(), "window.__QUENBY__.call('window', 'set_size', {})").reason,
              not_allowed_text("window.set_size"));
    // Unlike set_size, this call passes the table, but no such service is registered, so it fails
    // with a different reason.
    EXPECT_EQ(await_js(page(), "window.__QUENBY__.call('window', 'inner_size')").reason,
              rejection::service_unavailable("window.inner_size"));
    // Only the https URL reached the service; the file URL was stopped before it.
    EXPECT_EQ(opened, (std::vector<std::string>{"https://example.com/x"}));
}

TEST_F(DesktopBridge, UnknownKeysAreNotFound) {
    // Resolves to the HTTP status, or to 'failed' when the load errors. As JSON text the number is
    // bare and the word is quoted.
    auto fetch_status = [&](const QString& path) {
        return await_js(page(), "new Promise(r => { const x = new XMLHttpRequest(); x.open('GET', '" + path +
                                    "'); x.onload = () => r(x.status); x.onerror = () => r('failed'); x.send(); })");
    };
    // An existing file comes first, to show that the helper reports a success and that the
    // failures below are real.
    EXPECT_EQ(fetch_status("/assets/probe.css").value, "200");
    // A missing key reaches the page as a load error, not as a 404 status. The climbing path and
    // the file URL below must end the same way.
    EXPECT_EQ(fetch_status("/assets/missing.js").value, "\"failed\"");
    EXPECT_EQ(fetch_status("/../../etc/passwd").value, "\"failed\"");
    EXPECT_EQ(fetch_status("file:///etc/hostname").value, "\"failed\"");
}

}  // namespace
