/*
 * Shows, updates and hides the tray icon and routes its menu and click events to the application.
 * update_tray creates the icon when there is none and keeps it in the background state; later
 * calls set only the texts that changed and bring a hidden icon back. The picture is the window's
 * icon, else the built-in PNG, else a drawn square. Menu ids tie tray_menu, which writes them, to
 * parse_tray_menu_id, which turns them into actions.
 */
#include "integration/tray/tray.h"

#include <png.h>

#include <utility>

#include "app/application.h"
#include "integration/background/background.h"
#include "integration/background/background_state.h"
#include "integration/tray/builtin_tray_icon.h"
#include "integration/background/app_watch_host.h"
#include "platform/log.h"

namespace korvane {
namespace {

constexpr const char* kLogTarget = "korvane_lib::integration::tray";
constexpr std::uint32_t kIconSize = 32;

}  // namespace

TrayImage plain_tray_icon() {
  TrayImage image{kIconSize, kIconSize, std::vector<std::uint8_t>(kIconSize * kIconSize * 4)};
  for (std::uint32_t y = 0; y < kIconSize; ++y) {
    for (std::uint32_t x = 0; x < kIconSize; ++x) {
      // Two pixels on each side: columns and rows 0, 1, 30 and 31.
      const bool border = x < 2 || y < 2 || x >= kIconSize - 2 || y >= kIconSize - 2;
      // Rows follow each other without padding, four bytes a pixel: x = 1, y = 2 starts at byte (2
      // * 32 + 1) * 4 = 260.
      std::uint8_t* pixel = &image.rgba[(y * kIconSize + x) * 4];
      pixel[0] = border ? 0x1E : 0x3B;
      pixel[1] = border ? 0x3A : 0x82;
      pixel[2] = border ? 0x8A : 0xF6;
      pixel[3] = 0xFF;
    }
  }
  return image;
}

namespace {

std::vector<TrayMenuEntry> tray_menu(const std::string& status_line) {
  // The ids must match those in parse_tray_menu_id; "tray-status" has no action there, so an event
  // for it does nothing.
  return {
      {"tray-open", "Open Korvane", true, false},
      {"", "", true, true},
      {"tray-status", status_line, false, false},
      {"tray-stop-watching", "Stop watching", true, false},
      {"", "", true, true},
      {"tray-quit", "Quit Korvane", true, false},
  };
}

}  // namespace

std::optional<TrayMenuAction> parse_tray_menu_id(std::string_view id) {
  if (id == "tray-open") return TrayMenuAction::Open;
  if (id == "tray-stop-watching") return TrayMenuAction::StopWatching;
  if (id == "tray-quit") return TrayMenuAction::Quit;
  return std::nullopt;
}

void handle_tray_menu_event(Application& app, TrayMenuAction action) {
  switch (action) {
    case TrayMenuAction::Open:
      show_main_window(app);
      break;
    case TrayMenuAction::StopWatching:
      (void)stop_watching(app);
      break;
    case TrayMenuAction::Quit:
      quit_app(app);
      break;
  }
}

void handle_tray_icon_event(Application& app, const TrayIconEvent& event) {
  using Kind = TrayIconEvent::Kind;
  const bool left = event.button == TrayIconEvent::Button::Left;
  // A left click counts on release only, so its press does not show the window a second time; a
  // left double click counts whatever the button state.
  const bool shows = (event.kind == Kind::Click && left && event.state == TrayIconEvent::State::Up) ||
                     (event.kind == Kind::DoubleClick && left);
  if (shows) show_main_window(app);
}

std::optional<TrayImage> decode_tray_png(std::span<const std::uint8_t> png, std::string& error) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_memory(&image, png.data(), png.size()) == 0) {
    error = image.message;
    png_image_free(&image);
    return std::nullopt;
  }
  // Set once the header has been read: it makes libpng convert whatever the file holds to four
  // bytes a pixel, and PNG_IMAGE_SIZE below depends on it.
  image.format = PNG_FORMAT_RGBA;
  // Bounds the buffer before it is allocated: 1024 x 1024 x 4 bytes is 4 MiB at most.
  if (image.width == 0 || image.height == 0 || image.width > 1024 || image.height > 1024) {
    png_image_free(&image);
    error = "the picture is not an icon size";
    return std::nullopt;
  }
  TrayImage out{image.width, image.height, std::vector<std::uint8_t>(PNG_IMAGE_SIZE(image))};
  if (png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr) == 0) {
    error = image.message;
    png_image_free(&image);
    return std::nullopt;
  }
  // No png_image_free here, since a completed read has already released libpng's own data.
  return out;
}

