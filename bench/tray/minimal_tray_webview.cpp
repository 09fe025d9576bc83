// The baseline of the tray benchmarks: the least a Qt program needs for the
// same job, a tray icon and a web view showing a small page given with
// setHtml. It prints the same start-up marks as the program.

#include <cstdio>

#include <QApplication>
#include <QSystemTrayIcon>
#include <QWebEngineView>

#include <unistd.h>

namespace {
void mark(const char* what) {
    std::fprintf(stderr, "quenby.shell.startup: %s\n", what);
    std::fflush(stderr);
}
}  // namespace

int main(int argc, char** argv) {
    if (::geteuid() == 0) setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);

    QPixmap pixmap(22, 22);
    pixmap.fill(Qt::black);
    QSystemTrayIcon tray{QIcon(pixmap)};
    tray.show();
    mark("tray icon shown");

    QWebEngineView view;
    view.resize(720, 820);
    QObject::connect(&view, &QWebEngineView::loadFinished, [](bool ok) { mark(ok ? "page loaded" : "page failed"); });
    view.setHtml("<!doctype html><title>Hello</title><p>Hello</p>");
    view.show();
    return app.exec();
}
