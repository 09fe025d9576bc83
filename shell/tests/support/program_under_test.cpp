/*
 * Starts the program, directly or through xdg-open, and drives it from outside as a user would.
 * Its windows are looked up afresh by process id on each query, then told apart by size (the icon)
 * and by window role (the panel). wait_for_tray_icon has to succeed before any click, because it
 * stores the position that the clicks aim at. Page expressions take another way, through a Node
 * script that is given the debugging port chosen at launch.
 */
#include "program_under_test.h"

#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "text_file.h"

#include <QDir>
#include <QFileInfo>

namespace {
using namespace std::chrono_literals;

// Lines without an equals sign and keys other than these four are skipped, so extra output does no
// harm.
std::optional<XWindow> parse_geometry(const std::string& id, const std::string& text) {
    // "X=..\nY=..\nWIDTH=..\nHEIGHT=..\n" from getwindowgeometry --shell
    XWindow w;
    w.id = id;
    std::istringstream lines(text);
    std::string line;
    int seen = 0;
    while (std::getline(lines, line)) {
        auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        std::string key = line.substr(0, eq);
        // Reads the number just after the sign: for "WIDTH=24" eq is 5 and atoi starts at index 6,
        // giving 24.
        int value = std::atoi(line.c_str() + eq + 1);
        if (key == "X") w.x = value, ++seen;
        if (key == "Y") w.y = value, ++seen;
        if (key == "WIDTH") w.width = value, ++seen;
        if (key == "HEIGHT") w.height = value, ++seen;
    }
    // A partial answer is dropped whole; a window left with zero width and height would pass for
    // an icon.
    if (seen != 4) return std::nullopt;
    return w;
}

// A port nobody listens on now (port 0 is not accepted by the web engine).
int free_local_port() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // The port stays 0 here, which makes the kernel pick a free one at bind; getsockname then
    // reads back which.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    // The port comes back in network byte order.
    return ntohs(address.sin_port);
}

// Both sides count: 64 by 64 is still an icon, 64 by 65 is not.
bool is_icon(const XWindow& w) { return w.width <= 64 && w.height <= 64; }
}  // namespace

ProgramUnderTest::ProgramUnderTest(const ShellFixture& desktop, std::vector<std::string> arguments,
                                   std::vector<std::pair<std::string, std::string>> extra_env, bool page_probe)
    : ProgramUnderTest(desktop, [&] {
          // The private constructor takes a full command line, so the program's path goes in
          // front: {"--version"} becomes two entries.
          std::vector<std::string> argv = {QUENBY_PROGRAM};
          argv.insert(argv.end(), arguments.begin(), arguments.end());
          return argv;
      }(), std::move(extra_env), page_probe, false) {}

std::unique_ptr<ProgramUnderTest> ProgramUnderTest::opened_for_link(
    const ShellFixture& desktop, const std::string& url, std::vector<std::pair<std::string, std::string>> extra_env) {
    // The constructor used here is private, which std::make_unique could not call.
    return std::unique_ptr<ProgramUnderTest>(
        new ProgramUnderTest(desktop, {"xdg-open", url}, std::move(extra_env), false, true));
}

ProgramUnderTest::ProgramUnderTest(const ShellFixture& desktop, std::vector<std::string> argv,
                                   std::vector<std::pair<std::string, std::string>> extra_env, bool page_probe,
                                   bool through_opener)
    : desktop_(desktop), through_opener_(through_opener) {
    if (page_probe) {
        // A port other than 0 is also what tells eval_in_page that the probe was asked for.
        debugging_port_ = free_local_port();
        extra_env.emplace_back("QTWEBENGINE_REMOTE_DEBUGGING", "127.0.0.1:" + std::to_string(debugging_port_));
    }
    // Counted over the whole test process, so two programs on one desktop write to program-1.log
    // and program-2.log, not to the same file.
    static int launches = 0;
    log_file_ = desktop.path("program-" + std::to_string(++launches) + ".log");
    extra_env.emplace_back("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
    // The environment is handed over here, so every variable has to be in extra_env by now.
    process_ = std::make_unique<ChildProcess>(ChildProcess::Options{argv, log_file_, extra_env, false});
}

pid_t ProgramUnderTest::program_pid() const {
    if (!through_opener_) return process_->pid();
    // The opener's descendant that runs the program.
    std::vector<pid_t> tree = {process_->pid()};
    // Walks the process tree breadth first. The vector grows inside the loop, so it is read by
    // index: push_back may move the elements and would invalidate iterators.
    for (std::size_t i = 0; i < tree.size(); ++i) {
        const std::string base = "/proc/" + std::to_string(tree[i]);
        // Entry 0 is the opener itself and is not a candidate. Executables are compared by
        // canonical path, so a symbolic link to the program still matches.
        if (i > 0 && QFileInfo(QString::fromStdString(base + "/exe")).canonicalFilePath() ==
                         QFileInfo(QUENBY_PROGRAM).canonicalFilePath())
            return tree[i];
        // The kernel lists children under the thread that created them, so every thread of the
        // process is read.
        QDir tasks(QString::fromStdString(base + "/task"));
        for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            std::istringstream children(read_text_file(base + "/task/" + task.toStdString() + "/children"));
            pid_t child;
            while (children >> child) tree.push_back(child);
        }
    }
    // No descendant runs the program, either not yet or no longer.
    return -1;
}

