// The commands around a conversion called by name through the dispatcher, as the page calls
// them: several at once on the dispatcher's pools, beside a conversion that holds the
// converter, and previews superseded and cancelled by the page's own commands.

#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/headless/headless_app.h"
#include "converter/commands/command_test_support.h"
#include "converter/commands/picture_checks.h"
#include "converter/pipeline/preview_registry.h"
#include "converter/runner/memory_gate.h"
#include "converter/state/converter_state.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A call of one of these commands: answered, and with no event.
InvokeOutcome call(HeadlessApp& app, const std::string& command, const std::string& args = "{}") {
  // Hands the outcome back whole, so callers judge the reply themselves; the event check does not
  // stop the test.
  InvokeOutcome outcome = test::call_by_name(app, command, args);
  EXPECT_TRUE(outcome.events.empty()) << command << " sent an event";
  return outcome;
}

std::string quoted(const std::string& text) { return test::json_quoted(text); }

std::string preview_args(const fs::path& input, const std::string& format) {
  // The path is quoted as JSON, while the format goes in as it is and must need no escaping. A
  // maxDim of 256 is larger than the 64x48 photo, so that picture is not scaled down.
  return R"({"inputPath":)" + quoted(input.native()) + R"(,"options":{"format":")" + format + R"("},"maxDim":256})";
}

// Run after the calls have finished: no preview is counted as active, no memory is reserved, and
// the preview slot can be taken. The slot taken here is a temporary and is given back at the end
// of that statement.
void expect_nothing_held(const ConverterState& state) {
  EXPECT_EQ(state.activePreviews.load(), 0u);
  EXPECT_EQ(new_preview_memory_gate().reserved(), 0u);
  EXPECT_TRUE(try_lock_preview_slot(preview_registry()).has_value());
}

TEST(PictureCommandsByName, ManyAtOnceBesideARunningConversion) {
  test::TempDir dir;
  HeadlessApp app;
  std::vector<fs::path> pictures;
  // Even numbers are copies of the photo, odd ones of the picture with alpha, each under its own
  // name, so no preview supersedes another.
  for (int i = 0; i < 6; ++i) {
    pictures.push_back(test::copy_fixture(i % 2 == 0 ? "photo.png" : "alpha.png", dir / "in" / ("p" + std::to_string(i) + ".png")));
  }
  // A batch holds the converter meanwhile: the page's helpers run beside it.
  ASSERT_TRUE(try_begin_conversion(app.converter_state()));

  // Declared after the app, so destroyed before it: a future from std::async waits for its thread
  // on destruction, and no call can outlive the app it uses.
  std::vector<std::future<InvokeOutcome>> calls;
  const auto start = [&](std::string command, std::string args) {
    // A thread for each call. The command and arguments are copied into it because the parameters
    // of `start` are gone once it returns; the app is shared by reference.
    calls.push_back(std::async(std::launch::async, [&app, command, args] { return call(app, command, args); }));
  };
  // Four calls for each of six pictures, and three more below: 27 calls in flight together.
  for (const fs::path& picture : pictures) {
    const std::string path = quoted(picture.native());
    start("get_image_info", R"({"path":)" + path + "}");
    start("get_preview_image", R"({"path":)" + path + R"(,"maxDim":64})");
    start("estimate_size", R"({"path":)" + path + R"(,"options":{"format":"webp"}})");
    start("preview_conversion", preview_args(picture, "jpg"));
  }
  start("scan_folder", R"({"path":)" + quoted((dir / "in").native()) + R"(,"recursive":true})");
  start("plan_batch_outputs", R"({"request":{"inputPaths":[)" + quoted(pictures[0].native()) + R"(],"outputDir":)" +
                                  quoted((dir / "out").native()) + R"(,"options":{}},"limit":3})");
  start("write_export_file", R"({"path":)" + quoted((dir / "report.csv").native()) + R"(,"contents":"a,b\n"})");
  for (auto& pending : calls) {
    // Waits for that call, so after the loop none is still running.
    const InvokeOutcome outcome = pending.get();
    EXPECT_TRUE(outcome.reply.ok()) << outcome.reply.text().substr(0, 200);
  }
  // Only the conversions are kept out.
  const std::string ico = R"({"inputPath":)" + quoted(pictures[0].native()) + R"(,"outputPath":)" +
                          quoted((dir / "favicon.ico").native()) + R"(,"sizes":[16]})";
  // The same arguments succeed further down once the converter is free, so this refusal comes from
  // the held converter and not from the request.
  EXPECT_EQ(call(app, "write_ico", ico).reply, CommandReply::error("A conversion is already in progress"));
  // The refused call must leave the holder's flag alone; clearing it would let a second conversion
  // start beside the first.
  EXPECT_TRUE(app.converter_state().converting.load());
  // Pairs with the try_begin_conversion above; without it the second write_ico would be refused
  // too.
  end_conversion(app.converter_state());
  expect_nothing_held(app.converter_state());
  EXPECT_EQ(test::read_file_text(dir / "report.csv"), "a,b\n");

  const InvokeOutcome icon = call(app, "write_ico", ico);
  ASSERT_TRUE(icon.reply.ok()) << icon.reply.text();
  // Just the finished icon is counted. The refused attempt and the previews and estimates before
  // it added nothing.
  EXPECT_EQ(call(app, "get_session_stats").reply, CommandReply::value("[0,1]"));
  EXPECT_TRUE(test::converter_is_free(app.converter_state()));
}

