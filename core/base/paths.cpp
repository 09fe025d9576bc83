#include "base/paths.h"

#include <algorithm>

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

std::optional<std::string> path_relative_to(std::string_view path, std::string_view folder, char separator) {
    auto p = path_components(path);
    auto f = path_components(folder);
    if (f.size() > p.size() || !std::equal(f.begin(), f.end(), p.begin())) return std::nullopt;
    std::string out;
    for (size_t i = f.size(); i < p.size(); ++i) {
        if (!out.empty()) out += separator;
        out += p[i];
    }
    return out;
}

bool PathLess::operator()(std::string_view a, std::string_view b) const {
    auto pa = path_components(a);
    auto pb = path_components(b);
    return std::lexicographical_compare(pa.begin(), pa.end(), pb.begin(), pb.end());
}

std::string join_path(std::string_view folder, std::string_view relative) {
    std::string out(folder);
    if (!out.empty() && out.back() != '/') out += '/';
    out += relative;
    return out;
}
