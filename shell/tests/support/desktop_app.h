#pragma once
// The QApplication of the desktop tests, on a private Xvfb that starts at first
// use, with the web engine prepared as the program prepares it.

#include <QApplication>

QApplication& desktop_application();

// Stops the X server (if one started) and ends the process with `code`,
// before any web engine teardown can run against a closed display.
[[noreturn]] void finish_desktop_tests(int code);
