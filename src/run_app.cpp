#include "run_app.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <variant>
#include <vector>

#include "app/app_log.h"
#include "app/commands/command_list.h"
#include "app/commands/watch_commands.h"
#include "app/setup/setup_app.h"
#include "app/startup_states.h"
#include "app/window_state_file.h"
#include "build_variant.h"
#include "context/app_context.h"
#include "integration/autostart/reconcile_autostart.h"
#include "integration/background/background.h"
#include "integration/single_instance/second_launch.h"
#include "integration/single_instance/single_instance.h"
#include "integration/startup/desktop_services.h"
#include "integration/startup/launch_args.h"
#include "integration/startup/run_events.h"
#include "integration/startup/startup_lock.h"
#include "platform/desktop/desktop_app.h"
#include "platform/log.h"
#include "platform/threads.h"
#include "platform/user_folders.h"
#include "storage/settings/settings_file.h"
#include "watch/persist/config_dir.h"
#include "watch/persist/saved_watch_config.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kContextThreadStack = 8u << 20;  // 8 MiB

// Ends the process after the log is written out. Static destructors do not run: detached
// workers (a watch still finishing a file) may be using what they would tear down.
[[noreturn]] void end_process(int status) {
  log::flush_all();
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(status);
}

[[noreturn]] void fail_start(const std::string& text) {
  std::fprintf(stderr, "%s\n", text.c_str());
  end_process(101);
}

// Whether the saved geometry of "main" is applied: not when the settings load with
// rememberWindowPosition off (the geometry is still recorded and saved).
bool restore_window_state_setting() {
  std::lock_guard lock(settings_lock());
  Result<AppSettings> settings = load_settings();
  return !settings.ok() || settings->rememberWindowPosition;
}

// The pieces of other parts that the setup hook calls, as far as they are built.
SetupServices setup_services() {
  SetupServices services;
  services.reconcile_autostart = reconcile_autostart;
  services.start_watch = start_restored_watch;
  services.request_tray_refresh = request_tray_refresh;
  return services;
}

}  // namespace

int run_app(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + std::min(argc, 1), argv + argc);
  if (!all_valid_utf8(arguments)) {
    relaunch_self(valid_utf8_arguments(arguments));
    return 0;
  }

  // Read now: an update replaces this file, and the path must not be read after that.
  const fs::path executable = running_executable().value_or(fs::path());
  std::error_code error;
  std::optional<fs::path> working_directory;
  if (fs::path current = fs::current_path(error); !error) working_directory = std::move(current);
  const bool sign_in = is_sign_in_launch(arguments);
  std::vector<fs::path> launch_files = launch_file_list(arguments, working_directory);

  bool started_hidden = false;
  if (sign_in) {
    if (!std::holds_alternative<WatchConfig>(read_saved_watch_config())) return 0;
    started_hidden = load_startup_flags().run_in_background;
  }
  SetupData setup_data{launch_files, started_hidden};

  std::optional<platform::UniqueFd> startup_lock = acquire_startup_lock(startup_lock_path());

  // The framework's pieces, in order: single instance, window state, then the log. A launch
  // while Korvane runs hands its files over and ends.
  SingleInstance::Acquired instance = SingleInstance::acquire(platform::app_runtime_folder());
  if (std::holds_alternative<SingleInstance::AlreadyRunning>(instance)) {
    startup_lock.reset();
    std::vector<std::string> launch(argv, argv + argc);
    return hand_over_to_running_instance(platform::app_runtime_folder(), launch, working_directory);
  }
  const bool restore_window_state = restore_window_state_setting();
  install_application_log();
  if (auto* unavailable = std::get_if<SingleInstance::Unavailable>(&instance)) {
    log::logger("korvane_lib::integration::startup")
        ->warn("Second launches will start another Korvane: {}", unavailable->reason);
  }

  ManagedStates states = initial_managed_states(std::move(launch_files));

  std::optional<AppContext> context;
  auto context_thread = platform::start_thread(
      [&context] {
        try {
          context = build_context(embedded_page_assets());
        } catch (const std::exception& fault) {
          std::fprintf(stderr, "building the application context failed: %s\n", fault.what());
        }
      },
      kContextThreadStack);
  if (!context_thread) fail_start("unable to create thread with 8MiB stack");
  context_thread->join();
  if (!context) fail_start("failed to create the generated application context");
  adjust_updater_config(context->plugins.updater);
  provide_desktop_services(*states.integration, context->plugins.updater, context->version,
                           executable);

  desktop::DesktopSetup setup;
  setup.context = &*context;
  setup.commands = &default_command_table();
  setup.states = std::move(states);
  if (Result<fs::path> folder = config_dir(); folder.ok()) setup.window_state_file = *folder / kWindowStateFileName;
  setup.restore_window_state = restore_window_state;
  setup.automation = is_automation_launch(arguments);
  setup.website_data_folder = platform::app_data_folder();
  setup.website_cache_folder = platform::app_cache_folder();
  setup.setup_hook = [setup_data = std::move(setup_data)](Application& app) {
    setup_app(app, setup_data, setup_services());
    after_setup(app);
  };
  setup.close_requested = handle_main_window_close_request;
  setup.exit_hook = handle_exit;
  desktop::DesktopApp::Built built = desktop::DesktopApp::build(std::move(setup));
  if (!built.app) fail_start("error while building the application: " + built.error);
  if (auto* held = std::get_if<std::unique_ptr<SingleInstance>>(&instance)) {
    std::shared_ptr<SingleInstance> holder = std::move(*held);
    built.app->integration_state().single_instance = holder;
    serve_second_launches(*holder, *built.app);
  }

  startup_lock.reset();
  end_process(built.app->run());
}

}  // namespace korvane
