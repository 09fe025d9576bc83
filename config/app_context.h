#pragma once
// Everything about the program that is fixed when it is built: identity, its
// one window, the pages' content security policy, build locations, packaging
// icons, service configuration, package information, the embedded page and
// the access authority. Made once at start-up and never changed.

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "access_authority.h"
#include "embedded_assets.h"

struct WindowConfig {
    std::string label;
    std::string page;  // application asset, served as "/" + page
    std::string title;
    int width = 800;
    int height = 600;
    bool transparent = false;
    bool decorations = true;
    bool always_on_top = false;
    bool skip_taskbar = false;
    // The defaults the program relies on.
    bool create_at_start = true;
    bool visible = true;
    bool focus = true;
    bool center = false;
    std::optional<int> x, y;  // the system chooses the first position
    bool resizable = true;
    bool maximizable = true;
    bool minimizable = true;
    bool closable = true;
    bool fullscreen = false;
    bool maximized = false;
    bool shadow = true;
    bool drag_drop = true;
};

struct BuildLocations {
    std::string dev_url;         // parsed when the context is built
    std::string frontend_dist;   // relative to the configuration's folder
    std::vector<std::string> before_commands;  // none
};

struct SemanticVersion {
    unsigned major = 0, minor = 0, patch = 0;
    std::string pre_release, build;
    bool operator==(const SemanticVersion&) const = default;
};

// "MAJOR.MINOR.PATCH" with optional "-pre" and "+build" parts; decimal numbers
// without leading zeros. Nothing for any other text.
std::optional<SemanticVersion> parse_semantic_version(const std::string& text);

struct PackageInfo {
    std::string name;
    SemanticVersion version;
    std::string authors;
    std::string description;
    std::string package_name;
};

struct AppContext {
    std::string product_name;
    std::string version;
    std::string identifier;
    std::vector<WindowConfig> windows;
    std::string content_security_policy;
    BuildLocations build;
    std::vector<std::string> bundle_icons;
    nlohmann::json plugin_config;
    PackageInfo package_info;
    // The embedded PNG that stands in for the executable's icon resource on
    // this platform; empty when the page carries none.
    std::string default_window_icon_key;
    EmbeddedAssetTable assets;
    AccessAuthority access;

    // Build settings the shell needs beside the context proper.
    std::string web_app_url;
    std::string github_host;

    const WindowConfig* window(const std::string& label) const;
};

struct ContextOutcome {
    std::optional<AppContext> context;
    std::string error;  // why building failed
};

// The policy line: six directives in fixed order, joined by "; " (composed
// once in cmake/settings.cmake, which the page's tests read too).
std::string content_security_policy();

// The whole context around the embedded table. Reads no file or environment.
ContextOutcome generated_context(EmbeddedAssetTable assets);
