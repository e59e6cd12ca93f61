#pragma once

// A tray platform that records what the background logic asks of it, for tests without a
// notification area. Main thread only, like the real one.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "integration/tray/tray_platform.h"

namespace korvane::test {

class FakeTrayPlatform final : public TrayPlatform {
 public:
  struct Icon final : TrayIcon {
    explicit Icon(FakeTrayPlatform& owner) : platform(owner) {}
    platform::Outcome set_status_text(const std::string& text) override {
      platform.calls.push_back("status " + text);
      if (platform.on_status_text) platform.on_status_text(text);
      return platform::Outcome::success();
    }
    platform::Outcome set_tooltip(const std::string& text) override {
      platform.calls.push_back("tooltip " + text);
      return platform::Outcome::success();
    }
    platform::Outcome set_visible(bool visible) override {
      platform.calls.push_back(visible ? "show" : "hide");
      if (visible && !platform.show_error.empty()) return platform::Outcome::failure(platform.show_error);
      return platform::Outcome::success();
    }
    FakeTrayPlatform& platform;
  };

  std::optional<TrayImage> window_icon() override { return icon; }

  std::unique_ptr<TrayIcon> create_icon(TrayIconSpec spec, std::string& error) override {
    ++create_attempts;
    if (!create_error.empty()) {
      error = create_error;
      return nullptr;
    }
    created = std::move(spec);
    calls.push_back("create");
    return std::make_unique<Icon>(*this);
  }

  std::optional<TrayImage> icon;
  std::string create_error;  // not empty: creating fails with it
  std::string show_error;    // not empty: showing again fails with it
  int create_attempts = 0;
  std::optional<TrayIconSpec> created;
  std::vector<std::string> calls;
  std::function<void(const std::string&)> on_status_text;
};

}  // namespace korvane::test
