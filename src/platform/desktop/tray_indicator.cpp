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

class IndicatorIcon final : public TrayIcon {
 public:
  explicit IndicatorIcon(TrayIconSpec spec) : spec_(std::move(spec)) {}
  ~IndicatorIcon() override {
    if (indicator_ != nullptr) g_object_unref(indicator_);
    if (menu_ != nullptr) gtk_widget_destroy(menu_);
    if (menu_ != nullptr) g_object_unref(menu_);
  }

  bool create(std::string& error) {
    const fs::path theme = write_icon_file(spec_.id, spec_.image);
    const std::string icon_name = theme.empty() ? kInstalledIconName : spec_.id;
    indicator_ = theme.empty()
                     ? app_indicator_new(spec_.id.c_str(), icon_name.c_str(), APP_INDICATOR_CATEGORY_APPLICATION_STATUS)
                     : app_indicator_new_with_path(spec_.id.c_str(), icon_name.c_str(),
                                                   APP_INDICATOR_CATEGORY_APPLICATION_STATUS, theme.c_str());
    if (indicator_ == nullptr) {
      error = "the indicator could not be made";
      return false;
    }
    menu_ = gtk_menu_new();
    g_object_ref_sink(menu_);
    GtkWidget* activate_item = nullptr;
    for (const TrayMenuEntry& entry : spec_.menu) {
      GtkWidget* item = entry.separator ? gtk_separator_menu_item_new() : gtk_menu_item_new_with_label(entry.text.c_str());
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
    app_indicator_set_title(indicator_, spec_.tooltip.c_str());
    // Shown from now on, whether or not a panel is there yet: it may start after us.
    app_indicator_set_status(indicator_, APP_INDICATOR_STATUS_ACTIVE);
    return true;
  }

  platform::Outcome set_status_text(const std::string& text) override {
    if (status_item_ == nullptr) return platform::Outcome::failure("the menu has no status item");
    gtk_menu_item_set_label(GTK_MENU_ITEM(status_item_), text.c_str());
    return platform::Outcome::success();
  }

  platform::Outcome set_tooltip(const std::string& text) override {
    app_indicator_set_title(indicator_, text.c_str());
    return platform::Outcome::success();
  }

  platform::Outcome set_visible(bool visible) override {
    app_indicator_set_status(indicator_, visible ? APP_INDICATOR_STATUS_ACTIVE : APP_INDICATOR_STATUS_PASSIVE);
    return platform::Outcome::success();
  }

 private:
  TrayIconSpec spec_;
  AppIndicator* indicator_ = nullptr;
  GtkWidget* menu_ = nullptr;
  GtkWidget* status_item_ = nullptr;
};

class IndicatorPlatform final : public TrayPlatform {
 public:
  explicit IndicatorPlatform(DesktopApp::Shell& shell) : shell_(shell) {}

  std::optional<TrayImage> window_icon() override {
    const AppContext* context = shell_.setup.context;
    if (context == nullptr || !context->window_icon) return std::nullopt;
    const RgbaIcon& icon = *context->window_icon;
    return TrayImage{icon.width, icon.height, std::vector<std::uint8_t>(icon.pixels.begin(), icon.pixels.end())};
  }

  std::unique_ptr<TrayIcon> create_icon(TrayIconSpec spec, std::string& error) override {
    auto icon = std::make_unique<IndicatorIcon>(std::move(spec));
    if (!icon->create(error)) return nullptr;
    return icon;
  }

 private:
  DesktopApp::Shell& shell_;
};

}  // namespace

std::unique_ptr<TrayPlatform> make_indicator_tray_platform(DesktopApp::Shell& shell) {
  return std::make_unique<IndicatorPlatform>(shell);
}

}  // namespace korvane::desktop
