/*
 * Assembles the fixed application context from build constants and the embedded asset table.
 * generated_context checks the inputs that can fail, one after another, and returns a reason at
 * the first failure, so a context exists only when the access authority, both addresses and the
 * version passed. The version goes through parse_semantic_version, whose strict helpers refuse
 * text that would otherwise be read in part. The asset table is carried as a pointer and a count,
 * so its entries must outlive the context.
 */
#include "app_context.h"

#include <cctype>
#include <charconv>

#include <QUrl>

#include "build_settings.h"

namespace {
constexpr const char* kIconKey = "/icon-128.png";

std::string host_of(const std::string& url) { return QUrl(QString::fromStdString(url)).host().toStdString(); }

// Refuses leading zeros but accepts "0" itself. from_chars takes no sign for an unsigned value,
// reports overflow through ec and stops at the first non-digit, so the end check turns "1x" into
// nothing instead of 1.
std::optional<unsigned> parse_number(std::string_view text) {
    if (text.empty() || (text.size() > 1 && text[0] == '0')) return std::nullopt;
    unsigned value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

bool valid_dot_identifiers(std::string_view text) {
    if (text.empty()) return false;
    std::size_t start = 0;
    while (true) {
        std::size_t dot = text.find('.', start);
        std::string_view part = text.substr(start, dot == std::string_view::npos ? text.npos : dot - start);
        // An empty part comes from a leading, doubled or trailing dot: for "a." the second round
        // starts at the end of the text and finds nothing.
        if (part.empty()) return false;
        for (char c : part)
            if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-')) return false;
        if (dot == std::string_view::npos) return true;
        start = dot + 1;
    }
}
}  // namespace

std::optional<SemanticVersion> parse_semantic_version(const std::string& text) {
    std::string_view rest = text;
    SemanticVersion version;
    // The build part comes off first because it may itself hold a dash: "1.0.0+a-b" gives build
    // "a-b" and no pre-release.
    if (std::size_t plus = rest.find('+'); plus != rest.npos) {
        version.build = std::string(rest.substr(plus + 1));
        if (!valid_dot_identifiers(version.build)) return std::nullopt;
        rest = rest.substr(0, plus);
    }
    if (std::size_t dash = rest.find('-'); dash != rest.npos) {
        version.pre_release = std::string(rest.substr(dash + 1));
        if (!valid_dot_identifiers(version.pre_release)) return std::nullopt;
        rest = rest.substr(0, dash);
    }
    std::size_t first = rest.find('.');
    std::size_t second = first == rest.npos ? rest.npos : rest.find('.', first + 1);
    if (second == rest.npos || rest.find('.', second + 1) != rest.npos) return std::nullopt;
    auto major = parse_number(rest.substr(0, first));
    auto minor = parse_number(rest.substr(first + 1, second - first - 1));
    auto patch = parse_number(rest.substr(second + 1));
    if (!major || !minor || !patch) return std::nullopt;
    version.major = *major;
    version.minor = *minor;
    version.patch = *patch;
    return version;
}

std::string content_security_policy() { return kBuildContentSecurityPolicy; }

// Returns a pointer into windows, good only while that vector stays unchanged, or nullptr when no
// label is equal.
const WindowConfig* AppContext::window(const std::string& label) const {
    for (const WindowConfig& w : windows)
        if (w.label == label) return &w;
    return nullptr;
}

ContextOutcome generated_context(EmbeddedAssetTable assets) {
    std::optional<AccessAuthority> access = AccessAuthority::build();
    if (!access) return {std::nullopt, "the status window's pattern does not parse"};

    const std::string dev_url = "http://localhost:1420/";
    if (!QUrl(QString::fromStdString(dev_url), QUrl::StrictMode).isValid())
        return {std::nullopt, "the development server address does not parse"};

    if (host_of(kBuildWebAppUrl).empty()) return {std::nullopt, "the web application's address has no host"};

    const std::string version_text = kBuildVersion;
    std::optional<SemanticVersion> version = parse_semantic_version(version_text);
    if (!version) return {std::nullopt, "the package version does not parse"};

    WindowConfig status;
    status.label = std::string(STATUS_WINDOW_LABEL);
    status.page = "index.html";
    status.title = "Quenby Dade";
    status.width = 720;
    status.height = 820;
    status.transparent = true;
    status.decorations = false;
    status.always_on_top = true;
    status.skip_taskbar = true;

    // Designated initializers have to follow the order in which AppContext declares its members.
    AppContext context{
        .product_name = "Quenby Dade",
        .version = version_text,
        .identifier = kBuildIdentifier,
        .windows = {status},
        .content_security_policy = content_security_policy(),
        .build = {dev_url, "../dist", {}},
        .bundle_icons = {"icons/32x32.png", "icons/128x128.png", "icons/icon.png", "icons/icon.ico"},
        .plugin_config = nlohmann::json::parse(R"({"deep-link":{"desktop":{"schemes":["quenbydocs"]}}})"),
        .package_info = {"Quenby Dade", *version, "", kBuildDescription, kBuildPackageName},
        .default_window_icon_key = assets.find(kIconKey) ? kIconKey : "",
        .assets = assets,
        .access = std::move(*access),
        .web_app_url = kBuildWebAppUrl,
        .github_host = kBuildGithubHost,
    };
    return {std::move(context), {}};
}
