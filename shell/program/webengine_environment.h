#pragma once
// Process settings the web engine reads once, before the QApplication exists.

// Chromium's sandbox cannot run as root; it is turned off only then. Also
// registers the app scheme and shares GL contexts as the web view needs.
void prepare_webengine_process();
