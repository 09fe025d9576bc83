#pragma once
// Values fixed at build time (CMake cache variables of the same name).

#ifndef QUENBY_GITHUB_HOST
#define QUENBY_GITHUB_HOST "github.com"
#endif
#ifndef QUENBY_IDENTIFIER
#define QUENBY_IDENTIFIER "dev.quenbydocs.desktop"
#endif
#ifndef QUENBY_VERSION
#define QUENBY_VERSION "0.1.0"
#endif
#ifndef QUENBY_PLACEHOLDER_EMAIL
#define QUENBY_PLACEHOLDER_EMAIL "desktop@quenbydocs.invalid"
#endif

inline constexpr const char* kProductName = "Quenby Dade";
inline constexpr const char* kProductVersion = QUENBY_VERSION;
inline constexpr const char* kGithubHost = QUENBY_GITHUB_HOST;
inline constexpr const char* kPlaceholderEmail = QUENBY_PLACEHOLDER_EMAIL;
// Names the per-user configuration folder.
inline constexpr const char* kAppIdentifier = QUENBY_IDENTIFIER;
