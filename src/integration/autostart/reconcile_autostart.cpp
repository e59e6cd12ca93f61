/*
 * Compares the sign-in entry with the setting once and restores it when it should be there but
 * isn't. A failed check ends the run without writing, because the entry's real state is then
 * unknown.
 */
#include "integration/autostart/reconcile_autostart.h"

#include "app/application.h"
#include "integration/state/integration_state.h"
#include "platform/log.h"
#include "storage/settings_host.h"

namespace korvane {

AutostartManager& autostart_manager(Application& app) {
  AutostartManager* manager = app.integration_state().autostart.get();
  return manager != nullptr ? *manager : unavailable_autostart();
}

void reconcile_autostart(Application& app, bool launch_at_login) {
  auto log = log::logger("korvane_lib::integration::autostart");
  AutostartManager& manager = autostart_manager(app);
  const AutostartAnswer answer = manager.is_enabled();
  if (!answer.enabled) {
    log->warn("Start-at-sign-in entry could not be checked: {}", answer.error);
    return;
  }
  // XdgAutostart also answers false for an entry that exists but turns the start off, so with the
  // setting on such an entry is written again as enabled.
  if (!launch_at_login || *answer.enabled) return;
  if (platform::Outcome made = manager.enable(); !made.ok()) {
    log->warn("Start-at-sign-in entry could not be checked: {}", made.error());
    return;
  }
  log->info("Start-at-sign-in entry updated ({})", "Restore");
}

}  // namespace korvane
