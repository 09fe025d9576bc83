#include "panel/panel_view.h"

#include <QWebEngineView>

#include "assets/app_origin.h"
#include "panel/panel_page.h"

PanelPage* create_panel_page(QWebEngineProfile* profile, const QString& window_label, const BridgeHost& host,
                             QObject* parent) {
    auto* page = new PanelPage(profile, parent);
    install_page_bridge(page, window_label, host);
    return page;
}

PanelView create_panel_view(QWebEngineProfile* profile, const WindowConfig& window, const BridgeHost& host,
                            QWidget* parent) {
    auto* view = new QWebEngineView(parent);
    PanelPage* page = create_panel_page(profile, QString::fromStdString(window.label), host, view);
    if (window.transparent) page->setBackgroundColor(Qt::transparent);
    view->setPage(page);
    view->setContextMenuPolicy(Qt::NoContextMenu);
    page->load(app_url("/" + window.page));
    return PanelView{view, page, page->findChild<PageBridge*>()};
}
