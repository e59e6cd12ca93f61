/*
 * Turns calls from the page into conversions. An entry pairs a command name with a run mode and a
 * handler, which reads its arguments and passes them, with the shared converter state where
 * needed, to the function doing the work. A missing or malformed argument ends the handler early
 * with a refusal, before that function is called.
 */
#include "app/commands/conversion_commands.h"

#include <filesystem>

#include "app/application.h"
#include "converter/commands/convert_batch.h"
#include "converter/commands/convert_image.h"
#include "converter/commands/convert_multisize.h"
#include "converter/commands/converter_state_commands.h"
#include "converter/commands/open_path.h"
#include "converter/records/requests_json.h"
#include "integration/open_files/preview_access.h"

namespace korvane {
namespace {

// Arguments are read in this order and the first unusable one decides the reply: with neither path
// given, the refusal names inputPath and outputPath is not looked at.
CommandReply run_convert_image(Application& app, const CommandArgs& args) {
  KV_ARG(input_path, args.required<std::string>("inputPath"));
  KV_ARG(output_path, args.required<std::string>("outputPath"));
  KV_ARG(options, args.required<ConversionOptions>("options"));
  // Missing and null both give an empty optional here, whereas a value the JSON reader rejects
  // still refuses the call.
  KV_ARG(on_conflict, args.optional<OnConflict>("onConflict"));
  // Captures the application by reference, so the callback must not be kept beyond the
  // application's life.
  const AllowPreviewFn allow_preview = [&app](const std::filesystem::path& path) { allow_file_preview(app, path); };
  return convert_image(app.converter_state(), allow_preview,
                       ConvertImageArgs{std::move(input_path), std::move(output_path), options, on_conflict});
}

const CommandSpec kCommands[] = {
    {"convert_image", RunMode::Blocking, run_convert_image},
    {"convert_batch", RunMode::Blocking,
     [](Application& app, const CommandArgs& args) -> CommandReply {
       // Unlike convert_image, the batch function is given the application itself rather than a
       // preview callback.
       KV_ARG(request, args.required<BatchConversionRequest>("request"));
       return convert_batch(app.converter_state(), app, request);
     }},
    {"convert_multisize", RunMode::Blocking,
     [](Application& app, const CommandArgs& args) -> CommandReply {
       KV_ARG(request, args.required<MultiSizeRequest>("request"));
       return convert_multisize(app.converter_state(), app, request);
     }},
    {"resume_conversion", RunMode::Task,
     [](Application& app, const CommandArgs&) { return resume_conversion(app.converter_state()); }},
    {"pause_conversion", RunMode::Task,
     [](Application& app, const CommandArgs&) { return pause_conversion(app.converter_state()); }},
    {"cancel_preview", RunMode::Task,
     [](Application& app, const CommandArgs&) { return cancel_preview(app.converter_state()); }},
    {"cancel_conversion", RunMode::Task,
     [](Application& app, const CommandArgs&) { return cancel_conversion(app.converter_state()); }},
    {"get_session_stats", RunMode::Task,
     [](Application& app, const CommandArgs&) { return get_session_stats(app.converter_state()); }},
    {"get_conversion_progress", RunMode::Task,
     [](Application& app, const CommandArgs&) { return get_conversion_progress(app.converter_state()); }},
    // Starting the handler does not wait for it.
    {"open_path", RunMode::Task,
     [](Application&, const CommandArgs& args) -> CommandReply {
       KV_ARG(path, args.required<std::string>("path"));
       return open_path(path);
     }},
};

}  // namespace

std::span<const CommandSpec> conversion_commands() { return kCommands; }

}  // namespace korvane
