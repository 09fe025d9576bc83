#pragma once
// The web view of a window of the program: our page class on the given
// profile, the bridge installed, the window's page loaded from the app origin.

#include <QString>

#include "app_context.h"
#include "bridge/page_bridge.h"

class QWebEngineProfile;
class QWebEngineView;
class QWidget;
class PanelPage;

struct PanelView {
    QWebEngineView* view = nullptr;
    PanelPage* page = nullptr;
    PageBridge* bridge = nullptr;
};

// The page without a view (also for tests and benchmarks).
PanelPage* create_panel_page(QWebEngineProfile* profile, const QString& window_label, const BridgeHost& host,
                             QObject* parent = nullptr);

// A view for `window` (transparent where the window is), loading its page.
// The profile must have the asset scheme installed and outlive the view.
PanelView create_panel_view(QWebEngineProfile* profile, const WindowConfig& window, const BridgeHost& host,
                            QWidget* parent = nullptr);
