/*
 * Builds the GTK application, runs its main loop and routes work between threads. build fills the
 * shell, the state that all methods share, and run then blocks in the loop until request_exit or
 * another quit ends it. Window operations, event delivery and exit requests go through
 * run_on_main_thread, so GTK is touched on the thread that called build; run belongs on that same
 * thread. Longer work goes to the two pools.
 */
#include "platform/desktop/desktop_app.h"

#include <glib-unix.h>

#include <csignal>
#include <utility>

#include "app/events.h"
#include "platform/desktop/gtk_host_services.h"
#include "platform/desktop/shell.h"
#include "platform/log.h"
#include "platform/main_loop.h"

namespace korvane::desktop {
namespace {

constexpr const char* kLogTarget = "korvane_lib::integration::startup";

// GLib calls this from the main loop rather than inside the signal handler, so ordinary code may
// run here. The source stays installed; a repeated signal changes nothing, because request_exit
// keeps the first status.
gboolean on_exit_signal(gpointer data) {
  static_cast<DesktopApp*>(data)->request_exit(0);
  return G_SOURCE_CONTINUE;
}

gboolean run_setup_hook(gpointer data) {
  auto* shell = static_cast<DesktopApp::Shell*>(data);
  if (shell->setup.setup_hook) shell->setup.setup_hook(*shell->app);
  return G_SOURCE_REMOVE;
}

}  // namespace

std::unique_ptr<HostServices> make_host_services(DesktopApp::Shell& shell) {
  return std::make_unique<GtkHostServices>(shell);
}

DesktopApp::Built DesktopApp::build(DesktopSetup setup) {
  Built built;
  if (!gtk_init_check(nullptr, nullptr)) {
    built.error = "cannot open a display";
    return built;
  }
  // The constructor is private, which rules out std::make_unique.
  std::unique_ptr<DesktopApp> app(new DesktopApp());
  app->shell_ = std::make_unique<Shell>();
  Shell& shell = *app->shell_;
  shell.app = app.get();
  shell.setup = std::move(setup);
  // Recorded before the window is created, since is_main_thread compares against it.
  shell.main_thread = std::this_thread::get_id();
  shell.host_services = make_host_services(shell);
  // Read through shell.setup because the parameter has been moved from; the context pointer must
  // be set.
  shell.scope = std::make_unique<AssetScope>(shell.setup.context->asset_scope_folders);
  shell.tasks = std::make_unique<platform::TaskPool>(4);
  shell.blocking = std::make_unique<platform::BlockingPool>();
  shell.tray_platform = make_indicator_tray_platform(shell);
  // On failure built.app stays empty, and the half-built application is destroyed on return.
  if (!create_main_window(shell, built.error)) return built;
  built.app = std::move(app);
  return built;
}

// The pools are dropped first, while the window and the rest of the shell still exist.
DesktopApp::~DesktopApp() {
  if (!shell_) return;
  shell_->tasks.reset();
  shell_->blocking.reset();
  if (shell_->window != nullptr) gtk_widget_destroy(shell_->window);
}

int DesktopApp::run() {
  Shell& shell = *shell_;
  g_unix_signal_add(SIGTERM, on_exit_signal, this);
  g_unix_signal_add(SIGINT, on_exit_signal, this);
  // Queued as an idle callback, so the setup hook runs from inside the loop and not before it.
  g_idle_add(run_setup_hook, &shell);
  // An exit requested before run leaves a status here, and the loop is then not entered. A loop
  // that ends without a status gives 0 below.
  if (!shell.exit_status) {
    shell.loop_running = true;
    gtk_main();
    shell.loop_running = false;
  }
  if (shell.setup.exit_hook) shell.setup.exit_hook(*this);
  save_window_state();
  return shell.exit_status.value_or(0);
}

// The first request wins: after request_exit(3), a SIGTERM asking for 0 still ends with 3.
// gtk_main_quit is called only while gtk_main runs; earlier requests are caught by the test in
// run.
void DesktopApp::request_exit(int status) {
  run_on_main_thread([this, status] {
    Shell& shell = *shell_;
    if (shell.exit_status) return;
    shell.exit_status = status;
    if (shell.loop_running) gtk_main_quit();
  });
}

// The check runs on the calling thread, so a refusal comes back directly. From another thread,
// success means the event was queued, not delivered; the strings are copied because the views may
// be gone by then.
platform::Outcome DesktopApp::emit(std::string_view event, std::string_view json) {
  platform::Outcome checked = check_event(event, json);
  if (!checked.ok()) return checked;
  run_on_main_thread([this, name = std::string(event), payload = std::string(json)] {
    deliver_event(*shell_, name, payload);
  });
  return platform::Outcome::success();
}

ConverterState& DesktopApp::converter_state() { return *shell_->setup.states.converter; }
WatchState& DesktopApp::watch_state() { return *shell_->setup.states.watch; }
IntegrationState& DesktopApp::integration_state() { return *shell_->setup.states.integration; }
BackgroundState& DesktopApp::background_state() { return *shell_->setup.states.background; }
AssetScope& DesktopApp::asset_scope() { return *shell_->scope; }

// On the main thread the work runs at once, before this returns, and so may overtake work that
// other threads posted earlier.
void DesktopApp::run_on_main_thread(std::function<void()> work) {
  if (is_main_thread()) {
    work();
    return;
  }
  platform::post_to_main_loop(std::move(work));
}

bool DesktopApp::is_main_thread() const { return std::this_thread::get_id() == shell_->main_thread; }

void DesktopApp::spawn_task(std::function<void()> task) { shell_->tasks->post(std::move(task)); }

void DesktopApp::spawn_blocking(std::function<void()> body) {
  // Passed without std::move, because the fallback still needs body when the post is refused.
  if (!shell_->blocking->post(body)) {
    log::logger(kLogTarget)->warn("A blocking task could not be started: no thread; running it on a task thread");
    shell_->tasks->post(std::move(body));
  }
}

bool DesktopApp::has_window(std::string_view label) { return label == "main" && shell_->window_exists.load(); }

bool DesktopApp::is_window_visible(std::string_view label) { return has_window(label) && shell_->window_visible.load(); }

// Off the main thread this answers success as soon as the call is posted, and the outcome of the
// later run is dropped. The window is looked up when the operation runs, as it may have closed in
// between.
platform::Outcome DesktopApp::on_window(std::string_view label, void (*operation)(Shell&)) {
  if (!is_main_thread()) {
    run_on_main_thread([this, label = std::string(label), operation] { on_window(label, operation); });
    return platform::Outcome::success();
  }
  if (!has_window(label) || shell_->window == nullptr) return platform::Outcome::failure(window_not_found(label));
  operation(*shell_);
  return platform::Outcome::success();
}

platform::Outcome DesktopApp::show_window(std::string_view label) {
  return on_window(label, [](Shell& shell) {
    gtk_widget_show_all(shell.window);
    gtk_window_deiconify(GTK_WINDOW(shell.window));
  });
}

platform::Outcome DesktopApp::hide_window(std::string_view label) {
  return on_window(label, [](Shell& shell) {
    // The geometry is recorded while the window is still shown.
    record_main_window_geometry(shell);
    gtk_widget_hide(shell.window);
  });
}

platform::Outcome DesktopApp::focus_window(std::string_view label) {
  return on_window(label, [](Shell& shell) {
    gtk_window_present(GTK_WINDOW(shell.window));
    if (shell.view != nullptr) gtk_widget_grab_focus(GTK_WIDGET(shell.view));
  });
}

void DesktopApp::save_window_state() {
  run_on_main_thread([this] { save_window_states(*shell_); });
}

// The condition is tested before the deadline, so even a zero timeout checks it once.
bool DesktopApp::pump_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    // Waits for the next event, but looks again at least every 10 ms.
    bool ticked = false;
    const guint tick = g_timeout_add(
        10,
        [](gpointer flag) {
          *static_cast<bool*>(flag) = true;
          return G_SOURCE_REMOVE;
        },
        &ticked);
    g_main_context_iteration(nullptr, TRUE);
    // An unfired timer must go before the next round, as it points to the local ticked. A fired
    // one has already removed itself.
    if (!ticked) g_source_remove(tick);
  }
  return true;
}

TrayPlatform* DesktopApp::tray_platform() { return shell_->tray_platform.get(); }

bool DesktopApp::page_loaded() const { return shell_->page_loaded; }

}  // namespace korvane::desktop
