/*
 * Adds a picture file to the application's asset scope, checking the extension first so that other
 * paths never reach the scope. A refused path is only logged, since nothing is returned to the
 * caller.
 */
#include "integration/open_files/preview_access.h"

#include "app/application.h"
#include "context/asset_scope.h"
#include "converter/errors/app_error.h"
#include "converter/output/file_kinds.h"
#include "platform/log.h"
#include "text/utf8.h"

namespace korvane {

void allow_file_preview(Application& app, const std::filesystem::path& path) {
  if (!has_supported_image_extension(path)) return;
  const platform::Outcome added = app.asset_scope().allow_file(path);
  if (!added.ok()) {
    log::logger("korvane_lib::integration::open_files")
        ->warn("Couldn't allow preview of {}: {}", path_plain_text(path.native()), added.error());
  }
}

}  // namespace korvane
