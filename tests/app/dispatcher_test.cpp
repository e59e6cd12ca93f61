/*
 * Checks how command calls travel from a name and JSON arguments to a single reply. Many tests go
 * through call, which sends one invocation through a command table and waits for its outcome;
 * others build the Invocation themselves to watch the moment and number of replies. Besides the
 * default table there is a small one whose handlers meet, throw or emit on purpose. The handlers
 * that meet reach their Rendezvous through a global pointer, which has to be set before the calls
 * start.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>

#include "app/commands/command_list.h"
#include "app/dispatch/command_names.h"
#include "app/dispatch/invoke_handler.h"
#include "app/headless/headless_app.h"
#include "app/headless/invoke_and_wait.h"
#include "json/parse.h"

namespace korvane {
namespace {

using namespace std::chrono_literals;

json::Value args_of(const std::string& text) { return json::parse(text).value(); }

// The 20 s limit is longer than the 10 s a rendezvous waits, so a call left alone is answered with
// its own error and not cut off here.
InvokeOutcome call(HeadlessApp& app, const std::string& command, const std::string& args = "{}",
                   const CommandTable& table = default_command_table()) {
  return invoke_and_wait(app, table, command, args_of(args), 20s);
}

TEST(CommandTable, HoldsTheThirtyNineNamesOnce) {
  const std::set<std::string_view> unique(kCommandNames.begin(), kCommandNames.end());
  EXPECT_EQ(unique.size(), 39u);
  EXPECT_EQ(default_command_table().size(), 39u);
  for (std::string_view name : kCommandNames) EXPECT_NE(default_command_table().find(name), nullptr) << name;
}

TEST(CommandTable, AddingANameOutsideTheTableIsRefused) {
  CommandTable table(kCommandNames);
  // The table is built from a fixed list of names; a spec outside that list is a programming
  // error, hence logic_error.
  const CommandSpec stray[] = {{"get_everything", RunMode::Task, nullptr}};
  EXPECT_THROW(table.add(stray), std::logic_error);
}

TEST(Dispatcher, NearMissNamesAreNotFound) {
  HeadlessApp app;
  // Matching is exact in case, length and spaces, and the error repeats the name as sent: the
  // trailing space of the second name still stands in its reply.
  for (const std::string name : {"Get_shell_extension_status", "get_shell_extension_status ", "get_shell_extension",
                                 " get_shell_extension_status", "get_shell_extension_statuses", "GET_SETTINGS", ""}) {
    const InvokeOutcome outcome = call(app, name);
    EXPECT_FALSE(outcome.known) << name;
    EXPECT_EQ(outcome.reply, CommandReply::error("Command " + name + " not found"));
  }
}

TEST(Dispatcher, AKnownCommandWithoutItsHandlerAnswersTheStandIn) {
  HeadlessApp app;
  const CommandTable bare(kCommandNames);
  const InvokeOutcome outcome = call(app, "convert_image", "{}", bare);
  EXPECT_TRUE(outcome.known);
  EXPECT_EQ(outcome.reply, CommandReply::error("Command convert_image is not available yet"));
}

TEST(ShellExtensionCommands, ReportNothingAvailableAndChangeNothing) {
  HeadlessApp app;
  const CommandReply status = CommandReply::value(R"({"available":false,"registered":false})");
  // Asking to enable it gives the same status as reading it, and the read that follows shows that
  // nothing was switched on.
  EXPECT_EQ(call(app, "set_shell_extension", R"({"enabled":true})").reply, status);
  EXPECT_EQ(call(app, "get_shell_extension_status").reply, status);
  EXPECT_EQ(call(app, "set_shell_extension", R"({"enabled":false,"extra":1})").reply, status);
  EXPECT_EQ(call(app, "is_shell_extension_registered").reply, CommandReply::value("false"));
  // Keys a command does not take are ignored.
  EXPECT_EQ(call(app, "get_shell_extension_status", R"({"enabled":5})").reply, status);
}

TEST(ShellExtensionCommands, AMissingOrMalformedArgumentIsRefusedWithTheFrameworkText) {
  HeadlessApp app;
  struct Case {
    const char* args;
    const char* reason;
  };
  // Keys are case-sensitive, so Enabled counts as missing, while null is present and fails on its
  // type.
  for (const Case& c : {Case{"{}", "command set_shell_extension missing required key enabled"},
                        Case{R"({"enabled":null})", "invalid type: null, expected a boolean"},
                        Case{R"({"enabled":"yes"})", "invalid type: string \"yes\", expected a boolean"},
                        Case{R"({"enabled":1})", "invalid type: integer `1`, expected a boolean"},
                        Case{R"({"Enabled":true})", "command set_shell_extension missing required key enabled"}}) {
    EXPECT_EQ(call(app, "set_shell_extension", c.args).reply,
              CommandReply::error(std::string("invalid args `enabled` for command `set_shell_extension`: ") + c.reason))
        << c.args;
  }
}

// Commands of a test table.
constexpr std::string_view kTestNames[] = {"optional_count", "throwing", "rendezvous", "rendezvous_task", "sync_now",
                                           "emitting"};

// Two calls of it succeed only when both are running at the same moment.
struct Rendezvous {
  std::mutex mutex;
  std::condition_variable changed;
  // The count only goes up, so the first caller still finds 2 after its partner has left. Each
  // round therefore needs a new Rendezvous.
  int inside = 0;
  bool wait_for_partner() {
    std::unique_lock lock(mutex);
    // The count changes under the mutex before the notify; the first arrival gives up the lock
    // while it waits, which lets the second one in.
    ++inside;
    changed.notify_all();
    return changed.wait_for(lock, 10s, [&] { return inside >= 2; });
  }
};
// A pointer at namespace scope, because meet is used as a plain handler in the table and has no
// other way to receive the object.
Rendezvous* g_rendezvous = nullptr;

CommandReply meet(Application&, const CommandArgs&) {
  return g_rendezvous->wait_for_partner() ? CommandReply::value("true") : CommandReply::error("alone");
}

const CommandSpec kTestCommands[] = {
    {"optional_count", RunMode::Task,
     [](Application&, const CommandArgs& args) -> CommandReply {
       // An absent or null count gives an empty optional and the text null; a value that does not
       // fit ends in an argument error instead of reaching the return.
       KV_ARG(count, args.optional<std::uint32_t>("count"));
       return CommandReply::value(count ? std::to_string(*count) : "null");
     }},
    {"throwing", RunMode::Blocking,
     [](Application&, const CommandArgs&) -> CommandReply { throw std::runtime_error("the body broke"); }},
    {"rendezvous", RunMode::Blocking, meet},
    {"rendezvous_task", RunMode::Task, meet},
    {"sync_now", RunMode::Sync, [](Application&, const CommandArgs&) { return CommandReply::value("1"); }},
    {"emitting", RunMode::Blocking,
     [](Application& app, const CommandArgs&) {
       app.emit("test-progress", "{\"n\":1}");
       app.emit("Bad Name", "{}");  // refused: never recorded
       app.emit("test-progress", "{\"n\":2}");
       return CommandReply::value("\"done\"");
     }},
};

CommandTable test_table() {
  CommandTable table(kTestNames);
  table.add(kTestCommands);
  return table;
}

TEST(Dispatcher, NullForAnOptionalKeyIsAbsentAndAWrongTypeIsRefused) {
  HeadlessApp app;
  const CommandTable table = test_table();
  EXPECT_EQ(call(app, "optional_count", "{}", table).reply, CommandReply::value("null"));
  EXPECT_EQ(call(app, "optional_count", R"({"count":null})", table).reply, CommandReply::value("null"));
  EXPECT_EQ(call(app, "optional_count", R"({"count":7})", table).reply, CommandReply::value("7"));
  EXPECT_EQ(call(app, "optional_count", R"({"count":-1})", table).reply,
            CommandReply::error("invalid args `count` for command `optional_count`: invalid value: integer `-1`, "
                                "expected u32"));
}

TEST(Dispatcher, TwoSlowCallsAreAnsweredIndependently) {
  const CommandTable table = test_table();
  // The same meeting runs once in Blocking and once in Task mode; if calls were taken one after
  // the other, the first would wait 10 s and answer alone.
  for (const std::string name : {"rendezvous", "rendezvous_task"}) {
    HeadlessApp app;
    Rendezvous rendezvous;
    g_rendezvous = &rendezvous;
    InvokeOutcome first;
    std::thread caller([&] { first = call(app, name, "{}", table); });
    const InvokeOutcome second = call(app, name, "{}", table);
    caller.join();
    EXPECT_EQ(first.reply, CommandReply::value("true")) << name;
    EXPECT_EQ(second.reply, CommandReply::value("true")) << name;
    g_rendezvous = nullptr;
  }
}

TEST(Dispatcher, AThrowingHandlerIsAnsweredOnceWithTheInternalErrorText) {
  const CommandTable table = test_table();
  // Declared outside the inner block, because the reply may arrive as late as the application's
  // destructor and still writes to these.
  std::atomic<int> replies{0};
  std::mutex mutex;
  std::string text;
  {
    HeadlessApp app;
    Invocation invocation{"throwing", json::Object(), Responder([&](CommandReply reply) {
                            std::lock_guard lock(mutex);
                            text = reply.text();
                            EXPECT_FALSE(reply.ok());
                            replies.fetch_add(1);
                          })};
    EXPECT_TRUE(invoke_handler(app, table, invocation));
  }  // the application waits for its work when it goes away
  EXPECT_EQ(replies.load(), 1);
  EXPECT_EQ(text, "Internal error: background task failed (the body broke)");
}

TEST(Dispatcher, ASyncCommandHasRepliedWhenTheDispatcherReturns) {
  HeadlessApp app;
  const CommandTable table = test_table();
  // A plain string is enough: the reply is written before invoke_handler returns.
  std::string reply;
  Invocation invocation{"sync_now", json::Value(), Responder([&](CommandReply r) { reply = r.text(); })};
  EXPECT_TRUE(invoke_handler(app, table, invocation));
  EXPECT_EQ(reply, "1");
}

TEST(Dispatcher, AnUnknownNameLeavesTheCallToThePageDispatcher) {
  HeadlessApp app;
  std::vector<std::string> replies;
  Invocation invocation{"nope", json::Value(), Responder([&](CommandReply r) { replies.push_back(r.text()); })};
  // A false return leaves the invocation without a reply and still usable, so the same object can
  // be handed on to dispatch_page_call, which sends the single not found answer.
  EXPECT_FALSE(invoke_handler(app, default_command_table(), invocation));
  EXPECT_TRUE(replies.empty());
  dispatch_page_call(app, default_command_table(), std::move(invocation));
  EXPECT_EQ(replies, std::vector<std::string>{"Command nope not found"});
}

TEST(Dispatcher, EventsOfTheCallAreRecordedInOrderAndBadNamesRefused) {
  HeadlessApp app;
  const InvokeOutcome outcome = call(app, "emitting", "{}", test_table());
  EXPECT_EQ(outcome.reply, CommandReply::value("\"done\""));
  ASSERT_EQ(outcome.events.size(), 2u);
  EXPECT_EQ(outcome.events[0], (platform::RecordedEvent{"test-progress", "{\"n\":1}"}));
  EXPECT_EQ(outcome.events[1], (platform::RecordedEvent{"test-progress", "{\"n\":2}"}));
  EXPECT_FALSE(app.emit("ok-name", "{not json").ok());
  EXPECT_FALSE(app.emit("", "null").ok());
}

TEST(Responder, ALostTaskIsAnsweredWithTheInternalErrorAndLaterRepliesAreDropped) {
  std::vector<std::string> replies;
  {
    Responder responder([&](CommandReply r) { replies.push_back(r.text()); });
    // The two copies share one reply state: both go away at the end of the block, yet a single
    // error is sent.
    Responder copy = responder;
  }
  EXPECT_EQ(replies, std::vector<std::string>{"Internal error: background task failed (the task ended without replying)"});
  replies.clear();
  {
    Responder responder([&](CommandReply r) { replies.push_back(r.text()); });
    responder.reply(CommandReply::value("1"));
    // The first reply wins; the second is dropped, and so is the error for a lost task when the
    // responder goes away.
    responder.reply(CommandReply::value("2"));
    EXPECT_TRUE(responder.replied());
  }
  EXPECT_EQ(replies, std::vector<std::string>{"1"});
}

}  // namespace
}  // namespace korvane
