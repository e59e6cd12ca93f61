#include "converter/commands/convert_batch.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "converter/commands/command_test_support.h"
#include "converter/commands/event_log.h"
#include "converter/state/converter_state.h"
#include "platform/threads.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

BatchConversionRequest webp_request(const std::vector<fs::path>& inputs, const fs::path& out) {
  BatchConversionRequest request;
  for (const fs::path& input : inputs) request.inputPaths.push_back(input.native());
  request.outputDir = out.native();
  request.options.format = OutputFormat::Webp;
  request.options.quality = 75;
  return request;
}

bool converter_is_free(const ConverterState& state) {
  return !state.converting.load() && !state.cancelRequested.load() && !state.paused.load();
}

std::vector<std::string> statuses(const std::vector<test::LoggedEvent>& progress) {
  std::vector<std::string> seen;
  for (const auto& event : progress) seen.push_back(test::member(test::parse_json(event.payload), "status").as_string());
  return seen;
}

// More inputs than the runner has workers, so a pause or cancel at the first finished file
// leaves some inputs unstarted.
std::size_t more_inputs_than_workers() {
  const unsigned processors = platform::online_processor_count();
  return (processors == 0 ? 4 : processors) + 8;
}

std::vector<fs::path> copies_of_fixture(const std::string& fixture, const fs::path& folder, std::size_t count) {
  std::vector<fs::path> inputs;
  for (std::size_t i = 0; i < count; ++i) {
    inputs.push_back(test::copy_fixture(fixture, folder / ("picture-" + std::to_string(i) + ".jpg")));
  }
  return inputs;
}

struct BatchCall {
  ConverterState state;
  test::EventLog events;
  test::ThreadSpawner threads;
  CommandReply run(BatchConversionRequest request) {
    return convert_batch(threads.spawn(), state, events, std::move(request));
  }
};

TEST(ConvertBatch, ProgressPerFileThenTheCompleteEventThenTheReply) {
  test::TempDir dir;
  const fs::path first = test::copy_example("sunset-field.jpg", dir / "a" / "photo.jpg");
  const fs::path second = test::copy_fixture("photo.jpg", dir / "b" / "photo.jpg");
  const fs::path broken = dir / "broken.jpg";
  test::write_file_text(broken, "no picture here");
  const fs::path out = dir / "out" / "nested";

  BatchCall call;
  const CommandReply reply = call.run(webp_request({first, broken, second}, out));
  ASSERT_TRUE(reply.ok()) << reply.text();

  const std::vector<test::LoggedEvent> events = call.events.events();
  ASSERT_EQ(events.size(), 4u);
  std::set<std::uint64_t> indices;
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(events[i].name, "conversion-progress");
    const json::Value progress = test::parse_json(events[i].payload);
    EXPECT_EQ(test::member(progress, "totalFiles").as_u64(), 3u);
    EXPECT_EQ(test::member(progress, "status").as_string(), "Processing");
    indices.insert(test::member(progress, "currentIndex").as_u64());
  }
  EXPECT_EQ(indices, (std::set<std::uint64_t>{1, 2, 3}));
  EXPECT_EQ(events[3], (test::LoggedEvent{"conversion-complete", R"({"Ok":)" + reply.text() + "}"}));

  const json::Value summary = test::parse_json(reply.text());
  // Both inputs wanted photo.webp: the first in input order keeps it.
  EXPECT_EQ(test::texts_of(test::member(summary, "successful"), "outputPath"),
            (std::vector<std::string>{(out / "photo.webp").native(), (out / "photo-1.webp").native()}));
  EXPECT_EQ(test::texts_of(test::member(summary, "failed"), "path"), std::vector<std::string>{broken.native()});
  const std::uint64_t original = test::member(summary, "totalOriginalSize").as_u64();
  EXPECT_EQ(original, fs::file_size(first) + fs::file_size(second));
  EXPECT_EQ(test::member(summary, "totalNewSize").as_u64(),
            fs::file_size(out / "photo.webp") + fs::file_size(out / "photo-1.webp"));
  EXPECT_FALSE(test::member(summary, "cancelled").as_bool());
  EXPECT_EQ(test::member(summary, "trashed").as_u64(), 0u);

  EXPECT_EQ(call.state.sessionFilesConverted.load(), 2u);
  EXPECT_EQ(call.state.sessionBytesSaved.load(), test::member(summary, "totalBytesSaved").as_u64());
  EXPECT_TRUE(converter_is_free(call.state));
  // The last payload stays for a page that reloads.
  ASSERT_TRUE(call.state.last_progress().has_value());
  EXPECT_EQ(call.state.last_progress()->currentIndex, 3u);
}

