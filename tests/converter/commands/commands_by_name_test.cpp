// The conversion commands called by name through the dispatcher, as the page calls them:
// real pictures, the headless application's managed states and recorded events, and
// pauses and cancels that arrive as commands while a batch runs.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/commands/command_list.h"
#include "app/headless/headless_app.h"
#include "app/headless/invoke_and_wait.h"
#include "converter/commands/command_test_support.h"
#include "converter/state/converter_state.h"
#include "json/writer.h"
#include "platform/threads.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

InvokeOutcome call(HeadlessApp& app, const std::string& command, const std::string& args = "{}") {
  return test::call_by_name(app, command, args);
}

std::string quoted(const std::string& text) { return test::json_quoted(text); }

// The inputs are joined with commas between them, so an empty list gives a plain []. Paths go
// through quoted() because a quote or backslash in one would otherwise break the JSON.
std::string batch_args(const std::vector<fs::path>& inputs, const fs::path& out) {
  std::string list;
  for (const fs::path& input : inputs) list += (list.empty() ? "" : ",") + quoted(input.native());
  return R"({"request":{"inputPaths":[)" + list + R"(],"outputDir":)" + quoted(out.native()) +
         R"(,"options":{"format":"webp","quality":75}}})";
}

std::string status_of(const platform::RecordedEvent& event) {
  return test::member(test::parse_json(event.payload), "status").as_string();
}

// Waits until the application has recorded an event that satisfies `match` (ten seconds).
template <class Match>
bool wait_for_event(const HeadlessApp& app, Match match) {
  // 5000 rounds with a 2 ms sleep make at least ten seconds. Each round looks through the record
  // from its beginning, so an event that arrived before this call counts too.
  for (int i = 0; i < 5000; ++i) {
    for (const auto& event : app.recorded_events().events()) {
      if (match(event)) return true;
    }
    std::this_thread::sleep_for(2ms);
  }
  return false;
}

// Three photographs per worker of the runner: when the first file finishes, most of the
// batch has not started, so a pause or cancel sent then still finds files waiting.
class RunningBatch {
 public:
  // The batch grows with the machine: 8 processors give 24 photographs, and a count of 0, taken as
  // unknown, gives 3 * 4 = 12. All of them are copied here, before start(), so the copying takes
  // no time from the running batch.
  RunningBatch(HeadlessApp& app, const fs::path& dir) : app_(app) {
    const unsigned processors = platform::online_processor_count();
    count_ = 3 * (processors == 0 ? 4 : processors);
    for (std::size_t i = 0; i < count_; ++i) {
      inputs_.push_back(test::copy_example("sunset-field.jpg", dir / "in" / ("photo-" + std::to_string(i) + ".jpg")));
    }
    out_ = dir / "out";
  }
  // A failed ASSERT leaves the test before finish(), and destroying a std::thread that is still
  // joinable ends the whole process. The join also keeps the members alive that the thread reads
  // and writes.
  ~RunningBatch() {
    if (thread_.joinable()) thread_.join();
  }

  void start() {
    // The call blocks until the batch replies, so it gets its own thread. That thread writes
    // outcome_, which may be read only after the join in finish().
    thread_ = std::thread([this] { outcome_ = call(app_, "convert_batch", batch_args(inputs_, out_)); });
    // Waiting for the first progress event means the converter is claimed and the batch really
    // runs; a pause or cancel sent earlier could find nothing to act on.
    EXPECT_TRUE(wait_for_event(app_, [](const auto& event) { return event.name == "conversion-progress"; }));
  }
  // To be called once after start(): joining the thread a second time throws std::system_error.
  // The reference points into this object and ends with it. A paused batch has to be resumed
  // first, or the join does not return.
  const InvokeOutcome& finish() {
    thread_.join();
    return outcome_;
  }
  std::size_t count() const { return count_; }
  const std::vector<fs::path>& inputs() const { return inputs_; }

 private:
  // A reference, so a test has to declare the application before the batch; locals are destroyed
  // in reverse order, and the thread is then joined while the application still exists.
  HeadlessApp& app_;
  std::size_t count_ = 0;
  std::vector<fs::path> inputs_;
  fs::path out_;
  std::thread thread_;
  InvokeOutcome outcome_;
};

