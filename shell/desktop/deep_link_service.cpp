#include "desktop/deep_link_service.h"

#include <fstream>
#include <sstream>

#include "base/build_constants.h"
#include "base/text_util.h"
#include "desktop/desktop_entry.h"

namespace {
constexpr const char* kDefaultsSection = "[Default Applications]";

std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> scheme_mime_types(const std::vector<std::string>& schemes) {
    std::vector<std::string> types;
    for (const auto& scheme : schemes) types.push_back("x-scheme-handler/" + scheme);
    return types;
}

bool is_section_header(const std::string& line) { return !line.empty() && line.front() == '['; }
}  // namespace

std::string deep_link_entry_text(const std::string& program, const std::vector<std::string>& schemes) {
    std::string mime;
    for (const auto& type : scheme_mime_types(schemes)) mime += type + ";";
    return std::string("[Desktop Entry]\n") + "Type=Application\n" + "Name=" + kProductName + "\n" +
           "Exec=" + quote_exec_argument(program) + " %u\n" + "Terminal=false\n" + "NoDisplay=true\n" +
           "MimeType=" + mime + "\n";
}

std::string mimeapps_with_defaults(const std::string& existing, const std::vector<std::string>& mime_types,
                                   const std::string& entry) {
    std::vector<std::string> lines;
    for (auto line : split_terminated(existing, '\n')) lines.emplace_back(line);
    if (!lines.empty() && lines.back().empty()) lines.pop_back();

    auto is_ours = [&](const std::string& line) {
        for (const auto& type : mime_types)
            if (line.starts_with(type + "=")) return true;
        return false;
    };
    std::vector<std::string> out;
    bool in_defaults = false, wrote = false;
    auto write_ours = [&] {
        for (const auto& type : mime_types) out.push_back(type + "=" + entry);
        wrote = true;
    };
    for (const auto& line : lines) {
        if (is_section_header(line)) {
            in_defaults = line == kDefaultsSection;
            out.push_back(line);
            if (in_defaults && !wrote) write_ours();
            continue;
        }
        if (in_defaults && is_ours(line)) continue;
        out.push_back(line);
    }
    if (!wrote) {
        if (!out.empty() && !out.back().empty()) out.push_back("");
        out.push_back(kDefaultsSection);
        write_ours();
    }
    std::string text;
    for (const auto& line : out) text += line + "\n";
    return text;
}

bool register_deep_link_schemes(const std::string& program, const std::vector<std::string>& schemes) {
    const std::string data = xdg_data_home(), config = xdg_config_home();
    if (data.empty() || config.empty() || schemes.empty()) return false;
    if (!write_file_atomically(data + "/applications/" + kDeepLinkEntryName, deep_link_entry_text(program, schemes)))
        return false;
    const std::string list = config + "/mimeapps.list";
    return write_file_atomically(list, mimeapps_with_defaults(read_text(list), scheme_mime_types(schemes),
                                                              kDeepLinkEntryName));
}

std::optional<std::vector<std::string>> deep_links_from_arguments(const std::vector<std::string>& arguments,
                                                                 const std::vector<std::string>& schemes) {
    std::vector<std::string> links;
    for (const auto& argument : arguments) {
        const std::string lowered = ascii_lower(argument);
        for (const auto& scheme : schemes) {
            if (lowered.starts_with(ascii_lower(scheme) + ":")) {
                links.push_back(argument);
                break;
            }
        }
    }
    if (links.empty()) return std::nullopt;
    return links;
}

std::vector<std::string> deep_link_schemes(const nlohmann::json& plugin_config) {
    std::vector<std::string> schemes;
    const nlohmann::json* list = &plugin_config;
    for (const char* key : {"deep-link", "desktop", "schemes"}) {
        if (!list->is_object() || !list->contains(key)) return schemes;
        list = &(*list)[key];
    }
    if (list->is_array())
        for (const auto& scheme : *list)
            if (scheme.is_string()) schemes.push_back(scheme.get<std::string>());
    return schemes;
}
