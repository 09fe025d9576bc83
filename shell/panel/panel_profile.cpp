#include "panel/panel_profile.h"

#include <QWebEngineProfile>

QWebEngineProfile* make_panel_profile(QObject* parent) {
    auto* profile = new QWebEngineProfile(QString::fromUtf8(kPanelProfileName), parent);
    profile->setPersistentCookiesPolicy(QWebEngineProfile::ForcePersistentCookies);
    profile->setHttpCacheType(QWebEngineProfile::DiskHttpCache);
    return profile;
}