TEST(CommandsByName, TheStateCommandsBeforeAnyConversion) {
  HeadlessApp app;
  // The pair is bytes saved, then files converted.
  EXPECT_EQ(call(app, "get_session_stats").reply, CommandReply::value("[0,0]"));
  EXPECT_EQ(call(app, "get_conversion_progress").reply, CommandReply::value("null"));
  EXPECT_EQ(call(app, "pause_conversion").reply, CommandReply::null());
  // With nothing running the pause answers null but sets no flag; a flag left here would hold up
  // the next conversion.
  EXPECT_FALSE(app.converter_state().paused.load());
  EXPECT_EQ(call(app, "resume_conversion").reply, CommandReply::null());
  EXPECT_EQ(call(app, "cancel_preview").reply, CommandReply::null());
  EXPECT_EQ(call(app, "cancel_conversion").reply, CommandReply::error("No conversion in progress"));
  EXPECT_EQ(call(app, "cancel_conversion").reply, CommandReply::error("No conversion in progress"));
  app.converter_state().activePreviews = 1;  // a preview body running
  EXPECT_EQ(call(app, "cancel_conversion").reply, CommandReply::null());
  // A running preview is enough for the cancel to be accepted, although no conversion holds the
  // converter. The flag has to stay down all the same, or the next conversion would meet a cancel
  // request that was not meant for it.
  EXPECT_FALSE(app.converter_state().cancelRequested.load());
}

TEST(CommandsByName, ArgumentErrorsAreTheDispatchersAndNothingRuns) {
  HeadlessApp app;
  struct Case {
    const char* command;
    const char* args;
    const char* reply;
  };
  const Case cases[] = {
      {"convert_image", R"({"inputPath":"/a.jpg","outputPath":"/b.png"})",
       "invalid args `options` for command `convert_image`: command convert_image missing required key options"},
      {"convert_image", R"({"inputPath":"/a.jpg","outputPath":"/b.png","options":{},"onConflict":"replace"})",
       "invalid args `onConflict` for command `convert_image`: unknown variant `replace`, expected one of `rename`, "
       "`skip`, `overwrite`"},
      {"convert_batch", R"({"request":{"outputDir":"/out","options":{}}})",
       "invalid args `request` for command `convert_batch`: missing field `inputPaths`"},
      {"convert_multisize", "{}",
       "invalid args `request` for command `convert_multisize`: command convert_multisize missing required key "
       "request"},
      {"open_path", R"({"path":7})",
       "invalid args `path` for command `open_path`: invalid type: integer `7`, expected a string"},
  };
  for (const Case& c : cases) {
    const InvokeOutcome outcome = call(app, c.command, c.args);
    EXPECT_EQ(outcome.reply, CommandReply::error(c.reply)) << c.command;
    // A convert_batch body sends conversion-complete even when it is refused because another
    // conversion runs, so an empty record helps to show that the arguments failed before a body
    // ran.
    EXPECT_TRUE(outcome.events.empty()) << c.command;
  }
  EXPECT_TRUE(test::converter_is_free(app.converter_state()));
  EXPECT_EQ(app.converter_state().previewGeneration.load(), 0u);
}

TEST(CommandsByName, ConvertImageLetsThePageShowTheWrittenFile) {
  test::TempDir dir;
  const fs::path input = test::copy_example("sunset-field.jpg", dir / "sunset.jpg");
  HeadlessApp app;
  const std::string args = R"({"inputPath":)" + quoted(input.native()) + R"(,"outputPath":)" +
                           quoted((dir / "out" / "sunset.webp").native()) + R"(,"options":{"format":"webp"}})";
  const InvokeOutcome first = call(app, "convert_image", args);
  ASSERT_TRUE(first.reply.ok()) << first.reply.text();
  EXPECT_TRUE(first.events.empty());
  const json::Value result = test::parse_json(first.reply.text());
  const fs::path written = test::member(result, "outputPath").as_string();
  EXPECT_EQ(written, dir / "out" / "sunset.webp");
  // The scope is asked about the canonical path, with symbolic links resolved, and not about the
  // path as the reply spells it.
  EXPECT_TRUE(app.asset_scope().contains(fs::canonical(written)));

  // The same call again: the name is taken, so the output is numbered.
  const InvokeOutcome second = call(app, "convert_image", args);
  ASSERT_TRUE(second.reply.ok()) << second.reply.text();
  EXPECT_EQ(test::member(test::parse_json(second.reply.text()), "outputPath").as_string(),
            (dir / "out" / "sunset-1.webp").native());
  // Both calls convert the same input with the same options, so each saves the same amount. With
  // 1000 bytes in and 400 out the sum would be 2 * 600 = 1200 and the reply [1200,2]. The
  // subtraction is unsigned and needs an output no larger than its input.
  const std::uint64_t saved =
      2 * (test::member(result, "originalSize").as_u64() - test::member(result, "newSize").as_u64());
  EXPECT_EQ(call(app, "get_session_stats").reply, CommandReply::value("[" + std::to_string(saved) + ",2]"));

  // A refused output path changes nothing.
  EXPECT_EQ(call(app, "convert_image", R"({"inputPath":"/a.jpg","outputPath":"out.png","options":{}})").reply,
            CommandReply::error(R"(Output path must be absolute: "out.png")"));
  EXPECT_EQ(call(app, "get_session_stats").reply, CommandReply::value("[" + std::to_string(saved) + ",2]"));
}

