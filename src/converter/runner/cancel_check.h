#pragma once

#include <functional>

namespace korvane {

// Asked by the pipeline between its stages and by the gates while they wait: true means the
// work must stop. Called from several threads at once; implementations only read shared
// state and return at once.
using CancelCheck = std::function<bool()>;

// True while the run is paused.
using PauseCheck = std::function<bool()>;

}  // namespace korvane
