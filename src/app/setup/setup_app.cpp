/*
 * Runs the start-up steps in a fixed sequence: window, start log line, previews, sign-in check,
 * saved watch, then the background flags and the tray refresh. The sign-in check runs on a
 * detached thread, so start-up does not wait for it, while the watch is restored on the calling
 * thread. Steps report trouble to the log and return, and the later steps still run.
 */
#include "app/setup/setup_app.h"

#include <system_error>
#include <utility>

#include "app/application.h"
#include "integration/background/background_state.h"
#include "integration/open_files/preview_access.h"
#include "platform/log.h"
#include "platform/threads.h"
#include "storage/settings/settings_file.h"
#include "watch/persist/config_dir.h"
#include "watch/persist/saved_watch_config.h"
#include "watch/state/watch_state.h"

namespace korvane {
namespace {

// 8 shifted left by 20 bits is 8,388,608 bytes, that is 8 MiB.
constexpr std::size_t kCheckThreadStack = 8u << 20;

void show_main_window(Application& app) {
  auto startup = log::logger("korvane_lib::integration::startup");
  if (!app.has_window("main")) {
    startup->error("Main window missing at startup");
    return;
  }
  if (platform::Outcome shown = app.show_window("main"); !shown.ok()) {
    startup->error("Main window could not be shown: {}", shown.error());
  }
  (void)app.focus_window("main");
}

void start_sign_in_check(Application& app, const SetupServices& services) {
  const bool launch_at_login = load_startup_flags().launch_at_login;
  if (!services.reconcile_autostart) return;
  // The flag is read beforehand and captured by value with a copy of the service, while app is
  // captured by reference and so must outlive the detached thread.
  auto check = platform::WorkerThread::start(
      "", [&app, reconcile = services.reconcile_autostart, launch_at_login] { reconcile(app, launch_at_login); },
      kCheckThreadStack);
  if (!check) {
    // The check only repairs a missing entry; the start goes on without it.
    log::logger("korvane_lib::integration::autostart")
        ->warn("Start-at-sign-in check could not be started: the system refused a new thread");
    return;
  }
  check->detach();
}

}  // namespace

void restore_saved_watch(Application& app, const SetupServices& services) {
  SavedWatchConfig saved = read_saved_watch_config();
  if (auto* damaged = std::get_if<DamagedSavedWatch>(&saved)) {
    log::logger("korvane_lib::watch::persist")
        ->warn("Saved watch configuration is unreadable ({}); removing it", damaged->reason);
    if (Result<std::filesystem::path> path = watch_config_path(); path.ok()) {
      // The error_code overload keeps a failed removal from throwing; the file then stays and is
      // met again at the next start.
      std::error_code ignored;
      std::filesystem::remove(*path, ignored);
    }
    return;
  }
  auto* config = std::get_if<WatchConfig>(&saved);
  // A null config means the read gave neither damage nor a configuration. The active-watch test
  // comes before the start, so a running watch is not replaced.
  if (config == nullptr || app.watch_state().has_active_watch() || !services.start_watch) return;
  auto started = services.start_watch(app, std::move(*config));
  auto commands = log::logger("korvane_lib::watch::commands");
  if (auto* refusal = std::get_if<std::string>(&started)) {
    commands->warn("Saved watch folder was not restored: {}", *refusal);
    return;
  }
  const RestoredWatch& restored = std::get<RestoredWatch>(started);
  commands->info("Watch folder restored: {}", restored.watch_dir);
  (void)app.emit("watch-restored", restored.status_json);
}

void setup_app(Application& app, const SetupData& data, const SetupServices& services) {
  if (!data.started_hidden) show_main_window(app);
  log::logger("korvane_lib")->info("Korvane starting up...");
  for (const std::filesystem::path& file : data.launch_files) allow_file_preview(app, file);
  start_sign_in_check(app, services);
  restore_saved_watch(app, services);
  BackgroundState& background = app.background_state();
  // hidden is set before ready, so code that waits for ready finds the start mode already
  // recorded.
  background.hidden.store(data.started_hidden);
  background.ready.store(true);
  if (data.started_hidden) {
    log::logger("korvane_lib::integration::background")->info("Started at sign-in: staying in the notification area");
  }
  if (services.request_tray_refresh) services.request_tray_refresh(app);
}

}  // namespace korvane