TrayImage tray_icon_image(const std::optional<TrayImage>& window_icon) {
  if (window_icon && window_icon->width != 0 && window_icon->height != 0 && !window_icon->rgba.empty()) {
    return *window_icon;
  }
  std::string error;
  if (std::optional<TrayImage> builtin = decode_tray_png(builtin_tray_icon_png(), error)) return std::move(*builtin);
  log::logger(kLogTarget)->warn("Built-in tray icon could not be read ({}); using a plain one", error);
  return plain_tray_icon();
}

platform::Outcome update_tray(Application& app, const std::optional<TrayWatchStatus>& status) {
  // Plain labels: the status line goes to the menu as it is.
  const std::string line = tray_status_text(status);
  const std::string tooltip = tray_tooltip(status);
  BackgroundState& background = app.background_state();
  if (TrayHandles* handles = background.tray.get()) {
    {
      // Held while comparing, setting and remembering, so that two callers cannot leave the
      // remembered texts out of step with those last sent to the icon.
      std::lock_guard lock(handles->texts_mutex);
      if (line != handles->status_text) {
        if (platform::Outcome set = handles->tray->set_status_text(line); !set.ok()) {
          log::logger(kLogTarget)->warn("Tray status could not be updated: {}", set.error());
        }
        // Remembered even when setting it failed, so the same line is not tried and logged again
        // at each update; the next different one is.
        handles->status_text = line;
      }
      if (tooltip != handles->tooltip) {
        (void)handles->tray->set_tooltip(tooltip);
        handles->tooltip = tooltip;
      }
    }
    // Only the caller that turns the flag from false to true shows the icon. If that fails the
    // flag goes back, and the next update tries again.
    if (!handles->visible.exchange(true)) {
      if (platform::Outcome shown = handles->tray->set_visible(true); !shown.ok()) {
        handles->visible.store(false);
        return shown;
      }
    }
    return platform::Outcome::success();
  }
  TrayPlatform* platform = app.tray_platform();
  if (platform == nullptr) return platform::Outcome::failure("there is no notification area to show it in");
  TrayIconSpec spec;
  spec.id = std::string(kTrayId);
  spec.image = tray_icon_image(platform->window_icon());
  spec.tooltip = tooltip;
  spec.menu = tray_menu(line);
  spec.activate_item_id = "tray-open";
  // Both callbacks keep a reference to app, which must outlive the icon. Ids without an action are
  // ignored.
  spec.on_menu = [&app](std::string_view id) {
    if (std::optional<TrayMenuAction> action = parse_tray_menu_id(id)) handle_tray_menu_event(app, *action);
  };
  spec.on_icon = [&app](const TrayIconEvent& event) { handle_tray_icon_event(app, event); };
  std::string error;
  std::unique_ptr<TrayIcon> icon = platform->create_icon(std::move(spec), error);
  if (!icon) return platform::Outcome::failure(error);
  auto handles = std::make_unique<TrayHandles>();
  handles->tray = std::move(icon);
  handles->status_text = line;
  handles->tooltip = tooltip;
  // Kept only if the slot is still empty; otherwise the new handles are dropped on return and the
  // earlier ones stay.
  if (!background.tray) background.tray = std::move(handles);
  return platform::Outcome::success();
}

void hide_tray(Application& app) {
  TrayHandles* handles = app.background_state().tray.get();
  // A second call in a row does nothing. The flag stays false even when hiding fails, so the next
  // update_tray asks the icon to show again.
  if (handles == nullptr || !handles->visible.exchange(false)) return;
  if (platform::Outcome hidden = handles->tray->set_visible(false); !hidden.ok()) {
    log::logger(kLogTarget)->warn("Tray icon could not be hidden: {}", hidden.error());
  }
}

}  // namespace korvane
