#pragma once

// The menu-bar (tray) icon as the background logic sees it. The desktop layer makes icons
// on the platform's notification area; tests give a fake. Every call runs on the main
// thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/outcome.h"

namespace korvane {

// An 8-bit RGBA picture, rows top to bottom without padding.
struct TrayImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;

  bool operator==(const TrayImage&) const = default;
};

// One entry of the tray menu: an item with its id, text and whether it can be chosen, or a
// separator.
struct TrayMenuEntry {
  std::string id;
  std::string text;
  bool enabled = true;
  bool separator = false;
};

// What the pointer did on the icon itself.
struct TrayIconEvent {
  enum class Kind { Click, DoubleClick, Enter, Move, Leave };
  enum class Button { Left, Right, Middle };
  enum class State { Up, Down };
  Kind kind = Kind::Click;
  Button button = Button::Left;
  State state = State::Up;
};

struct TrayIconSpec {
  std::string id;
  TrayImage image;
  std::string tooltip;
  std::vector<TrayMenuEntry> menu;
  // The item that the panel's own activation of the icon chooses (on an indicator, a middle
  // click); empty for none.
  std::string activate_item_id;
  // The menu's handler gets the chosen item's id; the icon's handler the pointer's events
  // (platforms whose icon reports clicks of its own).
  std::function<void(std::string_view menu_id)> on_menu;
  std::function<void(const TrayIconEvent&)> on_icon;
};

// A created icon; it exists until the application ends and is shown when created.
class TrayIcon {
 public:
  virtual ~TrayIcon() = default;
  virtual platform::Outcome set_status_text(const std::string& text) = 0;  // the item "tray-status"
  virtual platform::Outcome set_tooltip(const std::string& text) = 0;
  virtual platform::Outcome set_visible(bool visible) = 0;
};

class TrayPlatform {
 public:
  virtual ~TrayPlatform() = default;
  // The application's default window icon, when it has one.
  virtual std::optional<TrayImage> window_icon() = 0;
  // Builds the menu and the icon; the icon or the platform's error text.
  virtual std::unique_ptr<TrayIcon> create_icon(TrayIconSpec spec, std::string& error) = 0;
};

}  // namespace korvane
