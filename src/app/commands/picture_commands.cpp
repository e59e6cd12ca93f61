/*
 * Connects the page's picture, folder and file commands to the functions that carry them out. A
 * handler reads its arguments from the call, hands them to its target and returns that function's
 * reply unchanged. Previews, size estimates and icon writing are also given the shared converter
 * state; the remaining handlers leave the application unused.
 */
#include "app/commands/picture_commands.h"

#include <cstdint>
#include <string>
#include <vector>

#include "app/application.h"
#include "converter/commands/estimate_size.h"
#include "converter/commands/get_image_info.h"
#include "converter/commands/get_preview_image.h"
#include "converter/commands/plan_batch_outputs.h"
#include "converter/commands/preview_conversion.h"
#include "converter/commands/read_import_file.h"
#include "converter/commands/scan_folder.h"
#include "converter/commands/write_export_file.h"
#include "converter/commands/write_ico.h"
#include "converter/records/requests_json.h"
#include "watch/persist/own_folders.h"

namespace korvane {
namespace {

CommandReply run_preview_conversion(Application& app, const CommandArgs& args) {
  KV_ARG(input_path, args.required<std::string>("inputPath"));
  KV_ARG(options, args.required<ConversionOptions>("options"));
  // maxDim may be left out or null here and then reaches preview_conversion as an empty optional;
  // get_preview_image below demands it.
  KV_ARG(max_dim, args.optional<std::uint32_t>("maxDim"));
  return preview_conversion(app.converter_state(), PreviewConversionArgs{std::move(input_path), options, max_dim});
}

CommandReply run_estimate_size(Application& app, const CommandArgs& args) {
  KV_ARG(path, args.required<std::string>("path"));
  KV_ARG(options, args.required<ConversionOptions>("options"));
  return estimate_size(app.converter_state(), EstimateSizeArgs{std::move(path), options});
}

CommandReply run_get_preview_image(Application& app, const CommandArgs& args) {
  KV_ARG(path, args.required<std::string>("path"));
  // Without this key the refusal ends in "command get_preview_image missing required key maxDim".
  KV_ARG(max_dim, args.required<std::uint32_t>("maxDim"));
  return get_preview_image(app.converter_state(), GetPreviewImageArgs{std::move(path), max_dim});
}

CommandReply run_scan_folder(Application&, const CommandArgs& args) {
  KV_ARG(path, args.required<std::string>("path"));
  // Has no default: leaving it out refuses the call instead of choosing a shallow or a deep scan.
  KV_ARG(recursive, args.required<bool>("recursive"));
  return scan_folder(ScanFolderArgs{std::move(path), recursive});
}

CommandReply run_plan_batch_outputs(Application&, const CommandArgs& args) {
  // The same record type that convert_batch reads, so one request object from the page can serve
  // both the plan and the run.
  KV_ARG(request, args.required<BatchConversionRequest>("request"));
  // An absent limit is passed on as an empty optional, not as zero, so plan_batch_outputs can tell
  // the two apart.
  KV_ARG(limit, args.optional<std::uint64_t>("limit"));
  return plan_batch_outputs(PlanBatchOutputsArgs{std::move(request), limit});
}

CommandReply run_write_ico(Application& app, const CommandArgs& args) {
  KV_ARG(input_path, args.required<std::string>("inputPath"));
  KV_ARG(output_path, args.required<std::string>("outputPath"));
  KV_ARG(sizes, args.required<std::vector<std::uint32_t>>("sizes"));
  KV_ARG(on_conflict, args.optional<OnConflict>("onConflict"));
  // Both paths and the size list are moved into the struct, so they must not be read after this
  // point.
  return write_ico(app.converter_state(),
                   WriteIcoArgs{std::move(input_path), std::move(output_path), std::move(sizes), on_conflict});
}

CommandReply run_write_export_file(Application&, const CommandArgs& args) {
  KV_ARG(path, args.required<std::string>("path"));
  KV_ARG(contents, args.required<std::string>("contents"));
  KV_ARG(on_conflict, args.optional<OnConflict>("onConflict"));
  // The path goes on as given, together with own_settings_folders; this handler examines neither.
  return write_export_file(own_settings_folders, WriteExportFileArgs{std::move(path), std::move(contents), on_conflict});
}

// Each name must match an entry of kCommandNames exactly, since CommandTable::add throws for one
// it does not find.
const CommandSpec kCommands[] = {
    {"preview_conversion", RunMode::Blocking, run_preview_conversion},
    {"estimate_size", RunMode::Blocking, run_estimate_size},
    {"get_preview_image", RunMode::Blocking, run_get_preview_image},
    {"get_image_info", RunMode::Blocking,
     [](Application&, const CommandArgs& args) -> CommandReply {
       KV_ARG(path, args.required<std::string>("path"));
       return get_image_info(path);
     }},
    {"scan_folder", RunMode::Blocking, run_scan_folder},
    {"plan_batch_outputs", RunMode::Blocking, run_plan_batch_outputs},
    {"write_ico", RunMode::Blocking, run_write_ico},
    {"read_import_file", RunMode::Blocking,
     [](Application&, const CommandArgs& args) -> CommandReply {
       KV_ARG(path, args.required<std::string>("path"));
       return read_import_file(path);
     }},
    {"write_export_file", RunMode::Blocking, run_write_export_file},
};

}  // namespace

std::span<const CommandSpec> picture_commands() { return kCommands; }

}  // namespace korvane
