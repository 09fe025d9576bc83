#include "desktop/open_with_shell.h"

#include <QDesktopServices>
#include <QString>

namespace {
bool is_address(const QString& text) {
    static const char* const kSchemes[] = {"http:", "https:", "mailto:", "tel:"};
    for (const char* scheme : kSchemes)
        if (text.startsWith(QLatin1String(scheme), Qt::CaseInsensitive)) return true;
    return false;
}
}  // namespace

QUrl shell_target_url(const std::string& target) {
    if (target.empty()) return {};
    const QString text = QString::fromStdString(target);
    // A folder is never parsed as a URL, so "%", "#", "?" or "&" in its name stay part of the name.
    if (is_address(text)) return QUrl(text, QUrl::StrictMode);
    return QUrl::fromLocalFile(text);
}

void open_with_shell(const std::string& target) {
    const QUrl url = shell_target_url(target);
    if (url.isEmpty() || !url.isValid()) return;
    QDesktopServices::openUrl(url);
}
