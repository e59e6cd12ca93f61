#pragma once

#include <filesystem>
#include <string_view>

#include "context/app_context.h"

namespace korvane {

class IntegrationState;

// Gives the running program its start-at-sign-in manager (an entry that starts `executable`)
// and its updater (the context's endpoint and key; an install replaces `executable`).
void provide_desktop_services(IntegrationState& state, const UpdaterConfig& updater, std::string_view version,
                              const std::filesystem::path& executable);

}  // namespace korvane