std::string ProgramUnderTest::log() const { return read_text_file(log_file_); }

std::vector<XWindow> ProgramUnderTest::windows(bool only_visible) const {
    std::vector<std::string> search = {"xdotool", "search"};
    if (only_visible) search.push_back("--onlyvisible");
    // By process, so a second instance's windows are told apart.
    search.insert(search.end(), {"--pid", std::to_string(program_pid()), "--classname", "quenby-dade"});
    std::vector<XWindow> found;
    // A search that fails gives an empty list, so the callers that poll just try again.
    auto ids = desktop_.run(search);
    if (!ids) return found;
    std::istringstream lines(*ids);
    std::string id;
    while (std::getline(lines, id)) {
        if (id.empty()) continue;
        // A window can vanish between the search and this query; it is then left out, and the
        // others are still reported.
        if (auto text = desktop_.run({"xdotool", "getwindowgeometry", "--shell", id}))
            if (auto w = parse_geometry(id, *text)) found.push_back(*w);
    }
    return found;
}

std::optional<XWindow> ProgramUnderTest::wait_for_tray_icon(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        // A small window whose x is 0 or less is not taken for the icon, and polling goes on. The
        // match is stored in icon_, with the position it had at that moment.
        for (const XWindow& w : windows(true))
            if (is_icon(w) && w.x > 0) return icon_ = w;
        std::this_thread::sleep_for(100ms);
    }
    return std::nullopt;
}

bool ProgramUnderTest::is_panel(const XWindow& window) const {
    // Once the panel is known its id decides alone, which saves running xprop for each window on
    // each poll. The cache is mutable because the const queries fill it.
    if (!panel_id_.empty()) return window.id == panel_id_;
    if (is_icon(window)) return false;
    const auto role = desktop_.run({"xprop", "-id", window.id, "WM_WINDOW_ROLE"});
    // xprop prints the role in quotes; matching the closing quote too keeps out longer roles that
    // merely begin with the same word.
    if (!role || role->find("= \"status\"") == std::string::npos) return false;
    panel_id_ = window.id;
    return true;
}

std::optional<XWindow> ProgramUnderTest::visible_panel() const {
    for (const XWindow& w : windows(true))
        if (is_panel(w)) return w;
    return std::nullopt;
}

bool ProgramUnderTest::wait_for_panel(bool visible, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        // One comparison serves both directions. Waiting for a hidden panel succeeds at the first
        // look that finds none, also when it has never been shown.
        if (visible_panel().has_value() == visible) return true;
        std::this_thread::sleep_for(50ms);
    }
    return false;
}

void ProgramUnderTest::on_icon(const std::string& action, int button) {
    // Without a stored icon nothing is sent and nothing is reported, so wait for the icon first.
    if (!icon_) return;
    // Moving and pressing go in one xdotool run, so the pointer is in place when the button acts.
    // An icon at x 1250 and 24 wide is hit at 1262.
    desktop_.run({"xdotool", "mousemove", std::to_string(icon_->x + icon_->width / 2),
                  std::to_string(icon_->y + icon_->height / 2), action, std::to_string(button)});
}

void ProgramUnderTest::click_icon(int button) { on_icon("click", button); }
void ProgramUnderTest::press_icon(int button) { on_icon("mousedown", button); }
void ProgramUnderTest::release_icon(int button) { on_icon("mouseup", button); }

void ProgramUnderTest::choose_menu_item(int index) {
    click_icon(3);
    // Keys sent before the menu is mapped go to no menu: wait for its window
    // (ours, neither the icon nor the panel), however loaded the machine is.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::optional<XWindow> menu;
    // The first window that is neither icon nor panel counts as the menu, and its geometry is kept
    // for placing the pointer.
    auto menu_shown = [&] {
        for (const XWindow& w : windows(true))
            if (!is_icon(w) && !is_panel(w)) {
                menu = w;
                return true;
            }
        return false;
    };
    while (!menu_shown() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(50ms);
    // A menu wide enough to open under the pointer would take its hover for
    // a choice of its own: the pointer goes below the menu, off every item.
    if (menu)
        desktop_.run({"xdotool", "mousemove", std::to_string(menu->x + menu->width / 2),
                      std::to_string(menu->y + menu->height + 8)});
    std::this_thread::sleep_for(200ms);
    // The first Down selects the first enabled item ("Show Status", index 1).
    std::vector<std::string> keys = {"xdotool", "key", "--delay", "80"};
    // Index 2 sends Down, Down, Return; index 0 sends Return alone.
    for (int i = 1; i <= index; ++i) keys.push_back("Down");
    keys.push_back("Return");
    desktop_.run(keys);
}

std::optional<std::string> ProgramUnderTest::eval_in_page(const std::string& expression) const {
    // Port 0 means the program was started without the page probe.
    if (!debugging_port_) return std::nullopt;
    return desktop_.run({"node", QUENBY_PAGE_PROBE, QUENBY_UI_DIR, std::to_string(debugging_port_), expression});
}
