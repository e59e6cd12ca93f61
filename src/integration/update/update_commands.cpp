/*
 * Answers the page's two update commands and carries out the restart that ends a successful
 * install. Both take the setup kept in the integration state, build an Updater from it and turn
 * its error texts into replies. An install goes on through download, signature check and file
 * replacement, then stops the watch and hands over to the main thread, where the process gives up
 * its shared resources and replaces itself. The flag update_in_progress spans that whole path, and
 * each failure after it is taken clears it again.
 */
#include "integration/update/update_commands.h"

#include <future>
#include <string>
#include <utility>

#include "app/application.h"
#include "converter/state/converter_state.h"
#include "integration/background/background.h"
#include "integration/single_instance/single_instance.h"
#include "integration/state/integration_state.h"
#include "integration/tray/tray.h"
#include "integration/update/download_progress.h"
#include "integration/update/updater.h"
#include "json/writer.h"
#include "platform/log.h"
#include "watch/state/watch_retirement.h"

namespace korvane {
namespace {

constexpr const char* kConversionRunning =
    "A conversion is still running. Wait for it to finish, then install the update.";

// The fallback is static because Updater keeps a pointer to the setup, so a temporary would
// dangle. Its empty endpoint makes Updater::build answer an ordinary error when no setup is
// stored.
const UpdaterSetup& setup_of(Application& app) {
  static const UpdaterSetup none;
  const UpdaterSetup* setup = app.integration_state().updater.get();
  return setup != nullptr ? *setup : none;
}

void write_optional(json::Writer& w, std::string_view key, const std::optional<std::string>& text) {
  w.key(key);
  if (text) {
    w.string(*text);
  } else {
    w.null();
  }
}

// All five keys are written even without an update: "available" is then false and the last three
// are null.
std::string update_check_json(const std::string& current, const std::optional<AvailableUpdate>& update) {
  json::Writer w;
  w.begin_object();
  w.key("available");
  w.boolean(update.has_value());
  w.key("currentVersion");
  w.string(current);
  write_optional(w, "newVersion", update ? std::optional(update->version) : std::nullopt);
  write_optional(w, "releaseNotes", update ? update->notes : std::nullopt);
  write_optional(w, "releaseDate", update ? update->release_date : std::nullopt);
  w.end_object();
  return w.take();
}

// Runs the restart on the main thread and waits there for its outcome: it answers only
// when the program could not replace itself, with the reason.
std::string restart_in_place(Application& app, const UpdaterSetup& setup) {
  // The lambda borrows this frame's locals by reference; get() below holds the frame until the
  // lambda has set the value.
  std::promise<std::string> failed;
  app.run_on_main_thread([&app, &setup, &failed] {
    prepare_for_update(app);
    // A successful exec runs no destructors or exit handlers, so log lines still buffered in
    // memory would be lost.
    log::flush_all();
    const std::string reason = setup.exec ? setup.exec(setup.executable) : exec_program(setup.executable);
    // Still here: the old program goes on as it was.
    if (const auto& instance = app.integration_state().single_instance; instance && !instance->retake()) {
      log::logger("korvane_lib::integration::commands")
          ->warn("The single-instance socket could not be opened again: a new launch starts a second Korvane");
    }
    // Together with retake() this undoes what prepare_for_update gave up, and it comes before
    // set_value, so the waiting thread reports the failure only afterwards.
    request_tray_refresh(app);
    failed.set_value(reason);
  });
  return failed.get_future().get();
}

}  // namespace

CommandReply check_for_updates_now(Application& app) {
  const UpdaterSetup& setup = setup_of(app);
  std::variant<Updater, std::string> built = Updater::build(setup);
  if (auto* error = std::get_if<std::string>(&built)) return CommandReply::error("Updater not available: " + *error);
  auto checked = std::get<Updater>(built).check();
  if (auto* error = std::get_if<std::string>(&checked)) return CommandReply::error("Update check failed: " + *error);
  return CommandReply::value(update_check_json(setup.current_version, std::get<0>(checked)));
}

CommandReply install_update_now(Application& app) {
  IntegrationState& state = app.integration_state();
  // exchange returns the previous value, so of two simultaneous calls just one sees false and goes
  // on. The other returns directly, not through fail, which would clear the flag the first call
  // still holds.
  if (state.update_in_progress.exchange(true)) return CommandReply::error("An update is already being installed.");
  const auto fail = [&state](std::string text) {
    state.update_in_progress.store(false);
    return CommandReply::error(std::move(text));
  };
  ConverterState& converter = app.converter_state();
  if (converter.converting.load()) return fail(kConversionRunning);
  const UpdaterSetup& setup = setup_of(app);
  std::variant<Updater, std::string> built = Updater::build(setup);
  if (auto* error = std::get_if<std::string>(&built)) return fail("Updater not available: " + *error);
  const Updater& updater = std::get<Updater>(built);
  // The manifest is fetched again here; nothing from an earlier check by the page is passed in, so
  // the offer may have changed since.
  auto checked = updater.check();
  if (auto* error = std::get_if<std::string>(&checked)) return fail("Update check failed: " + *error);
  const std::optional<AvailableUpdate>& update = std::get<0>(checked);
  if (!update) return fail("Korvane is already up to date.");
  DownloadProgress progress;
  auto downloaded = updater.download(*update, [&](std::size_t bytes, std::optional<std::uint64_t> total) {
    if (std::optional<std::string> payload = progress.on_chunk(bytes, total)) {
      (void)app.emit("update-download-progress", *payload);
    }
  });
  if (auto* error = std::get_if<std::string>(&downloaded)) {
    return fail("The update could not be downloaded or verified, so nothing was changed: " + *error);
  }
  // Asked a second time because a conversion can start while the download runs. At this point the
  // program's file is still untouched, so refusing costs only the download.
  if (converter.converting.load()) return fail(kConversionRunning);
  if (platform::Outcome installed = updater.install(std::get<VerifiedDownload>(downloaded).bytes); !installed.ok()) {
    return fail("The update could not be installed: " + installed.error());
  }
  (void)stop_watch_and_wait(app.watch_state());
  // Answers only when the new program could not be started in place of this one.
  return fail("The update could not be installed: " + restart_in_place(app, setup));
}

// The counterparts are retake() and request_tray_refresh() in restart_in_place; a resource given
// up here that the old program needs after a failed exec must be taken back there.
void prepare_for_update(Application& app) {
  (void)stop_watch_and_wait(app.watch_state());
  app.save_window_state();
  hide_tray(app);
  if (const auto& instance = app.integration_state().single_instance) instance->release();
}

}  // namespace korvane
