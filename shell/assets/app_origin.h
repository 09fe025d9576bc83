#pragma once
// The program's own origin: pages served from the embedded table live at
// quenby://app/<key>. Only this scheme and host count as the program's own.

#include <string_view>

#include <QUrl>

inline constexpr const char* APP_SCHEME = "quenby";
inline constexpr const char* APP_HOST = "app";

// Registers the scheme as secure and local. Must run before the QApplication exists.
void register_app_scheme();

// quenby://app + key (a key starts with "/").
QUrl app_url(std::string_view key);

bool is_own_page_url(const QUrl& url);
