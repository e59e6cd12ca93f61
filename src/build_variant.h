#pragma once

// What a build of the desktop program may add to its start-up. The release build
// (release_build.cpp) adds nothing; the tests' build of Korvane links its own version.

namespace korvane {

class Application;
struct UpdaterConfig;

// Called once the context is built, before the updater is made from it.
void adjust_updater_config(UpdaterConfig& config);

// Called on the main thread right after the setup hook.
void after_setup(Application& app);

}  // namespace korvane
