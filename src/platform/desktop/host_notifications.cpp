// Notifications through libnotify. Its calls wait on the session bus, so they run on the
// blocking pool, one at a time. "Permission" is whether a notification server answers.
#include <libnotify/notify.h>

#include "platform/desktop/gtk_host_services.h"
#include "platform/log.h"

namespace korvane::desktop {
namespace {

constexpr const char* kLogTarget = "korvane_lib::integration::notifications";
// The icon the package installs, and the menu entry the server may take name and icon from.
constexpr const char* kIconName = "com.ravelostudio.korvane";
constexpr const char* kDesktopEntry = "korvane";

// With libnotify set up under the application's name (lock held).
bool server_answers(const AppContext& context) {
  if (!notify_is_initted() && !notify_init(std::string(context.product_name).c_str())) return false;
  char* name = nullptr;
  char* vendor = nullptr;
  char* version = nullptr;
  char* spec = nullptr;
  const bool answers = notify_get_server_info(&name, &vendor, &version, &spec);
  g_free(name);
  g_free(vendor);
  g_free(version);
  g_free(spec);
  return answers;
}

// A server that reads markup in bodies gets the body escaped, so it shows as typed.
bool server_reads_body_markup() {
  GList* caps = notify_get_server_caps();
  bool markup = false;
  for (GList* cap = caps; cap != nullptr; cap = cap->next) {
    markup = markup || g_strcmp0(static_cast<const char*>(cap->data), "body-markup") == 0;
  }
  g_list_free_full(caps, g_free);
  return markup;
}

std::string escaped_markup(const std::string& text) {
  gchar* escaped = g_markup_escape_text(text.c_str(), static_cast<gssize>(text.size()));
  std::string out = escaped;
  g_free(escaped);
  return out;
}

}  // namespace

void GtkHostServices::notification_server_answers(std::function<void(bool)> done) {
  shell_.app->spawn_blocking([this, done = std::move(done)] {
    bool answers = false;
    {
      std::lock_guard lock(notify_mutex_);
      answers = server_answers(*shell_.setup.context);
    }
    done(answers);
  });
}

void GtkHostServices::show_notification(const NotificationRequest& request, OutcomeDone done) {
  shell_.app->spawn_blocking([this, title = plain_text(request.title),
                              body = request.body ? plain_text(*request.body) : std::string(), done = std::move(done)] {
    std::string failure;
    {
      std::lock_guard lock(notify_mutex_);
      // No server: nothing to show, and nothing went wrong.
      if (!server_answers(*shell_.setup.context)) return done(platform::Outcome::success());
      const std::string shown_body = server_reads_body_markup() ? escaped_markup(body) : body;
      NotifyNotification* notification =
          notify_notification_new(title.c_str(), shown_body.empty() ? nullptr : shown_body.c_str(), kIconName);
      notify_notification_set_hint_string(notification, "desktop-entry", kDesktopEntry);
      GError* error = nullptr;
      if (!notify_notification_show(notification, &error)) {
        failure = error != nullptr ? error->message : "the notification server refused it";
        if (error != nullptr) g_error_free(error);
      }
      g_object_unref(notification);
    }
    if (failure.empty()) return done(platform::Outcome::success());
    log::logger(kLogTarget)->warn("A notification could not be shown: {}", failure);
    done(platform::Outcome::failure("Couldn't show the notification: " + failure));
  });
}

}  // namespace korvane::desktop
