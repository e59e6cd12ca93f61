/*
 * Builds the GTK window around a WebKit web view, follows its state, and reads and writes the
 * window state file. The web context and the content manager are made first, then the view from
 * both, then the window, and the page is loaded last, once the handlers are connected. Most
 * handlers get the Shell as their data pointer and keep its flags, pointers and geometry current,
 * so it must outlive the window. A close request can be refused; once the window is destroyed, the
 * pointers are cleared and the application is asked to exit.
 */
#include <system_error>

#include "platform/desktop/shell.h"
#include "platform/log.h"

namespace korvane::desktop {
namespace {

constexpr const char* kLogTarget = "korvane_lib::integration::startup";
constexpr const char* kMainWindow = "main";

// The cast is unchecked: data must be the Shell address given when the signal was connected.
DesktopApp::Shell& shell_of(gpointer data) { return *static_cast<DesktopApp::Shell*>(data); }

gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  DesktopApp::Shell& shell = shell_of(data);
  // Recorded before the close is decided, because a window that is hidden or gone can no longer be
  // measured.
  record_main_window_geometry(shell);
  const bool keep = shell.setup.close_requested && shell.setup.close_requested(*shell.app);
  // TRUE stops GTK's default handler, which would destroy the window. Without a close_requested
  // callback the result is FALSE and the window goes.
  return keep ? TRUE : FALSE;
}

// Serves both "show" and "hide": GTK runs its own handler first for these, so the widget's flag
// already has its new value here.
void on_visibility(GtkWidget* window, gpointer data) {
  shell_of(data).window_visible.store(gtk_widget_get_visible(window));
}

void on_destroy(GtkWidget*, gpointer data) {
  DesktopApp::Shell& shell = shell_of(data);
  // Cleared before the exit is requested: work still running during shutdown tests these pointers
  // and returns early. The last recorded geometry stays, so save_window_states can still write it.
  shell.window_exists.store(false);
  shell.window_visible.store(false);
  shell.window = nullptr;
  shell.view = nullptr;
  // The only window is gone: the application ends.
  shell.app->request_exit(0);
}

gboolean on_configure(GtkWidget*, GdkEvent*, gpointer data) {
  record_main_window_geometry(shell_of(data));
  // FALSE passes the event on to GTK, which needs it for its own layout.
  return FALSE;
}

gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer data) {
  // new_window_state holds the full set of state bits after the change, so an event about
  // something else, such as focus, leaves the answer right.
  shell_of(data).maximized = (event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
  return FALSE;
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  if (event == WEBKIT_LOAD_STARTED) shell_of(data).page_loaded = false;
  // WebKit reports FINISHED after a failed load as well, so true means that the load ended, not
  // that it succeeded.
  if (event == WEBKIT_LOAD_FINISHED) shell_of(data).page_loaded = true;
}

// The page stays on its own scheme and never opens windows.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  // FALSE leaves the decision to WebKit's default handling; TRUE says it was made here.
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  // A string_view must not be built from a null pointer, so a missing URI is compared as empty
  // text.
  const std::string_view target = uri != nullptr ? uri : "";
  const std::string own = std::string(kPageOrigin) + "/";
  if (target == kPageOrigin || target.substr(0, own.size()) == own) return FALSE;
  log::logger(kLogTarget)->warn("Navigation to {} was refused", target);
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer) {
  log::logger(kLogTarget)->warn("The page's process ended ({}); loading the page again",
                                reason == WEBKIT_WEB_PROCESS_CRASHED ? "crashed" : "ended by the system");
  // The reload starts a new process and passes through on_load_changed again, so page_loaded drops
  // to false and returns. Script state of the old page is lost.
  webkit_web_view_reload(view);
}

void apply_icon(GtkWindow* window, const RgbaIcon& icon) {
  // Four bytes a pixel: a 32 by 32 icon needs 4096 bytes, and a shorter buffer would be read past
  // its end. Widening to size_t comes before the multiplication, so large sizes do not wrap in a
  // narrower type.
  if (icon.width == 0 || icon.height == 0 || icon.pixels.size() < std::size_t{icon.width} * icon.height * 4) return;
  // The pixels are not copied. They must live as long as the pixbuf, which the window keeps after
  // this function returns.
  GBytes* bytes = g_bytes_new_static(icon.pixels.data(), icon.pixels.size());
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width),
                                                static_cast<int>(icon.height), static_cast<int>(icon.width * 4));
  g_bytes_unref(bytes);
  gtk_window_set_icon(window, pixbuf);
  g_object_unref(pixbuf);
}

