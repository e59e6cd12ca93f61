/*
 * Replies with a picture's facts by passing the guarded reading and its JSON writer to the shared
 * outcome helper, inside the blocking frame.
 */
#include "converter/commands/get_image_info.h"

#include <filesystem>
#include <utility>

#include "converter/info/load_input.h"

namespace korvane {

ConversionOutcome get_image_info_body(const std::string& path) {
  return outcome_of(read_image_info_guarded(std::filesystem::path(path)), write_image_info_json);
}

CommandReply get_image_info(const std::string& path) {
  return run_blocking_command([&] { return get_image_info_body(path); });
}

}  // namespace korvane
