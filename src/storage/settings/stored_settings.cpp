/*
 * Loads the settings under settings_lock(), passes them to the caller's function, and turns the
 * result into a reply, saving first when the call is an edit. The lock is held while the callback
 * runs and is not re-entrant, so a callback must not take it or call either function here.
 */
#include "storage/settings/stored_settings.h"

#include <mutex>
#include <utility>

#include "storage/settings/settings_file.h"

namespace korvane {

CommandReply reply_from_stored_settings(const std::function<std::string(AppSettings&)>& reply) {
  std::string json;
  {
    std::lock_guard lock(settings_lock());
    Result<AppSettings> settings = load_settings();
    if (!settings.ok()) return CommandReply::error(settings_error_text(settings.error()));
    json = reply(settings.value());
  }
  // The inner scope has released the lock by now; only the finished text is needed.
  return CommandReply::value(std::move(json));
}

CommandReply change_stored_settings(const std::function<std::optional<std::string>(AppSettings&)>& change) {
  std::lock_guard lock(settings_lock());
  Result<AppSettings> settings = load_settings();
  if (!settings.ok()) return CommandReply::error(settings_error_text(settings.error()));
  // Edits made before a refusal vanish with the local record.
  if (std::optional<std::string> refusal = change(settings.value())) return CommandReply::error(std::move(*refusal));
  if (Status saved = save_settings_file(settings.value()); !saved.ok()) {
    return CommandReply::error(settings_error_text(saved.error()));
  }
  return CommandReply::null();
}

}  // namespace korvane
