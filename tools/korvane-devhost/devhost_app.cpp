/*
 * Routes events and exit requests to the main thread: work already there runs at once, and work
 * from other threads is posted to the main loop and runs later.
 */
#include "devhost_app.h"

#include <utility>

#include "app/events.h"
#include "platform/main_loop.h"

namespace korvane::devhost {

DevhostApp::DevhostApp(ManagedStates states, const std::vector<std::filesystem::path>& scope_folders,
                       Broadcast broadcast, std::function<void()> quit)
    : states_(std::move(states)),
      scope_(scope_folders),
      broadcast_(std::move(broadcast)),
      quit_(std::move(quit)),
      main_thread_(std::this_thread::get_id()) {}

DevhostApp::~DevhostApp() { shut_down(); }

platform::Outcome DevhostApp::emit(std::string_view event, std::string_view json) {
  platform::Outcome checked = check_event(event, json);
  if (!checked.ok()) return checked;
  // The strings are copied into the closure because the caller's views may be gone by the time
  // posted work runs.
  run_on_main_thread([this, event = std::string(event), json = std::string(json)] { broadcast_(event, json); });
  return platform::Outcome::success();
}

void DevhostApp::run_on_main_thread(std::function<void()> work) {
  if (is_main_thread()) {
    work();
    return;
  }
  platform::post_to_main_loop(std::move(work));
}

void DevhostApp::request_exit(int) {
  run_on_main_thread([this] { quit_(); });
}

}  // namespace korvane::devhost
