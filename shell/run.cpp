/*
 * Takes the process from its first checks to the event loop. The environment and display come
 * before QApplication, then the program object and its page, then the setup hook, and the window
 * is shown only once that hook succeeds. After QApplication exists, both ways out use _Exit, so
 * nothing built here is destroyed.
 */
#include "run.h"

#include <cstdio>
#include <cstdlib>

#include <QApplication>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <unistd.h>

#include "base/build_constants.h"
#include "display_check.h"
#include "embedded_icons.h"
#include "panel_profile.h"
#include "tray_program.h"

// Start-up marks, for the benchmarks (quenby.shell.startup.info=true).
Q_LOGGING_CATEGORY(lcStartup, "quenby.shell.startup", QtWarningMsg)

namespace {
constexpr const char* kIdentifier = "dev.quenbydocs.desktop";

std::atomic<bool> g_panel_held{false};

// A value already in the environment is kept, even an empty one, since getenv returns null only
// for an unset variable.
void prepare_web_engine_environment() {
    // Chromium refuses its sandbox as root; elsewhere it stays on.
    if (::geteuid() == 0 && !std::getenv("QTWEBENGINE_DISABLE_SANDBOX")) setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
}

// Needs the QApplication, as QPixmap does. Data that fails to decode gives an empty icon, not an
// error.
QIcon application_icon() {
    const std::string_view png = app_icon_png();
    QPixmap pixmap;
    pixmap.loadFromData(reinterpret_cast<const uchar*>(png.data()), static_cast<uint>(png.size()), "PNG");
    return QIcon(pixmap);
}
}  // namespace

int run(int argc, char** argv) {
    prepare_web_engine_environment();
    // QApplication aborts the process when it cannot reach a display, so this check comes first
    // and ends with a message and code 1.
    if (std::string reason = display_unavailable_reason(); !reason.empty()) {
        std::fprintf(stderr, "error while running %s: %s\n", kProductName, reason.c_str());
        return 1;
    }

    QApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QApplication::setApplicationName("quenby-dade");
    QApplication::setOrganizationName("quenbydocs");
    QApplication::setApplicationDisplayName(QString::fromUtf8(kProductName));
    QApplication::setWindowIcon(application_icon());
    // Hiding the panel can leave no window open, which by default would end the event loop.
    QApplication::setQuitOnLastWindowClosed(false);

    TrayProgramSettings settings;
    settings.identifier = kIdentifier;
    settings.web_app_url = "https://app.quenbydocs.invalid";
    settings.deep_link_schemes = {"quenbydocs"};
    // QApplication has already removed the options it recognised from argc and argv: "-platform
    // xcb quenbydocs:x" leaves the program name and the link.
    for (int i = 0; i < argc; ++i) settings.arguments.emplace_back(argv[i]);
    settings.program_path = QFileInfo(QCoreApplication::applicationFilePath()).absoluteFilePath().toStdString();

    auto* program = new TrayProgram(settings, g_panel_held, [](const std::string&, const nlohmann::json&) {});
    auto* view = new QWebEngineView();
    auto* page = new QWebEnginePage(make_panel_profile(view), view);
    page->setBackgroundColor(Qt::transparent);
    view->setPage(page);
    program->window().set_content(view);

    Outcome setup = program->setup_app();
    if (!setup.ok) {
        std::fprintf(stderr, "Failed to setup app: error encountered during setup hook: %s\n", setup.text.c_str());
        std::fflush(stderr);
        // _Exit does not flush stdio, hence the explicit flush before it.
        std::_Exit(1);
    }
    qCInfo(lcStartup) << "tray icon shown";
    QObject::connect(view, &QWebEngineView::loadFinished, view, [](bool ok) {
        qCInfo(lcStartup) << (ok ? "page loaded" : "page failed");
    });
    program->window().show();
    program->window().focus();
    int code = app.exec();
    std::fflush(stdout);
    std::fflush(stderr);
    // Detached threads (the worker, sign-in listeners) may still run: end
    // without running destructors under them.
    std::_Exit(code);
}