TEST(ConvertBatch, SkipExistingAndTheConflictPolicy) {
  test::TempDir dir;
  const fs::path input = test::copy_fixture("photo.jpg", dir / "photo.jpg");
  const fs::path out = dir / "out";
  fs::create_directories(out);
  test::write_file_text(out / "photo.webp", "already here");

  struct Case {
    const char* what;
    bool skip_existing;
    std::optional<OnConflict> on_conflict;
    std::optional<fs::path> written;  // none: skipped
  };
  const std::vector<Case> cases = {
      {"skipExisting alone skips", true, std::nullopt, std::nullopt},
      {"onConflict skip", false, OnConflict::Skip, std::nullopt},
      {"no policy renames", false, std::nullopt, out / "photo-1.webp"},
      {"rename wins over skipExisting", true, OnConflict::Rename, out / "photo-2.webp"},
      {"overwrite wins over skipExisting", true, OnConflict::Overwrite, out / "photo.webp"},
  };
  for (const Case& c : cases) {
    BatchCall call;
    BatchConversionRequest request = webp_request({input}, out);
    request.skipExisting = c.skip_existing;
    request.onConflict = c.on_conflict;
    const CommandReply reply = call.run(request);
    ASSERT_TRUE(reply.ok()) << c.what << ": " << reply.text();
    const json::Value summary = test::parse_json(reply.text());
    const std::vector<test::LoggedEvent> progress = call.events.named("conversion-progress");
    if (c.written) {
      EXPECT_EQ(test::texts_of(test::member(summary, "successful"), "outputPath"),
                std::vector<std::string>{c.written->native()})
          << c.what;
      EXPECT_EQ(statuses(progress), std::vector<std::string>{"Processing"}) << c.what;
    } else {
      EXPECT_EQ(test::texts_of(test::member(summary, "skipped"), "reason"),
                std::vector<std::string>{"Output file already exists: " + (out / "photo.webp").native()})
          << c.what;
      EXPECT_EQ(statuses(progress), std::vector<std::string>{"Skipped (exists)"}) << c.what;
    }
  }
  EXPECT_NE(test::read_file_text(out / "photo.webp"), "already here");
}

TEST(ConvertBatch, OriginalsGoToTheTrashOnceAndDamagedOnesStay) {
  test::TempDir dir;
  const fs::path twice = test::copy_example("sunset-field.jpg", dir / "listed-twice-sunset.jpg");
  const fs::path damaged = test::copy_fixture("pipeline-truncated.jpg", dir / "damaged-original.jpg");
  const fs::path out = dir / "out";

  BatchCall call;
  BatchConversionRequest request = webp_request({twice, damaged, twice}, out);
  request.afterConversion = AfterConversion::Trash;
  const CommandReply reply = call.run(request);
  ASSERT_TRUE(reply.ok()) << reply.text();
  const json::Value summary = test::parse_json(reply.text());
  EXPECT_EQ(test::member(summary, "trashed").as_u64(), 1u);
  const json::Array& successful = test::member(summary, "successful").as_array();
  ASSERT_EQ(successful.size(), 3u);
  EXPECT_EQ(test::texts_of(test::member(summary, "successful"), "outputPath"),
            (std::vector<std::string>{(out / "listed-twice-sunset.webp").native(), (out / "damaged-original.webp").native(),
                                      (out / "listed-twice-sunset-1.webp").native()}));

  EXPECT_FALSE(fs::exists(twice));
  EXPECT_TRUE(fs::exists(test::desktop_folders().trash_files() / "listed-twice-sunset.jpg"));
  EXPECT_TRUE(fs::exists(damaged));
  std::vector<std::string> damaged_warnings;
  for (const json::Value& warning : test::member(successful[1], "warnings").as_array()) {
    damaged_warnings.push_back(warning.as_string());
  }
  EXPECT_EQ(damaged_warnings.back(), "The original was kept: it looks damaged, so it was not moved to the Trash");
}