TEST(PictureCommandsByName, TheNewestPreviewOfAFileWinsAndTheCancelCommandsStopPreviews) {
  test::TempDir dir;
  HeadlessApp app;
  const fs::path photo = test::copy_fixture("photo.png", dir / "photo.png");
  ConverterState& state = app.converter_state();

  // With the slot taken, a preview can register but not start converting. That keeps the older one
  // waiting for as long as the test needs.
  auto held = try_lock_preview_slot(preview_registry());  // another file's preview is converting
  ASSERT_TRUE(held.has_value());
  // The loop below waits until this call is registered. Without that wait the two threads could
  // register in either order, and the wrong one might be superseded.
  auto older = std::async(std::launch::async, [&] { return call(app, "preview_conversion", preview_args(photo, "png")); });
  while (state.activePreviews.load() < 1) std::this_thread::sleep_for(1ms);
  auto newer = std::async(std::launch::async, [&] { return call(app, "preview_conversion", preview_args(photo, "webp")); });
  // The answer arrives while the slot is still held, so a waiting preview is cancelled at once and
  // does not need its turn first.
  EXPECT_EQ(older.get().reply, CommandReply::error("Conversion cancelled"));
  // Must come after the older call has answered, or that one could get the slot and convert. From
  // here the newer call can run.
  held.reset();
  const InvokeOutcome newest = newer.get();
  ASSERT_TRUE(newest.reply.ok()) << newest.reply.text();
  const test::DataUrlPicture picture =
      test::inspect_data_url(test::member(test::parse_json(newest.reply.text()), "dataUrl").as_string(), dir.path());
  // The older call asked for PNG, so WEBP shows that this answer belongs to the newer one.
  EXPECT_EQ(picture.report.format, "WEBP");
  EXPECT_EQ(picture.report.width, 64u);

  // A preview waiting for its turn, stopped by cancel_preview, then by cancel_conversion
  // (which has a preview to cancel, so it answers null).
  for (const char* cancel : {"cancel_preview", "cancel_conversion"}) {
    // Takes the slot again, so the preview started next is sure to be waiting when the cancel
    // arrives.
    held = try_lock_preview_slot(preview_registry());
    auto waiting = std::async(std::launch::async, [&] { return call(app, "preview_conversion", preview_args(photo, "png")); });
    while (state.activePreviews.load() < 1) std::this_thread::sleep_for(1ms);
    // Sent once the preview is counted as active; a cancel sent earlier would find nothing to
    // stop.
    EXPECT_EQ(call(app, cancel).reply, CommandReply::null()) << cancel;
    EXPECT_EQ(waiting.get().reply, CommandReply::error("Conversion cancelled")) << cancel;
    // Frees the slot for the next round, and after the last round for the preview that must
    // succeed.
    held.reset();
  }
  // Previews asked for after the cancels run.
  EXPECT_TRUE(call(app, "preview_conversion", preview_args(photo, "avif")).reply.ok());
  expect_nothing_held(state);
  // The same command answered null in the loop, when a preview was there to cancel. With no
  // preview and no conversion it is an error.
  EXPECT_EQ(call(app, "cancel_conversion").reply, CommandReply::error("No conversion in progress"));
}

