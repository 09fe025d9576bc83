// The baseline of the tray benchmarks: the least a Qt program needs for the
// same job, a tray icon and a web view loading a one-line page from a custom
// scheme. It prints the same start-up marks as the program.

#include <cstdio>

#include <QApplication>
#include <QBuffer>
#include <QSystemTrayIcon>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <QWebEngineView>

#include <unistd.h>

namespace {
class OneLinePage : public QWebEngineUrlSchemeHandler {
public:
    void requestStarted(QWebEngineUrlRequestJob* job) override {
        auto* body = new QBuffer(job);
        body->setData("<!doctype html><p>Hello</p>");
        job->reply("text/html", body);
    }
};

void mark(const char* what) {
    std::fprintf(stderr, "quenby.shell.startup: %s\n", what);
    std::fflush(stderr);
}
}  // namespace

int main(int argc, char** argv) {
    if (::geteuid() == 0) setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
    QWebEngineUrlScheme scheme("mini");
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::LocalScheme);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    QWebEngineUrlScheme::registerScheme(scheme);

    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    OneLinePage handler;
    QWebEngineProfile::defaultProfile()->installUrlSchemeHandler("mini", &handler);

    QPixmap pixmap(22, 22);
    pixmap.fill(Qt::black);
    QSystemTrayIcon tray{QIcon(pixmap)};
    tray.show();
    mark("tray icon shown");

    QWebEngineView view;
    view.resize(720, 820);
    QObject::connect(&view, &QWebEngineView::loadFinished, [](bool ok) { mark(ok ? "page loaded" : "page failed"); });
    view.load(QUrl("mini://app/index.html"));
    view.show();
    return app.exec();
}
