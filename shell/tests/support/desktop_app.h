#pragma once
// The QApplication of the desktop tests, on a private Xvfb that starts at first
// use, with the web engine prepared as the program prepares it.

#include <QApplication>

QApplication& desktop_application();

// When the X server started: stops it and ends the process with `code` at
// once, before any web engine teardown can run against a closed display.
// Otherwise returns `code`, so that a display-free run ends normally (and
// the leak checker of a sanitizer build still runs).
int finish_desktop_tests(int code);