void set_min_size(GtkWindow* window, int width, int height) {
  GdkGeometry hints{};
  hints.min_width = width;
  hints.min_height = height;
  // The mask makes GTK read the minimum fields alone, so the zeroed rest sets no maximum.
  gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
}

// The caller owns the context returned. The data folder decides whether it gets its own data
// manager; without one, WebKit's default locations apply.
WebKitWebContext* make_web_context(const DesktopSetup& setup) {
  for (const auto& folder : {setup.website_data_folder, setup.website_cache_folder}) {
    // A folder that cannot be made does not stop the start; the error code overload keeps
    // create_directories from throwing for it.
    std::error_code ignored;
    if (!folder.empty()) std::filesystem::create_directories(folder, ignored);
  }
  WebKitWebsiteDataManager* data = nullptr;
  if (!setup.website_data_folder.empty()) {
    data = WEBKIT_WEBSITE_DATA_MANAGER(g_object_new(
        WEBKIT_TYPE_WEBSITE_DATA_MANAGER, "base-data-directory", setup.website_data_folder.c_str(),
        "base-cache-directory",
        (setup.website_cache_folder.empty() ? setup.website_data_folder : setup.website_cache_folder).c_str(),
        nullptr));
  }
  WebKitWebContext* context = data != nullptr ? webkit_web_context_new_with_website_data_manager(data)
                                              : webkit_web_context_new();
  // The context holds its own reference to the manager, so the one from g_object_new is given up.
  if (data != nullptr) g_object_unref(data);
  return context;
}

// WebKitWebDriver asks for a webview to drive: the window's own.
WebKitWebView* on_automation_web_view(WebKitAutomationSession*, gpointer data) {
  return static_cast<DesktopApp::Shell*>(data)->view;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, "Korvane");
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  // WebKit asks for the view on the session and not on the context, so this is connected anew for
  // each session.
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_web_view), data);
}

}  // namespace

// Runs on the main thread. False comes back just when the view could not be made, with the reason
// in error; true means the load has begun, not that the page is ready or the window shown.
bool create_main_window(DesktopApp::Shell& shell, std::string& error) {
  const AppContext& context = *shell.setup.context;
  const WindowConfig& config = context.main_window;
  if (!shell.setup.window_state_file.empty()) shell.saved_states = read_window_states(shell.setup.window_state_file);

  shell.web_context = make_web_context(shell.setup);
  if (shell.setup.automation) {
    webkit_web_context_set_automation_allowed(shell.web_context, TRUE);
    g_signal_connect(shell.web_context, "automation-started", G_CALLBACK(on_automation_started), &shell);
  }
  register_uri_schemes(shell);
  shell.content = webkit_user_content_manager_new();
  // Needs shell.content, and must come before the load below because its scripts run at document
  // start.
  install_page_bridge(shell);

  // These three properties can be set at construction only, which is why the context and the
  // manager exist before the view.
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", shell.web_context,
                                            "user-content-manager", shell.content, "is-controlled-by-automation",
                                            shell.setup.automation ? TRUE : FALSE, nullptr));
  if (view == nullptr) {
    error = "the webview could not be created";
    return false;
  }
  shell.view = WEBKIT_WEB_VIEW(view);
  WebKitSettings* settings = webkit_web_view_get_settings(shell.view);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, shell.setup.automation ? TRUE : FALSE);
  // Connected before the load is requested, so that its first signals and policy decisions are not
  // missed.
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), &shell);
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), &shell);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), &shell);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  // Set before the geometry calls below, which reach the window through the shell.
  shell.window = window;
  gtk_window_set_title(GTK_WINDOW(window), std::string(config.title).c_str());
  gtk_window_set_default_size(GTK_WINDOW(window), config.width, config.height);
  set_min_size(GTK_WINDOW(window), config.min_width, config.min_height);
  gtk_window_set_resizable(GTK_WINDOW(window), config.resizable);
  if (config.centered) gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
  if (context.window_icon) apply_icon(GTK_WINDOW(window), *context.window_icon);
  // The window takes over the view and destroys it with itself, hence on_destroy clears both
  // pointers.
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "delete-event", G_CALLBACK(on_delete), &shell);
  g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), &shell);
  g_signal_connect(window, "show", G_CALLBACK(on_visibility), &shell);
  g_signal_connect(window, "hide", G_CALLBACK(on_visibility), &shell);
  shell.window_exists.store(true);
  g_signal_connect(window, "configure-event", G_CALLBACK(on_configure), &shell);
  g_signal_connect(window, "window-state-event", G_CALLBACK(on_window_state), &shell);
  if (config.file_drop) install_file_drop(shell);
  // After the configured size and centring, because a saved geometry replaces them.
  if (shell.setup.restore_window_state) restore_main_window_geometry(shell);
  // Creates the native window without showing it, so it exists even when config.visible is false.
  gtk_widget_realize(window);

  // The two parts are joined as they are, so config.page has to start with a slash:
  // on_decide_policy accepts the bare origin or the origin followed by "/".
  const std::string page = std::string(kPageOrigin) + std::string(config.page);
  webkit_web_view_load_uri(shell.view, page.c_str());
  // The view starts hidden like any new GTK widget, so showing the window alone would leave it
  // empty.
  if (config.visible) gtk_widget_show_all(window);
  return true;
}

