/*
 * Must run before QApplication is constructed, since Qt reads the sandbox variable, attribute and
 * scheme during start-up.
 */
#include "program/webengine_environment.h"

#include <cstdlib>

#include <QCoreApplication>
#include <unistd.h>

#include "assets/app_origin.h"

void prepare_webengine_process() {
    if (geteuid() == 0) setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    register_app_scheme();
}
