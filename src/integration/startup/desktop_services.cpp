/*
 * Fills two slots of the integration state: an autostart object for the executable, and an updater
 * setup gathered from the configuration, the version and the same path. The setup is completed
 * before it is stored, because the slot holds it as const.
 */
#include "integration/startup/desktop_services.h"

#include <memory>

#include "integration/autostart/autostart_entry.h"
#include "integration/state/integration_state.h"
#include "integration/update/updater.h"

namespace korvane {

void provide_desktop_services(IntegrationState& state, const UpdaterConfig& updater, std::string_view version,
                              const std::filesystem::path& executable) {
  state.autostart = std::make_unique<XdgAutostart>(executable);
  auto setup = std::make_shared<UpdaterSetup>();
  setup->endpoint = updater.endpoint;
  setup->public_key = updater.public_key;
  setup->current_version = std::string(version);
  setup->executable = executable;
  state.updater = std::move(setup);
}

}  // namespace korvane
