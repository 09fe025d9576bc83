// STUB: replaced by the configuration store.
#include "config_store.h"

#include <fstream>

#include "json_forms.h"

Config default_config() { return Config{}; }
Config load_config(const std::string& path) {
    // Binary mode here and in save_config leaves line ends untouched, so the reader gets the bytes
    // that were written.
    std::ifstream in(path, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto read = config_from_config_text(text);
    // A text the reader refuses gives the defaults, and its error text goes no further.
    return read.ok() ? *read.value : default_config();
}
void save_config(const std::string& path, const Config& config) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << config_to_pretty_text(config);
}
