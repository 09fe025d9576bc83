/*
 * Work arriving off the GUI thread is posted without waiting, so the caller continues before it
 * has run.
 */
#include "bridge/gui_thread.h"

#include <QCoreApplication>
#include <QThread>

void run_on_gui_thread(std::function<void()> work) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    if (QThread::currentThread() == app->thread()) {
        work();
        return;
    }
    QMetaObject::invokeMethod(app, std::move(work), Qt::QueuedConnection);
}
