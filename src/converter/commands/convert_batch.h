#pragma once

#include <string>
#include <variant>

#include "converter/commands/command_frame.h"
#include "converter/records/conversion_result.h"
#include "converter/records/requests.h"
#include "platform/event_emitter.h"

namespace korvane {

class ConverterState;

// What a batch body came to: the run's summary, or the message text that stopped it before
// any file ran.
using BatchBodyOutcome = std::variant<BatchSummary, std::string>;

// The body of convert_batch: claims the converter ("A conversion is already in progress"
// when another run holds it), plans and reserves every output before the first file starts,
// runs the files on the parallel runner behind the pause and memory gates (progress goes to
// the converter's last progress and out as "conversion-progress" events), moves confirmed
// originals to the Trash when asked, and adds the run to the session totals. The converter is
// released on every way out.
BatchBodyOutcome convert_batch_body(ConverterState& state, platform::EventEmitter& emitter,
                                    const BatchConversionRequest& request);

// The command: the request's folders are checked first (a refusal is the reply, with no
// event); then the body runs through the frame, "conversion-complete" goes out with
// {"Ok": summary} or {"Err": text}, and the summary or the text is the reply.
CommandReply convert_batch(ConverterState& state, platform::EventEmitter& emitter,
                           const BatchConversionRequest& request);

}  // namespace korvane
