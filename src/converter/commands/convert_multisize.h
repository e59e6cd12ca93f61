#pragma once

#include <string>
#include <variant>

#include "converter/commands/command_frame.h"
#include "converter/records/conversion_result.h"
#include "converter/records/requests.h"
#include "platform/event_emitter.h"

namespace korvane {

class ConverterState;

// What a multi-size body came to: the run's summary, or the message text that stopped it
// before any size ran.
using MultiSizeBodyOutcome = std::variant<MultiSizeSummary, std::string>;

// The body of convert_multisize: claims the converter ("A conversion is already in
// progress" when another run holds it), makes the output folder, decodes the input once for
// every size, plans and reserves each size's output, converts the sizes on the parallel
// runner behind the pause and memory gates ("conversion-progress" events; the last progress
// is left alone) and adds the run to the session totals. The converter is released on every
// way out.
MultiSizeBodyOutcome convert_multisize_body(ConverterState& state, platform::EventEmitter& emitter,
                                            const MultiSizeRequest& request);

// The command: outputDir is checked first (a refusal is the reply, with no event); then the
// body runs through the frame, "conversion-complete" goes out with the bare summary or null,
// and the summary or the text is the reply.
CommandReply convert_multisize(ConverterState& state, platform::EventEmitter& emitter, const MultiSizeRequest& request);

}  // namespace korvane
