#pragma once

// A stand-in for a panel: owns org.kde.StatusNotifierWatcher on the session bus (from a thread
// of its own with a private connection), records the items that register, and reads and
// clicks them over D-Bus as a panel would: the item's properties, its com.canonical.dbusmenu
// layout, menu events and the secondary activation (a middle click).
//
// The item usually lives in the same process, answering from its main loop: every call here
// runs on a helper thread while `pump` keeps that loop turning.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace korvane::test {

class FakeStatusNotifierWatcher {
 public:
  struct Item {
    std::string bus_name;
    std::string object_path;
  };
  struct MenuEntry {
    int id = 0;
    std::string type;  // "separator", or "" for an item
    std::string label;
    bool enabled = true;
    bool visible = true;
  };
  using Pump = std::function<void()>;

  FakeStatusNotifierWatcher();
  ~FakeStatusNotifierWatcher();
  FakeStatusNotifierWatcher(const FakeStatusNotifierWatcher&) = delete;
  FakeStatusNotifierWatcher& operator=(const FakeStatusNotifierWatcher&) = delete;

  // Whether the name is owned (false when no session bus could be had).
  bool ready() const;

  // The first item that registered, waiting for it up to `timeout`.
  std::optional<Item> wait_for_item(const Pump& pump, std::chrono::milliseconds timeout);

  // A property of org.kde.StatusNotifierItem as text (strings and object paths); none when
  // the call fails.
  std::optional<std::string> item_property(const Item& item, const std::string& name, const Pump& pump);
  // Waits until the property has this value; its last value.
  std::optional<std::string> wait_for_property(const Item& item, const std::string& name, const std::string& value,
                                               const Pump& pump, std::chrono::milliseconds timeout);

  // The top level of the item's menu, in order.
  std::vector<MenuEntry> menu(const Item& item, const Pump& pump);
  // Sends "clicked" for a menu entry.
  bool click(const Item& item, int id, const Pump& pump);
  // The panel's activation of the icon (a middle click).
  bool secondary_activate(const Item& item, const Pump& pump);

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace korvane::test
