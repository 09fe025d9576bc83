#pragma once
// Hands a folder path or a web address to the desktop's opener without waiting.

#include <string>

#include <QUrl>

// The one literal target the opener gets: a local file URL for a path, the
// address itself for an http, https, mailto or tel address. An empty or
// unusable target gives an empty URL, which nothing opens.
QUrl shell_target_url(const std::string& target);

// Opens the target with the desktop's handler for it; every failure is silent.
// An empty target does nothing (the desktop would otherwise open the working folder).
void open_with_shell(const std::string& target);