TEST(ConvertBatch, AnEmptyBatchStillCompletes) {
  test::TempDir dir;
  BatchCall call;
  const CommandReply reply = call.run(webp_request({}, dir / "out"));
  ASSERT_TRUE(reply.ok()) << reply.text();
  json::Value summary = test::parse_json(reply.text());
  summary.as_object().insert_or_assign("totalDurationMs", 0);
  EXPECT_EQ(summary, test::parse_json(R"({"successful":[],"failed":[],"skipped":[],"totalOriginalSize":0,)"
                                      R"("totalNewSize":0,"totalBytesSaved":0,"totalDurationMs":0,"cancelled":false,)"
                                      R"("trashed":0})"));
  EXPECT_EQ(call.events.events(),
            (std::vector<test::LoggedEvent>{{"conversion-complete", R"({"Ok":)" + reply.text() + "}"}}));
}

TEST(ConvertBatch, RefusalsAndEarlyFailures) {
  test::TempDir dir;
  const fs::path input = test::copy_fixture("photo.jpg", dir / "photo.jpg");
  test::write_file_text(dir / "file.txt", "x");

  struct Case {
    const char* what;
    BatchConversionRequest request;
    std::string reply;
    bool event;  // whether "conversion-complete" {"Err": reply} goes out
  };
  BatchConversionRequest relative = webp_request({input}, "out");
  BatchConversionRequest base = webp_request({input}, dir / "out");
  base.baseDir = "photos";
  BatchConversionRequest unmakeable = webp_request({input}, dir / "file.txt" / "out");
  BatchConversionRequest resize = webp_request({input}, dir / "out");
  resize.options.resize = ResizeMode::percentage(0);
  const std::vector<Case> cases = {
      {"a relative output folder", relative, R"(Output folder must be an absolute path: "out")", false},
      {"a relative base folder", base, R"(Base folder must be an absolute path: "photos")", false},
      {"an output folder below a file", unmakeable, "Failed to create output directory: Not a directory (os error 20)",
       true},
      {"resize values", resize, "Invalid resize percentage: 0 (must be at least 1)", true},
  };
  for (const Case& c : cases) {
    BatchCall call;
    EXPECT_EQ(call.run(c.request), CommandReply::error(c.reply)) << c.what;
    std::vector<test::LoggedEvent> expected;
    if (c.event) expected.push_back({"conversion-complete", R"({"Err":")" + c.reply + R"("})"});
    EXPECT_EQ(call.events.events(), expected) << c.what;
    EXPECT_TRUE(converter_is_free(call.state)) << c.what;
  }
  EXPECT_FALSE(fs::exists(dir / "out"));
}

TEST(ConvertBatch, PauseHoldsBackUnstartedFilesUntilResume) {
  test::TempDir dir;
  const std::size_t count = more_inputs_than_workers();
  BatchCall call;
  // Paused the moment the first file finishes, before its worker takes another input.
  std::atomic<bool> pausing{true};
  call.events.on_event = [&](const test::LoggedEvent& event) {
    if (pausing.load() && event.name == "conversion-progress") request_pause(call.state);
  };
  CommandReply reply = CommandReply::null();
  std::thread command([&] { reply = call.run(webp_request(copies_of_fixture("photo.jpg", dir / "in", count), dir / "out")); });

  const auto has_status = [](const char* status) {
    return [status](const test::LoggedEvent& event) {
      return event.name == "conversion-progress" &&
             test::member(test::parse_json(event.payload), "status").as_string() == status;
    };
  };
  ASSERT_TRUE(call.events.wait_for(has_status("paused")));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const std::size_t seen_while_paused = call.events.named("conversion-progress").size();
  EXPECT_LT(seen_while_paused, count);
  EXPECT_TRUE(call.state.paused.load());
  pausing.store(false);
  request_resume(call.state);
  command.join();

  ASSERT_TRUE(reply.ok()) << reply.text();
  EXPECT_EQ(test::member(test::parse_json(reply.text()), "successful").as_array().size(), count);
  const std::vector<std::string> seen = statuses(call.events.named("conversion-progress"));
  EXPECT_EQ(std::count(seen.begin(), seen.end(), "paused"), 1);
  // Nothing finished while paused; the first report after the resume is "Processing" with no file.
  const auto paused_at = std::find(seen.begin(), seen.end(), "paused") - seen.begin();
  EXPECT_EQ(static_cast<std::size_t>(paused_at), seen_while_paused - 1);
  const json::Value resumed = test::parse_json(call.events.named("conversion-progress")[paused_at + 1].payload);
  EXPECT_EQ(test::member(resumed, "status").as_string(), "Processing");
  EXPECT_EQ(test::member(resumed, "currentFile").as_string(), "");
  EXPECT_TRUE(converter_is_free(call.state));
}

