#include "converter/commands/command_frame.h"

#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "converter/commands/command_test_support.h"

namespace korvane {
namespace {

TEST(CommandFrame, TheBodysOutcomeIsTheReplyAndTheBodyRunsOffTheCallingThread) {
  test::ThreadSpawner threads;
  const std::thread::id caller = std::this_thread::get_id();
  std::thread::id body_thread = caller;
  const CommandReply value = run_blocking_command(threads.spawn(), [&] {
    body_thread = std::this_thread::get_id();
    return CommandReply::value(R"({"done":true})");
  });
  EXPECT_EQ(value, CommandReply::value(R"({"done":true})"));
  EXPECT_NE(body_thread, caller);

  EXPECT_EQ(run_blocking_command(threads.spawn(), [] { return CommandReply::error("Conversion cancelled"); }),
            CommandReply::error("Conversion cancelled"));
}

TEST(CommandFrame, ABodyThatCannotDeliverGivesTheBackgroundTaskText) {
  test::ThreadSpawner threads;
  struct Case {
    const char* what;
    BlockingSpawn spawn;
    std::function<ConversionOutcome()> body;
    std::string reply;
  };
  const std::vector<Case> cases = {
      {"a fault with a text", threads.spawn(),
       []() -> ConversionOutcome { throw std::runtime_error("vector::_M_range_check"); },
       "Internal error: background task failed (vector::_M_range_check)"},
      {"a fault without a text", threads.spawn(), []() -> ConversionOutcome { throw 42; },
       "Internal error: background task failed (unknown cause)"},
      {"a pool that drops the body", [](std::function<void()>) {}, [] { return CommandReply::null(); },
       "Internal error: background task failed (the task was dropped before it ran)"},
      {"a pool that refuses the body",
       [](std::function<void()>) { throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again)); },
       [] { return CommandReply::null(); },
       "Internal error: background task failed (" +
           std::make_error_code(std::errc::resource_unavailable_try_again).message() + ")"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(run_blocking_command(c.spawn, c.body), CommandReply::error(c.reply)) << c.what;
  }
}

}  // namespace
}  // namespace korvane