TEST(PictureCommandsByName, ArgumentErrorsAreTheDispatchersAndNothingRuns) {
  HeadlessApp app;
  struct Case {
    const char* command;
    const char* args;
    const char* reply;
  };
  // Covers missing keys, wrong types, a negative and a fractional number, and an unknown variant.
  // An error inside `request` is reported against the argument `request`, with the missing field
  // named after it. The picture paths need not exist, because the arguments are rejected before a
  // file is opened.
  const Case cases[] = {
      {"preview_conversion", R"({"inputPath":"/a.png"})",
       "invalid args `options` for command `preview_conversion`: command preview_conversion missing required key options"},
      {"preview_conversion", R"({"inputPath":"/a.png","options":{},"maxDim":"big"})",
       "invalid args `maxDim` for command `preview_conversion`: invalid type: string \"big\", expected u32"},
      {"estimate_size", R"({"options":{}})",
       "invalid args `path` for command `estimate_size`: command estimate_size missing required key path"},
      {"get_preview_image", R"({"path":"/a.png"})",
       "invalid args `maxDim` for command `get_preview_image`: command get_preview_image missing required key maxDim"},
      {"get_image_info", R"({"path":7})",
       "invalid args `path` for command `get_image_info`: invalid type: integer `7`, expected a string"},
      {"scan_folder", R"({"path":"/tmp"})",
       "invalid args `recursive` for command `scan_folder`: command scan_folder missing required key recursive"},
      {"plan_batch_outputs", R"({"request":{"inputPaths":[]}})",
       "invalid args `request` for command `plan_batch_outputs`: missing field `options`"},
      {"plan_batch_outputs", R"({"request":{"inputPaths":[],"options":{}},"limit":-1})",
       "invalid args `limit` for command `plan_batch_outputs`: invalid value: integer `-1`, expected u64"},
      {"write_ico", R"({"inputPath":"/a.png","outputPath":"/b.ico","sizes":[16.5]})",
       "invalid args `sizes` for command `write_ico`: invalid type: floating point `16.5`, expected u32"},
      {"write_ico", R"({"inputPath":"/a.png","outputPath":"/b.ico","sizes":[16],"onConflict":"replace"})",
       "invalid args `onConflict` for command `write_ico`: unknown variant `replace`, expected one of `rename`, `skip`, `overwrite`"},
      {"read_import_file", "{}",
       "invalid args `path` for command `read_import_file`: command read_import_file missing required key path"},
      {"write_export_file", R"({"path":"/tmp/a.csv"})",
       "invalid args `contents` for command `write_export_file`: command write_export_file missing required key contents"},
  };
  for (const Case& c : cases) EXPECT_EQ(call(app, c.command, c.args).reply, CommandReply::error(c.reply)) << c.command;
  // Rejected preview calls must not leave a count, a reservation or the slot behind.
  expect_nothing_held(app.converter_state());
  // No picture was loaded either, which confirms that the commands themselves did not run.
  EXPECT_EQ(app.converter_state().last_loaded_image(), nullptr);
}

}  // namespace
}  // namespace korvane
