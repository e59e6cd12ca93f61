#pragma once

// The tray: its menu, its texts kept in step with the watch, and what clicks do. Everything
// here runs on the main thread.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "integration/tray/tray_platform.h"
#include "integration/tray/tray_texts.h"

namespace korvane {

class Application;

inline constexpr std::string_view kTrayId = "korvane-tray";

// The tray once shown: the icon (never destroyed, only hidden), the texts it was last given,
// and whether it is shown.
struct TrayHandles {
  std::unique_ptr<TrayIcon> tray;
  std::mutex texts_mutex;
  std::string status_text;
  std::string tooltip;
  std::atomic<bool> visible{true};
};

enum class TrayMenuAction { Open, StopWatching, Quit };

// "tray-open", "tray-stop-watching", "tray-quit"; none for any other id.
std::optional<TrayMenuAction> parse_tray_menu_id(std::string_view id);

// Open shows the window, StopWatching stops the watch, Quit ends the application.
void handle_tray_menu_event(Application& app, TrayMenuAction action);

// A left click (on release) or a left double click shows the window; everything else does
// nothing. (An indicator reports no clicks: its middle click chooses "Open Korvane".)
void handle_tray_icon_event(Application& app, const TrayIconEvent& event);

// The icon's picture: the window icon when it has a size and pixels, else the built-in one,
// else (when that does not decode) a plain blue square with a darker border.
TrayImage tray_icon_image(const std::optional<TrayImage>& window_icon);

// The picture used when not even the built-in icon decodes.
TrayImage plain_tray_icon();

// The built-in icon decoded, or the decoder's error.
std::optional<TrayImage> decode_tray_png(std::span<const std::uint8_t> png, std::string& error);

// Shows the tray with the status of the watch (none: no watch): the first call builds the
// icon and its menu, later ones change only the texts that differ and show it again.
// Success, or the platform's error text.
platform::Outcome update_tray(Application& app, const std::optional<TrayWatchStatus>& status);

// Hides a shown tray; a failure is logged. Nothing when there is no tray or it is hidden.
void hide_tray(Application& app);

}  // namespace korvane
