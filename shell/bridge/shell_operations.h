#pragma once
// The shell's own operations that commands reach: opening folders and the
// website, and the browser sign-in. The tray program supplies the real ones.

#include <string>

#include "base/result.h"
#include "state/app_handle.h"
#include "state/app_state.h"

class ShellOperations {
public:
    virtual ~ShellOperations() = default;
    // Opens the folder of the project whose local id is `id`; outcome not reported.
    virtual void open_folder(AppState& state, const std::string& id) = 0;
    // Opens the web application's address with the desktop shell; outcome not reported.
    virtual void open_website() = 0;
    // Starts the loopback sign-in; the text for the page, or an error text.
    virtual Outcome begin_desktop_auth(AppHandle& app) = 0;
};
