#include "desktop/launch_at_login.h"

#include <QFile>

#include "base/build_constants.h"
#include "desktop/desktop_entry.h"

std::string autostart_entry_path(const std::string& identifier) {
    const std::string config = xdg_config_home();
    if (config.empty()) return {};
    return config + "/autostart/" + identifier + ".desktop";
}

std::string autostart_entry_text(const std::string& program) {
    return std::string("[Desktop Entry]\n") + "Type=Application\n" + "Name=" + kProductName + "\n" +
           "Exec=" + quote_exec_argument(program) + "\n" + "Terminal=false\n" + "X-GNOME-Autostart-enabled=true\n";
}

bool set_launch_at_login(const std::string& identifier, const std::string& program, bool enabled) {
    const std::string path = autostart_entry_path(identifier);
    if (path.empty()) return false;
    if (enabled) return write_file_atomically(path, autostart_entry_text(program));
    QFile entry(QString::fromStdString(path));
    return !entry.exists() || entry.remove();
}

bool launch_at_login_enabled(const std::string& identifier) {
    const std::string path = autostart_entry_path(identifier);
    return !path.empty() && QFile::exists(QString::fromStdString(path));
}
