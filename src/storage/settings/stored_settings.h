#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/command_reply.h"
#include "storage/records/app_settings.h"

namespace korvane {

// Holds settings_lock() while it loads the settings and makes the reply (compact JSON) from
// them; replies the load failure's sentence instead when they cannot be loaded.
CommandReply reply_from_stored_settings(const std::function<std::string(AppSettings&)>& reply);

// Holds settings_lock() from before the load until after the save: loads the settings, lets
// `change` edit them and saves them. A change may refuse with a sentence, and then nothing
// is written. Replies null, the refusal, or the load or save failure's sentence.
CommandReply change_stored_settings(const std::function<std::optional<std::string>(AppSettings&)>& change);

}  // namespace korvane
