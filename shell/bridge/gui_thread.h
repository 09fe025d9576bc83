#pragma once
// Carries work from any thread over to the GUI thread.

#include <functional>

// Runs `work` on the GUI thread: at once when called there, else queued to
// the application's event loop (dropped when there is no application).
void run_on_gui_thread(std::function<void()> work);
