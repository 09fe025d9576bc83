#pragma once
// The framework and service commands the tray program serves to its page:
// the folder picker, the opener, the launch's deep links, launch at login and
// notifications.

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "bridge/service_registry.h"

class DesktopNotifier;
class QWidget;

struct PageServiceContext {
    std::function<QWidget*()> dialog_parent;  // the panel, so the picker sits above it
    std::optional<std::vector<std::string>> launch_links;
    std::string identifier;  // names the autostart entry
    std::string program_path;
    DesktopNotifier* notifier = nullptr;
};

void add_page_services(ServiceRegistry& registry, PageServiceContext context);