TEST(ConvertBatch, CancelEndsTheRunAndFreesTheConverterAtOnce) {
  test::TempDir dir;
  const std::size_t count = more_inputs_than_workers();
  BatchCall call;
  call.events.on_event = [&](const test::LoggedEvent& event) {
    if (event.name == "conversion-progress") request_cancel(call.state);
  };
  const CommandReply reply = call.run(webp_request(copies_of_fixture("photo.jpg", dir / "in", count), dir / "out"));
  ASSERT_TRUE(reply.ok()) << reply.text();
  const json::Value summary = test::parse_json(reply.text());
  EXPECT_TRUE(test::member(summary, "cancelled").as_bool());
  const std::size_t listed = test::member(summary, "successful").as_array().size() +
                             test::member(summary, "failed").as_array().size() +
                             test::member(summary, "skipped").as_array().size();
  EXPECT_LT(listed, count);
  EXPECT_EQ(listed, call.events.named("conversion-progress").size());
  EXPECT_TRUE(converter_is_free(call.state));

  call.events.on_event = nullptr;
  const CommandReply next = call.run(webp_request({dir / "in" / "picture-0.jpg"}, dir / "again"));
  ASSERT_TRUE(next.ok()) << next.text();
  EXPECT_FALSE(test::member(test::parse_json(next.text()), "cancelled").as_bool());
}

TEST(ConvertBatch, ASecondBatchIsRefusedWhileTheFirstGoesOn) {
  test::TempDir dir;
  const std::size_t count = more_inputs_than_workers();
  BatchCall first;
  std::atomic<bool> pausing{true};
  first.events.on_event = [&](const test::LoggedEvent& event) {
    if (pausing.load() && event.name == "conversion-progress") request_pause(first.state);
  };
  CommandReply first_reply = CommandReply::null();
  std::thread command(
      [&] { first_reply = first.run(webp_request(copies_of_fixture("photo.jpg", dir / "in", count), dir / "out")); });
  ASSERT_TRUE(first.events.wait_for([](const test::LoggedEvent& event) { return event.name == "conversion-progress"; }));

  // A second call on the same converter, with its own listener.
  test::EventLog second_events;
  test::ThreadSpawner threads;
  const CommandReply second = convert_batch(threads.spawn(), first.state, second_events,
                                            webp_request({dir / "in" / "picture-0.jpg"}, dir / "second"));
  EXPECT_EQ(second, CommandReply::error("A conversion is already in progress"));
  EXPECT_EQ(second_events.events(),
            (std::vector<test::LoggedEvent>{{"conversion-complete", R"({"Err":"A conversion is already in progress"})"}}));
  EXPECT_TRUE(first.state.converting.load());
  EXPECT_TRUE(first.state.paused.load());

  pausing.store(false);
  request_resume(first.state);
  command.join();
  ASSERT_TRUE(first_reply.ok()) << first_reply.text();
  EXPECT_EQ(test::member(test::parse_json(first_reply.text()), "successful").as_array().size(), count);
  EXPECT_FALSE(fs::exists(dir / "second"));
}

}  // namespace
}  // namespace korvane