TEST(CommandsByName, ABatchReportsEachFileThenCompletesThenReplies) {
  test::TempDir dir;
  const fs::path a = test::copy_example("sunset-field.jpg", dir / "a" / "photo.jpg");
  const fs::path b = test::copy_fixture("photo.jpg", dir / "b" / "photo.jpg");
  HeadlessApp app;
  const InvokeOutcome outcome = call(app, "convert_batch", batch_args({a, b}, dir / "out"));
  ASSERT_TRUE(outcome.reply.ok()) << outcome.reply.text();
  ASSERT_EQ(outcome.events.size(), 3u);
  EXPECT_EQ(outcome.events[0].name, "conversion-progress");
  EXPECT_EQ(outcome.events[1].name, "conversion-progress");
  // The payload is built from the reply's own text, so event and reply have to agree byte for
  // byte, including sizes and times.
  EXPECT_EQ(outcome.events[2],
            (platform::RecordedEvent{"conversion-complete", R"({"Ok":)" + outcome.reply.text() + "}"}));
  // Both inputs are called photo.jpg and want photo.webp; the first listed keeps the name and the
  // second gets -1, whichever of them finishes first.
  EXPECT_EQ(test::texts_of(test::member(test::parse_json(outcome.reply.text()), "successful"), "outputPath"),
            (std::vector<std::string>{(dir / "out" / "photo.webp").native(), (dir / "out" / "photo-1.webp").native()}));

  // The last payload stays after the batch, until the next conversion claims the converter.
  const CommandReply progress = call(app, "get_conversion_progress").reply;
  ASSERT_TRUE(progress.ok());
  EXPECT_EQ(test::member(test::parse_json(progress.text()), "currentIndex").as_u64(), 2u);
  // A second read gives the same answer, so reading does not use the payload up.
  EXPECT_EQ(call(app, "get_conversion_progress").reply, progress);
  ASSERT_TRUE(call(app, "convert_image",
                   R"({"inputPath":)" + quoted(a.native()) + R"(,"outputPath":)" + quoted((dir / "one.png").native()) +
                       R"(,"options":{"format":"png"}})")
                  .reply.ok());
  // convert_image claimed the converter, which cleared the old payload, and put none of its own in
  // its place.
  EXPECT_EQ(call(app, "get_conversion_progress").reply, CommandReply::value("null"));
}

TEST(CommandsByName, PauseHoldsTheBatchUntilResume) {
  test::TempDir dir;
  HeadlessApp app;
  RunningBatch batch(app, dir.path());
  batch.start();
  EXPECT_EQ(call(app, "pause_conversion").reply, CommandReply::null());
  const auto is_paused_report = [](const platform::RecordedEvent& event) {
    return event.name == "conversion-progress" && status_of(event) == "paused";
  };
  // Files already in work when the pause arrived may still finish and report. The count below is
  // taken only after the paused report, so that those events do not look like work started during
  // the pause.
  ASSERT_TRUE(wait_for_event(app, is_paused_report));
  // Nothing starts while paused.
  const std::size_t seen = app.recorded_events().count();
  std::this_thread::sleep_for(150ms);
  EXPECT_EQ(app.recorded_events().count(), seen);
  EXPECT_TRUE(app.converter_state().paused.load());
  EXPECT_EQ(call(app, "resume_conversion").reply, CommandReply::null());

  const InvokeOutcome& outcome = batch.finish();
  ASSERT_TRUE(outcome.reply.ok()) << outcome.reply.text();
  // The pause loses nothing: every photograph ends up converted.
  EXPECT_EQ(test::member(test::parse_json(outcome.reply.text()), "successful").as_array().size(), batch.count());
  const std::vector<platform::RecordedEvent> progress = test::named(outcome.events, "conversion-progress");
  const auto paused = std::find_if(progress.begin(), progress.end(), is_paused_report);
  ASSERT_NE(paused, progress.end());
  EXPECT_EQ(std::count_if(progress.begin(), progress.end(), is_paused_report), 1);
  ASSERT_NE(paused + 1, progress.end());
  // The event straight after the pause announces the resume itself: it says Processing again but
  // names no file.
  const json::Value resumed = test::parse_json((paused + 1)->payload);
  EXPECT_EQ(test::member(resumed, "status").as_string(), "Processing");
  EXPECT_EQ(test::member(resumed, "currentFile").as_string(), "");
  EXPECT_TRUE(test::converter_is_free(app.converter_state()));
}

