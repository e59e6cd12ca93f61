#pragma once

#include "context/page_assets.h"

namespace korvane {

// The test page of tests/data/desktop-page, embedded by the build step.
const PageAssets& test_page_assets();

}  // namespace korvane
