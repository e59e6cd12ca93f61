// Opening an address or a path with the system's default handler, through GIO.
#include <memory>

#include "platform/desktop/gtk_host_services.h"

namespace korvane::desktop {
namespace {

// Starts the default application for a URI and reports the outcome later through the callback.
// open_with_system first turns a path into a file URI, then starts the launch with a heap copy of
// the callback; on_launched takes that copy back, answers success or GIO's error text, and frees
// it.
void on_launched(GObject*, GAsyncResult* result, gpointer data) {
  std::unique_ptr<HostServices::OutcomeDone> done(static_cast<HostServices::OutcomeDone*>(data));
  GError* error = nullptr;
  if (g_app_info_launch_default_for_uri_finish(result, &error)) return (*done)(platform::Outcome::success());
  const std::string text = error != nullptr ? error->message : "no application opened it";
  if (error != nullptr) g_error_free(error);
  (*done)(platform::Outcome::failure(text));
}

}  // namespace

void GtkHostServices::open_with_system(const OpenTarget& target, OutcomeDone done) {
  std::string uri = target.text;
  if (target.kind == OpenTarget::Kind::Path) {
    GFile* file = g_file_new_for_path(target.text.c_str());
    gchar* file_uri = g_file_get_uri(file);
    uri = file_uri;
    g_free(file_uri);
    g_object_unref(file);
  }
  GdkDisplay* display = shell_.window != nullptr ? gtk_widget_get_display(shell_.window) : gdk_display_get_default();
  GAppLaunchContext* launch = display != nullptr ? G_APP_LAUNCH_CONTEXT(gdk_display_get_app_launch_context(display))
                                                 : g_app_launch_context_new();
  g_app_info_launch_default_for_uri_async(uri.c_str(), launch, nullptr, on_launched, new OutcomeDone(std::move(done)));
  g_object_unref(launch);
}

}  // namespace korvane::desktop
