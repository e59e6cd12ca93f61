#pragma once

// The small commands around the converter's state. None of them starts a body or claims the
// converter; they run while a conversion runs.

#include "platform/command_reply.h"

namespace korvane {

class ConverterState;

// resume_conversion: the pause is lifted. Replies null.
CommandReply resume_conversion(ConverterState& state);
// pause_conversion: the running conversion stops starting new files; nothing happens while
// no conversion runs. Replies null.
CommandReply pause_conversion(ConverterState& state);
// cancel_preview: every running preview stops. Replies null.
CommandReply cancel_preview(ConverterState& state);
// cancel_conversion: every running preview stops and the running conversion is asked to
// stop. Replies null, or "No conversion in progress" when neither was running.
CommandReply cancel_conversion(ConverterState& state);

// get_session_stats: [bytes saved, files converted] of this application run.
CommandReply get_session_stats(const ConverterState& state);
// get_conversion_progress: the last progress of the latest batch, or null.
CommandReply get_conversion_progress(const ConverterState& state);

}  // namespace korvane
