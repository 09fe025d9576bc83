#pragma once
// The page's files as the build embeds them: brotli-compressed bytes per key
// ("/" + path inside the page's output folder), kept sorted by key.

#include <cstddef>
#include <string_view>

struct EmbeddedAsset {
    std::string_view key;
    const unsigned char* stored = nullptr;
    std::size_t stored_size = 0;
    std::size_t unpacked_size = 0;
};

struct EmbeddedAssetTable {
    const EmbeddedAsset* entries = nullptr;
    std::size_t count = 0;

    const EmbeddedAsset* begin() const { return entries; }
    const EmbeddedAsset* end() const { return entries + count; }
    // The entry stored under exactly `key`, or nullptr.
    const EmbeddedAsset* find(std::string_view key) const;
};
