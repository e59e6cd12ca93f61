/*
 * Runs small bodies through run_blocking_command and compares the replies: a returned reply comes
 * back unchanged, and an exception becomes an error reply instead of leaving the call.
 */
#include "converter/commands/command_frame.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "converter/commands/command_test_support.h"

namespace korvane {
namespace {

TEST(CommandFrame, TheBodysOutcomeOrItsFaultIsTheReply) {
  struct Case {
    const char* what;
    std::function<ConversionOutcome()> body;
    CommandReply reply;
  };
  // The thrown 42 is no std::exception, so there is no what() to put in the brackets and the reply
  // falls back on a fixed text.
  const std::vector<Case> cases = {
      {"a value", [] { return CommandReply::value(R"({"done":true})"); }, CommandReply::value(R"({"done":true})")},
      {"a message", [] { return CommandReply::error("Conversion cancelled"); },
       CommandReply::error("Conversion cancelled")},
      {"a fault with a text", []() -> ConversionOutcome { throw std::runtime_error("vector::_M_range_check"); },
       CommandReply::error("Internal error: background task failed (vector::_M_range_check)")},
      {"a fault without a text", []() -> ConversionOutcome { throw 42; },
       CommandReply::error("Internal error: background task failed (unknown cause)")},
  };
  for (const Case& c : cases) EXPECT_EQ(run_blocking_command(c.body), c.reply) << c.what;
}

}  // namespace
}  // namespace korvane
