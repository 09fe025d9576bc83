#include "program/run.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include <QApplication>
#include <QFileInfo>
#include <QLocalServer>
#include <QLoggingCategory>
#include <QWebEngineView>

#include "assets/embedded_page.h"
#include "base/build_constants.h"
#include "bridge/panel_held.h"
#include "context_thread.h"
#include "desktop/deep_link_service.h"
#include "program/default_log_rules.h"
#include "program/display_check.h"
#include "program/single_instance.h"
#include "program/tray_command_line.h"
#include "program/tray_program.h"
#include "program/webengine_environment.h"
#include "tray/embedded_icons.h"

// Start-up marks, for the benchmarks (quenby.shell.startup.info=true).
Q_LOGGING_CATEGORY(lcStartup, "quenby.shell.startup", QtWarningMsg)

namespace {
QIcon application_icon() {
    const std::string_view png = app_icon_png();
    QPixmap pixmap;
    pixmap.loadFromData(reinterpret_cast<const uchar*>(png.data()), static_cast<uint>(png.size()), "PNG");
    return QIcon(pixmap);
}
}  // namespace

int run(int argc, char** argv) {
    if (std::optional<int> answered = answer_tray_command_line(argc, argv)) return *answered;
    // The framework's five services (opener, folder dialog, notifications, deep
    // links, launch at login) are the program's own page services and desktop
    // classes, made with the TrayProgram below.
    const AppContext context = create_context_or_exit(EMBEDDED_ASSETS);

    prepare_webengine_process();
    if (std::string reason = display_unavailable_reason(); !reason.empty()) {
        std::fprintf(stderr, "error while running %s: %s\n", kProductName, reason.c_str());
        return 1;
    }
    set_default_log_rules();
    QApplication app(argc, argv);
    QApplication::setApplicationName("quenby-dade");
    QApplication::setOrganizationName("quenbydocs");
    QApplication::setApplicationDisplayName(QString::fromStdString(context.product_name));
    QApplication::setApplicationVersion(QString::fromStdString(context.version));
    QApplication::setWindowIcon(application_icon());
    QApplication::setQuitOnLastWindowClosed(false);

    std::vector<std::string> arguments(argv, argv + argc);
    // Before anything else is made: a later launch only hands its links over.
    const auto links = deep_links_from_arguments(arguments, deep_link_schemes(context.plugin_config));
    const InstanceClaim claim =
        claim_instance(instance_socket_path(context.identifier), links.value_or(std::vector<std::string>{}), &app);
    if (!claim.note.empty()) std::fprintf(stderr, "%s: %s\n", kProductName, claim.note.c_str());
    if (claim.role == InstanceClaim::Role::HandedOver) return 0;
    if (claim.role == InstanceClaim::Role::Unreachable) return 1;

    const std::string program_path = QFileInfo(QCoreApplication::applicationFilePath()).absoluteFilePath().toStdString();
    // Lives until the process ends: detached threads may still reach it.
    auto* program = new TrayProgram(context, arguments, program_path, panel_held());

    Outcome setup = program->setup_app();
    if (!setup.ok) {
        std::fprintf(stderr, "Failed to setup app: error encountered during setup hook: %s\n", setup.text.c_str());
        std::fflush(stderr);
        std::_Exit(1);
    }
    if (claim.server)
        serve_later_launches(claim.server,
                             [program](const std::vector<std::string>& links) { program->on_later_launch(links); });
    qCInfo(lcStartup) << "tray icon shown";
    program->open_panel();
    if (program->view().view) {
        QObject::connect(program->view().view, &QWebEngineView::loadFinished, program->view().view,
                         [](bool ok) { qCInfo(lcStartup) << (ok ? "page loaded" : "page failed"); });
    }
    program->register_with_desktop();
    const int code = app.exec();
    // Removes the socket file; one left by a crash is taken over at the next start.
    if (claim.server) claim.server->close();
    std::fflush(stdout);
    std::fflush(stderr);
    // Detached threads (sign-in listeners, a worker past its bounded stop) may
    // still run: end without running destructors under them.
    std::_Exit(code);
}
