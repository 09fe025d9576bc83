/*
 * Compares and cuts paths as lists of components: the text is split, ".." is folded as the pieces
 * arrive, and the prefix test and the ordering work on the result. Only normal_folder_form may ask
 * the system for anything, namely the working folder. The component views point into the caller's
 * text, which must outlive them.
 */
#include "base/paths.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace {
using Components = std::vector<std::string_view>;

bool is_root(std::string_view part) { return part == "/" || part == "\\"; }

// Applies one component to a lexical run: ".." takes away the one before it;
// at the root it stays the root, and a relative path keeps the ".." it starts with.
void push_lexically(Components& out, std::string_view part) {
    if (part != "..") {
        out.push_back(part);
    } else if (!out.empty() && out.back() != ".." && !is_root(out.back())) {
        out.pop_back();
    } else if (out.empty() || out.back() == "..") {
        // "../../a" keeps both of its ".." through this branch. For "/.." no branch applies, so
        // the run stays "/".
        out.push_back(part);
    }
}

Components lexical_components(std::string_view path) {
    Components out;
    for (std::string_view part : path_components(path)) push_lexically(out, part);
    return out;
}

// The size test comes first because std::equal reads as many components from `path` as `folder`
// has. An empty folder leads every path.
bool leads(const Components& folder, const Components& path) {
    return folder.size() <= path.size() && std::equal(folder.begin(), folder.end(), path.begin());
}

std::string joined(Components::const_iterator begin, Components::const_iterator end, char separator) {
    std::string out;
    for (auto it = begin; it != end; ++it) {
        if (!out.empty()) out += separator;
        out += *it;
    }
    return out;
}
}  // namespace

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
    return leads(lexical_components(folder), lexical_components(path));
}

std::optional<std::string> path_relative_to(std::string_view path, std::string_view folder, char separator) {
    Components p = lexical_components(path);
    Components f = lexical_components(folder);
    if (!leads(f, p)) return std::nullopt;
    return joined(p.begin() + static_cast<std::ptrdiff_t>(f.size()), p.end(), separator);
}

std::optional<std::string> path_text_below(std::string_view path, std::string_view folder) {
    Components p = lexical_components(path);
    Components f = lexical_components(folder);
    if (!leads(f, p)) return std::nullopt;
    // Walk the components as written until the run so far is the folder; the
    // text from the next component on is the part below it.
    Components run;
    // For "/a/x/../r/b\c" under "/a/r" the run grows to "/", "a", "x", loses "x" again and then
    // takes "r". It equals the folder when "b" is next, so the rest is "b\c" with its backslash
    // kept.
    for (std::string_view part : path_components(path)) {
        if (run.size() == f.size() && std::equal(run.begin(), run.end(), f.begin())) {
            std::string_view rest(part.data(), path.data() + path.size() - part.data());
            auto below = path_components(rest);
            if (std::find(below.begin(), below.end(), "..") == below.end()) return std::string(rest);
            break;
        }
        push_lexically(run, part);
    }
    // Reached for a ".." below the folder, where "/a/r/x/../y" under "/a/r" gives "y", and for the
    // folder itself, where the loop ends before any match is seen and the join is empty.
    return joined(p.begin() + static_cast<std::ptrdiff_t>(f.size()), p.end(), '/');
}

// Component order differs from text order: "/a/b" comes before "/a-c", although "-" sorts before
// "/" as a character. That keeps a folder's contents together.
bool PathLess::operator()(std::string_view a, std::string_view b) const {
    auto pa = lexical_components(a);
    auto pb = lexical_components(b);
    return std::lexicographical_compare(pa.begin(), pa.end(), pb.begin(), pb.end());
}

std::string normal_folder_form(std::string_view folder) {
    std::error_code ec;
    std::filesystem::path given{std::string(folder)};
    std::filesystem::path abs = std::filesystem::absolute(given, ec);
    // When no absolute form can be had, the given text is normalised as it stands.
    std::string out = (ec ? given : abs).lexically_normal().string();
    while (out.size() > 1 && out.back() == '/') out.pop_back();
    return out;
}

// An empty folder returns `relative` unchanged, where adding a separator would have made it start
// at the root.
std::string join_path(std::string_view folder, std::string_view relative) {
    std::string out(folder);
    if (!out.empty() && out.back() != '/') out += '/';
    out += relative;
    return out;
}
