#include "bridge/service_registry.h"

void ServiceRegistry::add(std::string group, std::string name, ServiceHandler handler) {
    handlers_[{std::move(group), std::move(name)}] = std::move(handler);
}

const ServiceHandler* ServiceRegistry::find(const std::string& group, const std::string& name) const {
    auto it = handlers_.find({group, name});
    return it == handlers_.end() ? nullptr : &it->second;
}
