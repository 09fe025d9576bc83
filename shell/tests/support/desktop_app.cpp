/*
 * Creates the one QApplication of the test process on first request, after starting an X server
 * for it and pointing the environment there. finish_desktop_tests later uses the presence of that
 * server to tell whether any of this took place.
 */
#include "desktop_app.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <unistd.h>

#include "display_rig.h"
#include "program/webengine_environment.h"

namespace {
// Shared by both functions below; it stays empty until a test asks for the application.
std::unique_ptr<XvfbServer>& xvfb() {
    static std::unique_ptr<XvfbServer> server;
    return server;
}
}  // namespace

QApplication& desktop_application() {
    static QApplication* app = [] {
        xvfb() = std::make_unique<XvfbServer>();
        if (!xvfb()->started()) {
            std::fprintf(stderr, "display rig: %s\n", xvfb()->error().c_str());
            std::abort();
        }
        // The environment has to be complete before QApplication is constructed, as Qt picks its
        // platform and display there.
        setenv("DISPLAY", xvfb()->display().c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu", 1);
        // The last argument 0 keeps a value the caller has set; the settings above replace it.
        setenv("QT_LOGGING_RULES", "qt.webenginecontext.info=false", 0);
        prepare_webengine_process();
        // QApplication keeps references to argc and argv, so these must live as long as it does.
        static int argc = 1;
        static char name[] = "shell_tests";
        static char* argv[] = {name, nullptr};
        return new QApplication(argc, argv);
    }();
    return *app;
}

int finish_desktop_tests(int code) {
    if (!xvfb()) return code;
    // _exit neither flushes stdio nor runs destructors, so both the flush and the stop of the
    // server are done by hand first.
    std::fflush(stdout);
    std::fflush(stderr);
    xvfb().reset();
    _exit(code);
}
