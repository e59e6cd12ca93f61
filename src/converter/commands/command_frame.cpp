/*
 * Delegates to reply_catching_faults, which supplies the reply for the body.
 */
#include "converter/commands/command_frame.h"

namespace korvane {

CommandReply run_blocking_command(const std::function<ConversionOutcome()>& body) {
  return reply_catching_faults(body);
}

}  // namespace korvane
