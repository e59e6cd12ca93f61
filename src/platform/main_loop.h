#pragma once

#include <functional>

namespace korvane::platform {

// Queues `work` on the process's default GLib main context, to run on whichever thread runs
// that loop, after what is already queued. Always queued, never run on the calling thread:
// invoking the context directly would run the work here whenever the main thread is between
// two iterations. An exception leaving the work is dropped.
void post_to_main_loop(std::function<void()> work);

}  // namespace korvane::platform
