#pragma once
// The probe page of the web view tests (shell/tests/fixture_page), embedded
// the way the program embeds its own page.

#include "embedded_assets.h"

extern const EmbeddedAssetTable TEST_PAGE_ASSETS;
