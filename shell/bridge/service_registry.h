#pragma once
// The framework and service commands the shell serves, by (group, name). The
// bridge serves the event group itself; the tray program adds the rest
// (("dialog", "open"), ("opener", "open_url"), ("deep-link", "get_current"), ...).
// A command the access table allows but nobody added is refused as unavailable.

#include <functional>
#include <map>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "access_authority.h"
#include "bridge/command_payload.h"

// Gets the call's arguments (one parsed JSON value) and the caller; answers
// Resolved with JSON text or Rejected with a text (never NotHandled).
// ("opener", "open_url") gets only addresses inside the opener's scope.
using ServiceHandler = std::function<CommandAnswer(const nlohmann::json& args, const CallingContext& caller)>;

class ServiceRegistry {
public:
    void add(std::string group, std::string name, ServiceHandler handler);
    const ServiceHandler* find(const std::string& group, const std::string& name) const;

private:
    std::map<std::pair<std::string, std::string>, ServiceHandler> handlers_;
};
