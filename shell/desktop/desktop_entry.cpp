#include "desktop/desktop_entry.h"

#include <cstdlib>

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace {
std::string xdg_folder(const char* variable, const char* below_home) {
    // The base-directory rules ignore a relative value.
    if (const char* value = std::getenv(variable); value && *value == '/') return value;
    if (const char* home = std::getenv("HOME"); home && *home) return std::string(home) + below_home;
    return {};
}
}  // namespace

std::string xdg_config_home() { return xdg_folder("XDG_CONFIG_HOME", "/.config"); }
std::string xdg_data_home() { return xdg_folder("XDG_DATA_HOME", "/.local/share"); }

std::string quote_exec_argument(const std::string& argument) {
    static const std::string kReserved = " \t\n\r\"'\\><~|&;$*?#()`";
    if (!argument.empty() && argument.find_first_of(kReserved) == std::string::npos &&
        argument.find('%') == std::string::npos)
        return argument;
    std::string quoted = "\"";
    for (char c : argument) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        quoted += c;
        // A literal percent sign is doubled, else it reads as a field code.
        if (c == '%') quoted += '%';
    }
    quoted += '"';
    // Inside a string value of the file a backslash is itself escaped, and a
    // control character written raw would end the line or break the file.
    std::string escaped;
    for (char c : quoted) {
        if (c == '\n') escaped += "\\n";
        else if (c == '\t') escaped += "\\t";
        else if (c == '\r') escaped += "\\r";
        else {
            if (c == '\\') escaped += '\\';
            escaped += c;
        }
    }
    return escaped;
}

bool write_file_atomically(const std::string& path, const std::string& text) {
    const QString file = QString::fromStdString(path);
    if (!QDir().mkpath(QFileInfo(file).absolutePath())) return false;
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly)) return false;
    if (out.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size())) return false;
    return out.commit();
}
