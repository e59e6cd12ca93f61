// The tray as a StatusNotifierItem through libayatana-appindicator: the icon is written as a
// PNG into the application's runtime folder and named through the theme path, the tooltip is
// the indicator's title, shown and hidden are the statuses Active and Passive, and the menu
// goes over com.canonical.dbusmenu. Where no notification host runs, the library falls back to
// a status icon by itself.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <libayatana-appindicator/app-indicator.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "integration/tray/tray_platform.h"
#include "platform/desktop/shell.h"
#include "platform/user_folders.h"
#include "storage/atomic_write.h"

namespace korvane::desktop {
namespace {

namespace fs = std::filesystem;

// The installed application icon, for when the picture cannot be written.
constexpr const char* kInstalledIconName = "com.ravelostudio.korvane";

// Writes the picture as "<id>.png" into a folder of the runtime folder; that folder, or the
// empty path when it cannot be written.
fs::path write_icon_file(const std::string& id, const TrayImage& image) {
  const fs::path runtime = platform::app_runtime_folder();
  if (runtime.empty() || image.rgba.size() != std::size_t{image.width} * image.height * 4) return {};
  const fs::path folder = platform::private_folder(runtime / "tray-icons");
  if (folder.empty()) return {};
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(image.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8,
                                               static_cast<int>(image.width), static_cast<int>(image.height),
                                               static_cast<int>(image.width * 4), nullptr, nullptr);
  gchar* buffer = nullptr;
  gsize size = 0;
  const gboolean saved = gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "png", nullptr, nullptr);
  g_object_unref(pixbuf);
  if (!saved) return {};
  const int written = write_file_atomically(folder / (id + ".png"), std::string_view(buffer, size));
  g_free(buffer);
  return written == 0 ? folder : fs::path();
}

struct MenuHandler {
  std::function<void(std::string_view)>* on_menu;
  std::string id;
};

void on_item_activate(GtkMenuItem*, gpointer data) {
  auto* handler = static_cast<MenuHandler*>(data);
  if (*handler->on_menu) (*handler->on_menu)(handler->id);
}

void free_handler(gpointer data, GClosure*) { delete static_cast<MenuHandler*>(data); }

constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";
// How long a new indicator may take to register with a panel that is there.
constexpr guint kRegisterWaitMs = 2000;
constexpr int kMostRebuilds = 3;

class IndicatorIcon final : public TrayIcon {
 public:
  IndicatorIcon(TrayIconSpec spec, GDBusConnection* bus) : spec_(std::move(spec)), tooltip_(spec_.tooltip) {
    for (const TrayMenuEntry& entry : spec_.menu) {
      if (entry.id == "tray-status") status_text_ = entry.text;
    }
    if (bus != nullptr) {
      watch_ = g_bus_watch_name_on_connection(bus, kWatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE, on_watcher_appeared,
                                              on_watcher_vanished, this, nullptr);
    }
  }
  ~IndicatorIcon() override {
    if (watch_ != 0) g_bus_unwatch_name(watch_);
    if (check_ != 0) g_source_remove(check_);
    tear_down();
  }

  bool create(std::string& error) {
    theme_ = write_icon_file(spec_.id, spec_.image);
    if (!build()) {
      error = "the indicator could not be made";
      return false;
    }
    return true;
  }

  platform::Outcome set_status_text(const std::string& text) override {
    status_text_ = text;
    if (status_item_ == nullptr) return platform::Outcome::failure("the menu has no status item");
    gtk_menu_item_set_label(GTK_MENU_ITEM(status_item_), text.c_str());
    return platform::Outcome::success();
  }

  platform::Outcome set_tooltip(const std::string& text) override {
    tooltip_ = text;
    app_indicator_set_title(indicator_, text.c_str());
    return platform::Outcome::success();
  }

  platform::Outcome set_visible(bool visible) override {
    visible_ = visible;
    app_indicator_set_status(indicator_, visible ? APP_INDICATOR_STATUS_ACTIVE : APP_INDICATOR_STATUS_PASSIVE);
    return platform::Outcome::success();
  }

