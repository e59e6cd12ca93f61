/*
 * Takes files from a later launch to the page by one of two routes. Until the page has asked for
 * its files, paths wait in the pending list, which the two take functions empty. After that their
 * texts enter a queue, and a single emitter task waits for arrivals to settle and sends them as
 * one event. `ui_ready` chooses the route and `emitter_running` keeps the emitter single; each
 * list has its own mutex, and the two are never held together here.
 */
#include "integration/open_files/open_files.h"

#include <algorithm>
#include <utility>

#include "app/application.h"
#include "converter/info/input_paths.h"
#include "integration/background/background.h"
#include "integration/open_files/open_files_clock.h"
#include "integration/open_files/preview_access.h"
#include "integration/startup/launch_args.h"
#include "integration/state/integration_state.h"
#include "json/writer.h"
#include "platform/log.h"
#include "text/utf8.h"

namespace korvane {
namespace {

constexpr const char* kLogTarget = "korvane_lib::integration::open_files";

// A clock set in the state wins, which lets the emitter run without real waiting.
OpenFilesClock& clock_of(IntegrationState& state) {
  return state.open_files_clock != nullptr ? *state.open_files_clock : system_open_files_clock();
}

std::size_t queue_length(IntegrationState& state) {
  std::lock_guard lock(state.open_files_mutex);
  return state.open_files_queue.size();
}

std::string open_files_payload(const std::vector<std::string>& texts) {
  json::Writer w;
  w.begin_array();
  for (const std::string& text : texts) w.string(text);
  w.end_array();
  return w.take();
}

}  // namespace

std::string path_text(const std::filesystem::path& path) { return text::utf8_lossy(path.native()); }

void handle_second_launch(Application& app, const std::vector<std::string>& arguments,
                          const std::string& working_directory) {
  // Skips the program path; the min keeps the iterator in range when the argument list is empty.
  const std::vector<std::string> rest(arguments.begin() + std::min<std::size_t>(arguments.size(), 1), arguments.end());
  auto log = log::logger(kLogTarget);
  if (is_sign_in_launch(rest)) {
    log->info("Sign-in start ignored: already running");
    return;
  }
  std::optional<std::filesystem::path> folder;
  if (!working_directory.empty()) folder = working_directory;
  const std::vector<std::filesystem::path> files = launch_file_list(rest, folder);
  log->info("Second launch handed over {} file(s)", files.size());
  // The window comes forward even when no files were named, since starting the program again is
  // itself a request to see it.
  show_main_window(app);
  deliver_opened_files(app, files);
}

void deliver_opened_files(Application& app, const std::vector<std::filesystem::path>& paths) {
  if (paths.empty()) return;
  // Access is granted before either route is taken, so the page never learns of a path ahead of
  // the permission to show it.
  for (const std::filesystem::path& path : paths) allow_file_preview(app, path);
  IntegrationState& state = app.integration_state();
  // This first look avoids the pending lock once the page is ready; only the second look, under
  // the lock, may decide to keep a path pending.
  if (!state.ui_ready.load()) {
    std::lock_guard lock(state.pending_mutex);
    // Read again under the lock the commands take after setting it: a path is either
    // pending before they take the list, or sent.
    if (!state.ui_ready.load()) {
      for (const std::filesystem::path& path : paths) {
        const bool seen = std::any_of(state.pending_launch_files.begin(), state.pending_launch_files.end(),
                                      [&](const std::filesystem::path& kept) { return path_equals(kept, path); });
        if (!seen) state.pending_launch_files.push_back(path);
      }
      return;
    }
  }
  {
    std::lock_guard lock(state.open_files_mutex);
    for (const std::filesystem::path& path : paths) {
      std::string text = path_text(path);
      auto& queue = state.open_files_queue;
      // Duplicates are judged by the text the page receives, and only against what is still
      // queued: a file already sent can be sent again.
      if (std::find(queue.begin(), queue.end(), text) == queue.end()) queue.push_back(std::move(text));
    }
  }
  // The queue must be filled before this test. If an emitter is still marked as running, it has
  // yet to take the queue and will find these texts; otherwise the exchange makes this caller the
  // one that starts a new task.
  if (state.emitter_running.exchange(true)) return;
  clock_of(state).start(app, [&app] { emit_open_files(app); });
}

void emit_open_files(Application& app) {
  IntegrationState& state = app.integration_state();
  OpenFilesClock& clock = clock_of(state);
  const auto start = clock.now();
  // Arrivals are noticed by the queue's length alone. With 1 text at the start, 3 after 200 ms and
  // 3 after 400 ms, the event goes out at 400 ms. A repeated text adds nothing to the queue and so
  // does not prolong the wait.
  std::size_t last_length = queue_length(state);
  for (;;) {
    clock.sleep(kOpenFilesStep);
    const std::size_t length = queue_length(state);
    // More than 2 whole seconds: the first step at or after 3.0 s sends.
    const auto whole_seconds = std::chrono::duration_cast<std::chrono::seconds>(clock.now() - start);
    if (length == last_length || whole_seconds > kOpenFilesLongest) break;
    last_length = length;
  }
  std::vector<std::string> texts;
  {
    std::lock_guard lock(state.open_files_mutex);
    // Cleared under the queue lock: a path queued after this starts a new task.
    state.emitter_running.store(false);
    texts = std::exchange(state.open_files_queue, {});
  }
  // Possible when texts were queued just before the previous emitter took them, but their sender
  // tested the flag just after it was cleared: the extra task finds nothing and sends no empty
  // event.
  if (texts.empty()) return;
  const platform::Outcome sent = app.emit("open-files", open_files_payload(texts));
  if (!sent.ok()) log::logger(kLogTarget)->warn("open-files event could not be sent: {}", sent.error());
}

std::vector<std::string> take_initial_files(Application& app) {
  IntegrationState& state = app.integration_state();
  // Set before the lock is taken. A delivery that got the lock earlier has its paths in the list
  // taken below; one that gets it later sees the flag and uses the queue. Set after the exchange,
  // a path could be left pending with nobody to fetch it.
  state.ui_ready.store(true);
  std::vector<std::filesystem::path> pending;
  {
    std::lock_guard lock(state.pending_mutex);
    pending = std::exchange(state.pending_launch_files, {});
  }
  std::vector<std::string> texts;
  texts.reserve(pending.size());
  for (const std::filesystem::path& path : pending) texts.push_back(path_text(path));
  return texts;
}

// Takes from the front and leaves the others pending for later calls: with a and b waiting,
// successive calls give a, then b, then nothing.
std::optional<std::string> take_initial_file(Application& app) {
  IntegrationState& state = app.integration_state();
  state.ui_ready.store(true);
  std::optional<std::filesystem::path> first;
  {
    std::lock_guard lock(state.pending_mutex);
    if (!state.pending_launch_files.empty()) {
      first = std::move(state.pending_launch_files.front());
      state.pending_launch_files.erase(state.pending_launch_files.begin());
    }
  }
  if (!first) return std::nullopt;
  return path_text(*first);
}

}  // namespace korvane
