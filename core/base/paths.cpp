#include "base/paths.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

std::vector<std::string_view> path_components(std::string_view path) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    // A leading separator is a root component of its own, so "/a" and "a" differ.
    if (!path.empty() && (path[0] == '/' || path[0] == '\\')) {
        parts.push_back(path.substr(0, 1));
        start = 1;
    }
    while (start <= path.size()) {
        size_t end = path.find_first_of("/\\", start);
        if (end == std::string_view::npos) end = path.size();
        std::string_view part = path.substr(start, end - start);
        if (!part.empty() && part != ".") parts.push_back(part);
        start = end + 1;
    }
    return parts;
}

bool path_lies_under(std::string_view path, std::string_view folder) {
    auto p = path_components(path);
    auto f = path_components(folder);
    return f.size() <= p.size() && std::equal(f.begin(), f.end(), p.begin());
}

namespace {
// The components of `p` after those of `f`, joined; nothing when `f` does not lead `p`.
std::optional<std::string> rest_after(const std::vector<std::string_view>& p, const std::vector<std::string_view>& f,
                                      char separator) {
    if (f.size() > p.size() || !std::equal(f.begin(), f.end(), p.begin())) return std::nullopt;
    std::string out;
    for (size_t i = f.size(); i < p.size(); ++i) {
        if (!out.empty()) out += separator;
        out += p[i];
    }
    return out;
}
}  // namespace

std::optional<std::string> path_relative_to(std::string_view path, std::string_view folder, char separator) {
    return rest_after(path_components(path), path_components(folder), separator);
}

namespace {
// The components with each ".." taking away the one before it; at the root it
// stays the root, and a relative path keeps the ".." it starts with.
std::vector<std::string_view> lexical_components(std::string_view path) {
    std::vector<std::string_view> out;
    for (std::string_view part : path_components(path)) {
        if (part != "..") {
            out.push_back(part);
        } else if (!out.empty() && out.back() != ".." && out.back() != "/" && out.back() != "\\") {
            out.pop_back();
        } else if (out.empty() || out.back() == "..") {
            out.push_back(part);
        }
    }
    return out;
}
}  // namespace

std::optional<std::string> path_relative_to_lexically(std::string_view path, std::string_view folder, char separator) {
    return rest_after(lexical_components(path), lexical_components(folder), separator);
}

bool PathLess::operator()(std::string_view a, std::string_view b) const {
    auto pa = lexical_components(a);
    auto pb = lexical_components(b);
    return std::lexicographical_compare(pa.begin(), pa.end(), pb.begin(), pb.end());
}

std::string normal_folder_form(std::string_view folder) {
    std::error_code ec;
    std::filesystem::path given{std::string(folder)};
    std::filesystem::path abs = std::filesystem::absolute(given, ec);
    std::string out = (ec ? given : abs).lexically_normal().string();
    while (out.size() > 1 && out.back() == '/') out.pop_back();
    return out;
}

std::string join_path(std::string_view folder, std::string_view relative) {
    std::string out(folder);
    if (!out.empty() && out.back() != '/') out += '/';
    out += relative;
    return out;
}
