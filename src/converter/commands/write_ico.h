#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "converter/commands/command_frame.h"
#include "converter/records/on_conflict.h"

namespace korvane {

class ConverterState;

// The arguments of write_ico, by their JSON keys.
struct WriteIcoArgs {
  std::string inputPath;
  std::string outputPath;
  std::vector<std::uint32_t> sizes;
  std::optional<OnConflict> onConflict;  // none: rename
};

// The body of write_ico: claims the converter ("A conversion is already in progress" when
// another run holds it), checks the sizes, decodes the source through the last-picture
// slot, refuses an output that does not end in .ico (after loading) or names a folder,
// reserves the output name (never the source's), renders one square PNG entry per size,
// smallest first, and writes the icon file atomically under the policy. Replies the
// ConversionResult (width and height the largest size); a written icon counts one file in
// the session totals, no saved bytes. The converter is released on every way out.
ConversionOutcome write_ico_body(ConverterState& state, const WriteIcoArgs& args);

// The command: the output path is checked first (nothing is read and the converter is not
// touched when it is refused), then the body runs through the frame.
CommandReply write_ico(ConverterState& state, const WriteIcoArgs& args);

}  // namespace korvane
