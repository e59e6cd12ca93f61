/*
 * Sends the completion event and wraps a batch reply as its JSON payload.
 */
#include "converter/commands/conversion_complete.h"

#include <string>

#include "json/writer.h"

namespace korvane {

void emit_conversion_complete(platform::EventEmitter& emitter, std::string_view payload_json) {
  (void)emitter.emit(kConversionCompleteEvent, payload_json);
}

std::string batch_complete_payload(const CommandReply& reply) {
  std::string payload = reply.ok() ? R"({"Ok":)" : R"({"Err":)";
  if (reply.ok()) {
    payload += reply.text();
  } else {
    // A message is plain text and needs quoting, whereas a reply value is already JSON and goes in
    // unchanged.
    json::append_quoted(payload, reply.text());
  }
  payload += '}';
  return payload;
}

}  // namespace korvane