TEST(CommandsByName, CancelEndsTheBatchAndTheConverterTakesTheNextConversionAtOnce) {
  test::TempDir dir;
  HeadlessApp app;
  RunningBatch batch(app, dir.path());
  batch.start();
  EXPECT_EQ(call(app, "cancel_conversion").reply, CommandReply::null());
  const InvokeOutcome& outcome = batch.finish();
  // A cancelled batch is not an error: it replies with a summary of what was done, with cancelled
  // set.
  ASSERT_TRUE(outcome.reply.ok()) << outcome.reply.text();
  const json::Value summary = test::parse_json(outcome.reply.text());
  EXPECT_TRUE(test::member(summary, "cancelled").as_bool());
  const std::size_t listed = test::member(summary, "successful").as_array().size() +
                             test::member(summary, "failed").as_array().size() +
                             test::member(summary, "skipped").as_array().size();
  // Files that never started are in no list; every listed file was reported once.
  EXPECT_LT(listed, batch.count());
  EXPECT_EQ(listed, test::named(outcome.events, "conversion-progress").size());
  EXPECT_EQ(outcome.events.back(),
            (platform::RecordedEvent{"conversion-complete", R"({"Ok":)" + outcome.reply.text() + "}"}));
  EXPECT_TRUE(test::converter_is_free(app.converter_state()));

  // Sent with no wait after the batch's reply: a converter still claimed would refuse it, and a
  // leftover cancel request could stop it.
  const InvokeOutcome next = call(app, "convert_image",
                                  R"({"inputPath":)" + quoted(batch.inputs()[0].native()) + R"(,"outputPath":)" +
                                      quoted((dir / "next.png").native()) + R"(,"options":{"format":"png"}})");
  EXPECT_TRUE(next.reply.ok()) << next.reply.text();
}

TEST(CommandsByName, ASecondBatchIsRefusedWhileTheFirstGoesOn) {
  test::TempDir dir;
  HeadlessApp app;
  RunningBatch batch(app, dir.path());
  batch.start();
  // Held, so the first batch is certainly still running when the second arrives.
  EXPECT_EQ(call(app, "pause_conversion").reply, CommandReply::null());
  const InvokeOutcome second = call(app, "convert_batch", batch_args({batch.inputs()[0]}, dir / "second"));
  EXPECT_EQ(second.reply, CommandReply::error("A conversion is already in progress"));
  // Filtered by name, because the first batch may still report progress of files in work while
  // this call runs.
  const std::vector<platform::RecordedEvent> completions = test::named(second.events, "conversion-complete");
  EXPECT_EQ(completions, (std::vector<platform::RecordedEvent>{
                             {"conversion-complete", R"({"Err":"A conversion is already in progress"})"}}));
  const InvokeOutcome multisize =
      call(app, "convert_multisize",
           R"({"request":{"inputPath":)" + quoted(batch.inputs()[0].native()) + R"(,"outputDir":)" +
               quoted((dir / "sizes").native()) + R"(,"options":{},"sizes":[{"name":"s","suffix":"-s","width":10}]}})");
  EXPECT_EQ(multisize.reply, CommandReply::error("A conversion is already in progress"));
  // A refused multisize call also sends the closing event, but with null where the batch sends an
  // Err object.
  EXPECT_EQ(test::named(multisize.events, "conversion-complete"),
            (std::vector<platform::RecordedEvent>{{"conversion-complete", "null"}}));
  // The refused calls must not touch what the first batch owns: it still holds the converter, is
  // still paused and has not been asked to cancel.
  EXPECT_TRUE(app.converter_state().converting.load());
  EXPECT_TRUE(app.converter_state().paused.load());
  EXPECT_FALSE(app.converter_state().cancelRequested.load());

  EXPECT_EQ(call(app, "resume_conversion").reply, CommandReply::null());
  const InvokeOutcome& first = batch.finish();
  ASSERT_TRUE(first.reply.ok()) << first.reply.text();
  const json::Value summary = test::parse_json(first.reply.text());
  EXPECT_EQ(test::member(summary, "successful").as_array().size(), batch.count());
  EXPECT_FALSE(test::member(summary, "cancelled").as_bool());
  // Both refusals come before the output folders are made.
  EXPECT_FALSE(fs::exists(dir / "second"));
  EXPECT_FALSE(fs::exists(dir / "sizes"));
}

TEST(CommandsByName, OpenPathOfAMissingPath) {
  HeadlessApp app;
  EXPECT_EQ(call(app, "open_path", R"({"path":"/no/such/place"})").reply,
            CommandReply::error("Path does not exist: /no/such/place"));
}

}  // namespace
}  // namespace korvane
