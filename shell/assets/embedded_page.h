#pragma once
// The page the program carries (generated at build time from the page's output folder).

#include "embedded_assets.h"

extern const EmbeddedAssetTable EMBEDDED_ASSETS;
