#pragma once

#include <string_view>

#include "platform/command_reply.h"
#include "platform/event_emitter.h"

namespace korvane {

inline constexpr const char* kConversionCompleteEvent = "conversion-complete";

// Sends "conversion-complete" with a JSON payload; a failed emit is ignored (the page still
// gets the reply).
void emit_conversion_complete(platform::EventEmitter& emitter, std::string_view payload_json);

// The batch form of the payload: {"Ok":<the summary>} for a reply value, {"Err":"<text>"}
// for a message text.
std::string batch_complete_payload(const CommandReply& reply);

}  // namespace korvane