void restore_main_window_geometry(DesktopApp::Shell& shell) {
  const auto saved = shell.saved_states.find(kMainWindow);
  if (saved == shell.saved_states.end()) return;
  const WindowGeometry& geometry = saved->second;
  GtkWindow* window = GTK_WINDOW(shell.window);
  gtk_window_set_default_size(window, geometry.width, geometry.height);
  // A rectangle that lies on no monitor (one since unplugged) keeps the centred position.
  GdkDisplay* display = gdk_display_get_default();
  const GdkRectangle rect{geometry.x, geometry.y, geometry.width, geometry.height};
  bool on_a_monitor = false;
  // One overlapping monitor is enough. With a single 1920 by 1080 monitor at 0,0, a window saved
  // at x 1900, y 100 overlaps by 20 pixels and is moved there; one saved at x 2000 is not. Without
  // a display the loop does not run.
  for (int i = 0; display != nullptr && i < gdk_display_get_n_monitors(display); ++i) {
    GdkRectangle area{};
    gdk_monitor_get_geometry(gdk_display_get_monitor(display, i), &area);
    on_a_monitor = on_a_monitor || gdk_rectangle_intersect(&rect, &area, nullptr);
  }
  if (on_a_monitor) {
    gtk_window_set_position(window, GTK_WIN_POS_NONE);
    gtk_window_move(window, geometry.x, geometry.y);
  }
  if (geometry.maximized) gtk_window_maximize(window);
  // The rectangle and the maximised flag are kept apart in the shell; save_window_states joins
  // them again.
  shell.geometry = geometry;
  shell.geometry->maximized = false;
  // Set by hand because the window-state event comes later. Until then this keeps
  // record_main_window_geometry from replacing the restored rectangle.
  shell.maximized = geometry.maximized;
}

void record_main_window_geometry(DesktopApp::Shell& shell) {
  // A maximised window is skipped so that the geometry stays the one to return to when it is
  // unmaximised.
  if (shell.window == nullptr || !gtk_widget_get_visible(shell.window) || shell.maximized) return;
  WindowGeometry geometry;
  gtk_window_get_position(GTK_WINDOW(shell.window), &geometry.x, &geometry.y);
  gtk_window_get_size(GTK_WINDOW(shell.window), &geometry.width, &geometry.height);
  if (geometry.width > 0 && geometry.height > 0) shell.geometry = geometry;
}

void save_window_states(DesktopApp::Shell& shell) {
  if (shell.setup.window_state_file.empty()) return;
  record_main_window_geometry(shell);
  // Empty when nothing was restored or recorded; the file is then left as it is.
  if (!shell.geometry) return;
  WindowGeometry geometry = *shell.geometry;
  geometry.maximized = shell.maximized;
  // Replaces the entry of this window alone; others read from the file at the start are written
  // back unchanged.
  shell.saved_states[kMainWindow] = geometry;
  if (auto failure = write_window_states(shell.setup.window_state_file, shell.saved_states)) {
    log::logger(kLogTarget)->warn("Window state could not be saved: {}", *failure);
  }
}

}  // namespace korvane::desktop
