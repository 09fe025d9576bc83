#pragma once
// The web view's storage: a named profile kept on disk under the user's XDG
// data folder, so the page's sign-in survives a restart.

class QObject;
class QWebEngineProfile;

inline constexpr const char* kPanelProfileName = "quenby-dade";

// Call after the application object exists (its names pick the folder).
QWebEngineProfile* make_panel_profile(QObject* parent);
