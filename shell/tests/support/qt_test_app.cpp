/*
 * Builds the application object on the first call and returns the same one on later calls.
 */
#include "qt_test_app.h"

#include <cstdlib>

#include <QApplication>

QApplication& qt_test_app() {
    // QApplication keeps referring to argc and argv, so they must live as long as it does.
    static int argc = 1;
    static char name[] = "shell_tests";
    static char* argv[] = {name, nullptr};
    if (!std::getenv("DISPLAY")) setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}
