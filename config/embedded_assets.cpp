/*
 * Binary-searches the table by key; the lower bound counts only when its key is equal, not merely
 * next in order.
 */
#include "embedded_assets.h"

#include <algorithm>

const EmbeddedAsset* EmbeddedAssetTable::find(std::string_view key) const {
    const EmbeddedAsset* it = std::lower_bound(begin(), end(), key,
                                               [](const EmbeddedAsset& a, std::string_view k) { return a.key < k; });
    return it != end() && it->key == key ? it : nullptr;
}
