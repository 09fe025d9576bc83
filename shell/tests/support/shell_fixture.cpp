/*
 * Builds the private desktop step by step, each step relying on the ones before: folders and
 * variables, then the session bus, the X server, and last the optional tray host and notification
 * recorder. Each server's address goes into the environment before the next program starts. The
 * first step that fails leaves its reason in failure_ and ends the start without throwing, so a
 * test should look at failure() before using the desktop.
 */
#include "shell_fixture.h"

#include <fstream>
#include <thread>

#include <QDir>
#include <QFile>

#include "git/process_runner.h"

namespace {
using namespace std::chrono_literals;


bool wait_for_file(const std::string& path, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        if (QFile::exists(QString::fromStdString(path))) return true;
        std::this_thread::sleep_for(20ms);
    }
    return false;
}
}  // namespace

ShellFixture::ShellFixture(Options options) {
    // Symbolic links in the temporary path are resolved first, because every other path is built
    // on home_.
    home_ = QDir(root_.path()).canonicalPath().toStdString();
    start(options);
}

// Programs are removed one by one from the back, so the tray host goes before the X server it
// draws on, and the bus goes last. The variables are released only after that.
ShellFixture::~ShellFixture() {
    while (!started_.empty()) started_.pop_back();
    env_.clear();
}

void ShellFixture::start(const Options& options) {
    for (const char* folder : {"config", "data", "etc-xdg", "cache", "runtime"})
        QDir().mkpath(QString::fromStdString(path(folder)));
    // The XDG rules want the runtime folder open to its owner alone, mode 0700.
    QFile::setPermissions(QString::fromStdString(path("runtime")), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                                      QFileDevice::ExeOwner);
    // Each ScopedEnv is kept in env_, so the setting lasts until the destructor clears the list.
    auto set = [this](const char* name, std::optional<std::string> value) {
        env_.push_back(std::make_unique<ScopedEnv>(name, value));
    };
    set("HOME", home_);
    set("XDG_CONFIG_HOME", path("config"));
    set("XDG_DATA_HOME", path("data"));
    set("XDG_CONFIG_DIRS", path("etc-xdg"));
    set("XDG_CACHE_HOME", path("cache"));
    set("XDG_RUNTIME_DIR", path("runtime"));
    set("XDG_CURRENT_DESKTOP", std::nullopt);
    set("LANG", "C.UTF-8");

    // The shell reports the bus address on descriptor 3, then turns into a long sleep.
    // dbus-run-session ends its bus when its command ends, so the sleep is what keeps the bus
    // alive.
    auto bus = std::make_unique<ChildProcess>(ChildProcess::Options{
        {"dbus-run-session", std::string("--config-file=") + QUENBY_SESSION_BUS_CONFIG, "--", "sh", "-c",
         "echo \"$DBUS_SESSION_BUS_ADDRESS\" >&3; exec sleep 86400"},
        path("dbus.log"), {}, true});
    bus_address_ = bus->read_fd3_line(10s);
    // Stored before the address is checked, so the destructor stops the process also when this
    // step failed.
    started_.push_back(std::move(bus));
    if (bus_address_.empty()) {
        failure_ = "dbus-run-session gave no bus address";
        return;
    }
    set("DBUS_SESSION_BUS_ADDRESS", bus_address_);

    // With -displayfd Xvfb picks a free display itself and writes its number to descriptor 3 once
    // it is ready, so parallel runs do not fight over one number.
    auto xvfb = std::make_unique<ChildProcess>(ChildProcess::Options{
        {"Xvfb", "-displayfd", "3", "-screen", "0",
         std::to_string(kScreenWidth) + "x" + std::to_string(options.screen_height) + "x24", "-nolisten", "tcp"},
        path("xvfb.log"), {}, true});
    const std::string number = xvfb->read_fd3_line(20s);
    started_.push_back(std::move(xvfb));
    if (number.empty()) {
        failure_ = "Xvfb gave no display number";
        return;
    }
    // A reported 99 becomes ":99".
    display_ = ":" + number;
    set("DISPLAY", display_);
    set("WAYLAND_DISPLAY", std::nullopt);
    set("QT_QPA_PLATFORM", "xcb");

    if (options.tray_host) {
        std::vector<std::string> trayer = {"trayer",        "--edge",   options.tray_edge, "--align", "right",
                                           "--widthtype",   "request",  "--height", std::to_string(kBarHeight)};
        // Opaque: the tint alone, whatever lies behind the bar.
        if (!options.tray_tint.empty())
            trayer.insert(trayer.end(), {"--transparent", "true", "--alpha", "0", "--tint", options.tray_tint});
        started_.push_back(std::make_unique<ChildProcess>(ChildProcess::Options{trayer, path("trayer.log"), {}, false}));
        // With --sync xdotool blocks until the panel window exists, and timeout bounds that to 10
        // seconds; a run cut short counts as failed.
        if (!run({"timeout", "10", "xdotool", "search", "--sync", "--classname", "panel"})) {
            failure_ = "trayer did not show its panel";
            return;
        }
    }
    if (options.notification_server) {
        notifications_file_ = path("notifications.jsonl");
        started_.push_back(std::make_unique<ChildProcess>(ChildProcess::Options{
            {QUENBY_NOTIFICATION_RECORDER, notifications_file_}, path("recorder.log"), {}, false}));
        // The recorder's sign of being ready is a second file, notifications.jsonl.ready. Waiting
        // for it keeps a test from sending a notification before anybody records it.
        if (!wait_for_file(notifications_file_ + ".ready", 10s)) {
            failure_ = "the notification recorder did not own its name";
            return;
        }
    }
}

// Reads the whole file again on each call, one JSON document per line. With no recorder started
// the path is empty, the file does not open and the list is empty.
std::vector<nlohmann::json> ShellFixture::notifications() const {
    std::vector<nlohmann::json> calls;
    std::ifstream in(notifications_file_);
    std::string line;
    while (std::getline(in, line))
        if (!line.empty()) calls.push_back(nlohmann::json::parse(line));
    return calls;
}

bool ShellFixture::wait_for_notifications(std::size_t n, std::chrono::milliseconds timeout) const {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // The count is checked before the deadline, so n = 0 succeeds at once, whatever the timeout.
    while (notifications().size() < n) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

// argv needs at least the program's name, as front() is taken unchecked. Output of a failed run is
// dropped.
std::optional<std::string> ShellFixture::run(const std::vector<std::string>& argv) const {
    ProcessRequest request;
    request.program = argv.front();
    request.args.assign(argv.begin() + 1, argv.end());
    ProcessResult result = run_process(request);
    if (!result.succeeded()) return std::nullopt;
    return result.out;
}

bool ShellFixture::screenshot(const std::string& png_path) const {
    return run({QUENBY_SCREEN_GRAB, png_path}).has_value();
}
