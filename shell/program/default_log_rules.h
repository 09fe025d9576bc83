#pragma once
// The log rules the tray program starts with, before its QApplication.

// Keeps warnings and hides the web engine's start-up report (some 25 info
// lines of qt.webenginecontext at each launch). Rules from QT_LOGGING_RULES or
// QT_LOGGING_CONF are applied after these, so the user's still win.
void set_default_log_rules();