 private:
  // The indicator and its menu with the texts and visibility last given.
  bool build() {
    const std::string icon_name = theme_.empty() ? kInstalledIconName : spec_.id;
    indicator_ = theme_.empty()
                     ? app_indicator_new(spec_.id.c_str(), icon_name.c_str(), APP_INDICATOR_CATEGORY_APPLICATION_STATUS)
                     : app_indicator_new_with_path(spec_.id.c_str(), icon_name.c_str(),
                                                   APP_INDICATOR_CATEGORY_APPLICATION_STATUS, theme_.c_str());
    if (indicator_ == nullptr) return false;
    registered_ = false;
    g_signal_connect(indicator_, "connection-changed", G_CALLBACK(on_connection_changed), this);
    menu_ = gtk_menu_new();
    g_object_ref_sink(menu_);
    GtkWidget* activate_item = nullptr;
    for (const TrayMenuEntry& entry : spec_.menu) {
      const std::string& text = entry.id == "tray-status" ? status_text_ : entry.text;
      GtkWidget* item = entry.separator ? gtk_separator_menu_item_new() : gtk_menu_item_new_with_label(text.c_str());
      if (!entry.separator) {
        gtk_widget_set_sensitive(item, entry.enabled);
        g_signal_connect_data(item, "activate", G_CALLBACK(on_item_activate), new MenuHandler{&spec_.on_menu, entry.id},
                              free_handler, GConnectFlags(0));
        if (entry.id == "tray-status") status_item_ = item;
        if (!spec_.activate_item_id.empty() && entry.id == spec_.activate_item_id) activate_item = item;
      }
      gtk_menu_shell_append(GTK_MENU_SHELL(menu_), item);
    }
    gtk_widget_show_all(menu_);
    app_indicator_set_menu(indicator_, GTK_MENU(menu_));
    if (activate_item != nullptr) app_indicator_set_secondary_activate_target(indicator_, activate_item);
    app_indicator_set_title(indicator_, tooltip_.c_str());
    // Shown from now on, whether or not a panel is there yet: it may start after us.
    app_indicator_set_status(indicator_, visible_ ? APP_INDICATOR_STATUS_ACTIVE : APP_INDICATOR_STATUS_PASSIVE);
    return true;
  }

  void tear_down() {
    if (indicator_ != nullptr) {
      g_signal_handlers_disconnect_by_data(indicator_, this);
      g_object_unref(indicator_);
      indicator_ = nullptr;
    }
    if (menu_ != nullptr) {
      gtk_widget_destroy(menu_);
      g_object_unref(menu_);
      menu_ = nullptr;
    }
    status_item_ = nullptr;
  }

  static void on_connection_changed(AppIndicator*, gboolean connected, gpointer self) {
    static_cast<IndicatorIcon*>(self)->registered_ = connected != FALSE;
  }

  static void on_watcher_appeared(GDBusConnection*, const gchar*, const gchar*, gpointer data) {
    auto* self = static_cast<IndicatorIcon*>(data);
    self->watcher_present_ = true;
    if (self->check_ == 0) self->check_ = g_timeout_add(kRegisterWaitMs, on_check, self);
  }

  static void on_watcher_vanished(GDBusConnection*, const gchar*, gpointer data) {
    static_cast<IndicatorIcon*>(data)->watcher_present_ = false;
  }

  // libayatana-appindicator can miss a panel that is already there (it may ask for the watcher
  // before its own bus connection exists, and then never asks again): an indicator still not
  // registered while the panel is there is made anew.
  static gboolean on_check(gpointer data) {
    auto* self = static_cast<IndicatorIcon*>(data);
    self->check_ = 0;
    if (self->watcher_present_ && !self->registered_ && self->rebuilds_ < kMostRebuilds) {
      ++self->rebuilds_;
      self->tear_down();
      if (self->build()) self->check_ = g_timeout_add(kRegisterWaitMs, on_check, self);
    }
    return G_SOURCE_REMOVE;
  }

  TrayIconSpec spec_;
  fs::path theme_;
  std::string status_text_;
  std::string tooltip_;
  bool visible_ = true;
  AppIndicator* indicator_ = nullptr;
  GtkWidget* menu_ = nullptr;
  GtkWidget* status_item_ = nullptr;
  guint watch_ = 0;
  guint check_ = 0;
  bool watcher_present_ = false;
  bool registered_ = false;
  int rebuilds_ = 0;
};

class IndicatorPlatform final : public TrayPlatform {
 public:
  explicit IndicatorPlatform(DesktopApp::Shell& shell) : shell_(shell) {}
  ~IndicatorPlatform() override {
    if (session_bus_ != nullptr) g_object_unref(session_bus_);
  }

  std::optional<TrayImage> window_icon() override {
    const AppContext* context = shell_.setup.context;
    if (context == nullptr || !context->window_icon) return std::nullopt;
    const RgbaIcon& icon = *context->window_icon;
    return TrayImage{icon.width, icon.height, std::vector<std::uint8_t>(icon.pixels.begin(), icon.pixels.end())};
  }

  std::unique_ptr<TrayIcon> create_icon(TrayIconSpec spec, std::string& error) override {
    // A new indicator asks for its session-bus connection and for the panel's watcher at
    // once; when the watcher's answer comes first, libayatana-appindicator uses a connection
    // it does not have yet and the icon never registers. With the process's connection made
    // beforehand, its own request completes at once, ahead of the watcher's round trip.
    if (session_bus_ == nullptr) session_bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    auto icon = std::make_unique<IndicatorIcon>(std::move(spec), session_bus_);
    if (!icon->create(error)) return nullptr;
    return icon;
  }

 private:
  DesktopApp::Shell& shell_;
  GDBusConnection* session_bus_ = nullptr;
};

}  // namespace

std::unique_ptr<TrayPlatform> make_indicator_tray_platform(DesktopApp::Shell& shell) {
  return std::make_unique<IndicatorPlatform>(shell);
}

}  // namespace korvane::desktop
