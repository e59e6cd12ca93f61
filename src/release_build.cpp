#include "build_variant.h"

namespace korvane {

// The release build takes its update endpoint and key from the build settings only.
void adjust_updater_config(UpdaterConfig&) {}

void after_setup(Application&) {}

}  // namespace korvane
