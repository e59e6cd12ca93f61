#include "platform/main_loop.h"

#include <glib.h>

#include <utility>

namespace korvane::platform {
namespace {

gboolean run_queued(gpointer data) {
  auto* work = static_cast<std::function<void()>*>(data);
  try {
    (*work)();
  } catch (...) {
  }
  return G_SOURCE_REMOVE;
}

void drop_queued(gpointer data) { delete static_cast<std::function<void()>*>(data); }

}  // namespace

void post_to_main_loop(std::function<void()> work) {
  g_idle_add_full(G_PRIORITY_DEFAULT, run_queued, new std::function<void()>(std::move(work)), drop_queued);
}

}  // namespace korvane::platform
