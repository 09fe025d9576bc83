#include "desktop/page_services.h"

#include <QFileDialog>

#include "base/build_constants.h"
#include "desktop/desktop_notifier.h"
#include "desktop/launch_at_login.h"
#include "desktop/open_with_shell.h"

namespace {
std::string text_or(const nlohmann::json& args, const char* key, std::string fallback) {
    if (args.is_object()) {
        auto it = args.find(key);
        if (it != args.end() && it->is_string()) return it->get<std::string>();
    }
    return fallback;
}

bool flag(const nlohmann::json& args, const char* key) {
    if (!args.is_object()) return false;
    auto it = args.find(key);
    return it != args.end() && it->is_boolean() && it->get<bool>();
}
}  // namespace

void add_page_services(ServiceRegistry& registry, PageServiceContext context) {
    auto shared = std::make_shared<PageServiceContext>(std::move(context));

    // The bridge hands over only addresses inside the opener's scope.
    registry.add("opener", "open_url", [](const nlohmann::json& args, const CallingContext&) {
        const std::string url = text_or(args, "url", "");
        if (url.empty()) return CommandAnswer::rejected("missing url");
        open_with_shell(url);
        return CommandAnswer::resolved("null");
    });

    registry.add("dialog", "open", [shared](const nlohmann::json& args, const CallingContext&) {
        if (!flag(args, "directory")) return CommandAnswer::rejected("only folder selection is available");
        const QString title = QString::fromStdString(text_or(args, "title", ""));
        const QString folder = QFileDialog::getExistingDirectory(shared->dialog_parent ? shared->dialog_parent() : nullptr,
                                                                 title);
        if (folder.isEmpty()) return CommandAnswer::resolved("null");
        return CommandAnswer::resolved(nlohmann::json(folder.toStdString()).dump());
    });

    registry.add("notification", "is_permission_granted",
                 [](const nlohmann::json&, const CallingContext&) { return CommandAnswer::resolved("true"); });
    registry.add("notification", "notify", [shared](const nlohmann::json& args, const CallingContext&) {
        if (shared->notifier)
            shared->notifier->notify(text_or(args, "title", kProductName), text_or(args, "body", ""));
        return CommandAnswer::resolved("null");
    });

    registry.add("deep-link", "get_current", [shared](const nlohmann::json&, const CallingContext&) {
        if (!shared->launch_links) return CommandAnswer::resolved("null");
        // The launch's arguments may hold any bytes; the answer is always UTF-8.
        return CommandAnswer::resolved(
            nlohmann::json(*shared->launch_links).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    });

    registry.add("autostart", "enable", [shared](const nlohmann::json&, const CallingContext&) {
        set_launch_at_login(shared->identifier, shared->program_path, true);
        return CommandAnswer::resolved("null");
    });
    registry.add("autostart", "disable", [shared](const nlohmann::json&, const CallingContext&) {
        set_launch_at_login(shared->identifier, shared->program_path, false);
        return CommandAnswer::resolved("null");
    });
    registry.add("autostart", "is_enabled", [shared](const nlohmann::json&, const CallingContext&) {
        return CommandAnswer::resolved(launch_at_login_enabled(shared->identifier) ? "true" : "false");
    });
}
