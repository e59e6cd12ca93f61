/*
 * Provides a stateless autostart manager that answers queries and enable requests with one fixed
 * failure sentence, while disable succeeds.
 */
#include "storage/settings_host.h"

namespace korvane {
namespace {

constexpr const char* kUnavailable = "Start at sign-in isn't available in this version of Korvane";

class UnavailableAutostart final : public AutostartManager {
 public:
  AutostartAnswer is_enabled() override { return AutostartAnswer::failure(kUnavailable); }
  platform::Outcome enable() override { return platform::Outcome::failure(kUnavailable); }
  platform::Outcome disable() override { return platform::Outcome::success(); }
};

}  // namespace

AutostartManager& unavailable_autostart() {
  // Made once even when threads race, and valid until exit, so SettingsHost can hold a plain
  // pointer to it.
  static UnavailableAutostart instance;
  return instance;
}

}  // namespace korvane
