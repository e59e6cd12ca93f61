/*
 * Calls convert_batch directly, without the dispatcher, and compares its reply with the recorded
 * events and the files on disk. BatchCall gives each call its own converter state and event
 * recorder, so session counts start at zero and the record holds one run only. The call returns
 * when the batch is over, so the events can be read straight after it. The tests go from an
 * ordinary run through name conflicts, the Trash and an empty batch to requests that are refused.
 */
#include "converter/commands/convert_batch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "converter/commands/command_test_support.h"
#include "converter/state/converter_state.h"
#include "platform/recording_emitter.h"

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

std::vector<std::string> statuses(const std::vector<platform::RecordedEvent>& progress) {
  std::vector<std::string> seen;
  for (const auto& event : progress)
    seen.push_back(test::member(test::parse_json(event.payload), "status").as_string());
  return seen;
}

struct BatchCall {
  ConverterState state;
  platform::RecordingEmitter events;
  // Takes the request by value, so the constant rows of a case table can be passed and stay
  // unchanged.
  CommandReply run(BatchConversionRequest request) { return convert_batch(state, events, request); }
};

TEST(ConvertBatch, ProgressPerFileThenTheCompleteEventThenTheReply) {
  test::TempDir dir;
  const fs::path first = test::copy_example("sunset-field.jpg", dir / "a" / "photo.jpg");
  const fs::path second = test::copy_fixture("photo.jpg", dir / "b" / "photo.jpg");
  const fs::path broken = dir / "broken.jpg";
  // Plain text under a .jpg name, placed between two good pictures: it has to end in the failed
  // list without stopping them.
  test::write_file_text(broken, "no picture here");
  const fs::path out = dir / "out" / "nested";

  BatchCall call;
  const CommandReply reply = call.run(webp_request({first, broken, second}, out));
  ASSERT_TRUE(reply.ok()) << reply.text();

  const std::vector<platform::RecordedEvent> events = call.events.events();
  ASSERT_EQ(events.size(), 4u);
  // Collected in a set, so the events may come in any order as long as 1, 2 and 3 each turn up.
  // Three events and three values leave no room for a duplicate.
  std::set<std::uint64_t> indices;
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(events[i].name, "conversion-progress");
    const json::Value progress = test::parse_json(events[i].payload);
    EXPECT_EQ(test::member(progress, "totalFiles").as_u64(), 3u);
    EXPECT_EQ(test::member(progress, "status").as_string(), "Processing");
    indices.insert(test::member(progress, "currentIndex").as_u64());
  }
  EXPECT_EQ(indices, (std::set<std::uint64_t>{1, 2, 3}));
  EXPECT_EQ(events[3], (platform::RecordedEvent{"conversion-complete", R"({"Ok":)" + reply.text() + "}"}));

  const json::Value summary = test::parse_json(reply.text());
  // Both inputs wanted photo.webp: the first in input order keeps it.
  EXPECT_EQ(test::texts_of(test::member(summary, "successful"), "outputPath"),
            (std::vector<std::string>{(out / "photo.webp").native(), (out / "photo-1.webp").native()}));
  EXPECT_EQ(test::texts_of(test::member(summary, "failed"), "path"), std::vector<std::string>{broken.native()});
  const std::uint64_t original = test::member(summary, "totalOriginalSize").as_u64();
  // Only converted files count: the broken one has a size on disk but is in neither total.
  EXPECT_EQ(original, fs::file_size(first) + fs::file_size(second));
  EXPECT_EQ(test::member(summary, "totalNewSize").as_u64(),
            fs::file_size(out / "photo.webp") + fs::file_size(out / "photo-1.webp"));
  EXPECT_FALSE(test::member(summary, "cancelled").as_bool());
  EXPECT_EQ(test::member(summary, "trashed").as_u64(), 0u);
  // The run's time covers every file's.
  for (const json::Value& result : test::member(summary, "successful").as_array()) {
    EXPECT_GE(test::member(summary, "totalDurationMs").as_u64(), test::member(result, "durationMs").as_u64());
  }

  EXPECT_EQ(call.state.sessionFilesConverted.load(), 2u);
  EXPECT_EQ(call.state.sessionBytesSaved.load(), test::member(summary, "totalBytesSaved").as_u64());
  EXPECT_TRUE(test::converter_is_free(call.state));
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
  // The rows share one output folder and depend on their order. The third writes photo-1.webp, so
  // the rename in the fourth finds photo.webp and photo-1.webp taken and moves on to photo-2.webp.
  // The overwrite comes last because the rows before it need photo.webp in place.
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
    const std::vector<platform::RecordedEvent> progress = test::named(call.events.events(), "conversion-progress");
    if (c.written) {
      EXPECT_EQ(test::texts_of(test::member(summary, "successful"), "outputPath"),
                std::vector<std::string>{c.written->native()})
          << c.what;
      EXPECT_EQ(statuses(progress), std::vector<std::string>{"Processing"}) << c.what;
    } else {
      EXPECT_EQ(test::texts_of(test::member(summary, "skipped"), "reason"),
                std::vector<std::string>{"Output file already exists: " + (out / "photo.webp").native()})
          << c.what;
      // A skipped file still gets its one progress event, under a status of its own.
      EXPECT_EQ(statuses(progress), std::vector<std::string>{"Skipped (exists)"}) << c.what;
    }
  }
  EXPECT_NE(test::read_file_text(out / "photo.webp"), "already here");
}

TEST(ConvertBatch, OriginalsGoToTheTrashOnceAndDamagedOnesStay) {
  test::TempDir dir;
  // The Trash belongs to the whole test process, and a name already in it would be changed on
  // arrival, so the originals get names that no other test here uses.
  const fs::path twice = test::copy_example("sunset-field.jpg", dir / "listed-twice-sunset.jpg");
  const fs::path damaged = test::copy_fixture("pipeline-truncated.jpg", dir / "damaged-original.jpg");
  const fs::path out = dir / "out";

  BatchCall call;
  // The first and third entries are the same file. Both have to be converted, so the original may
  // leave only after the later of the two has been read, and it counts as one trashed file, not
  // two.
  BatchConversionRequest request = webp_request({twice, damaged, twice}, out);
  request.afterConversion = AfterConversion::Trash;
  const CommandReply reply = call.run(request);
  ASSERT_TRUE(reply.ok()) << reply.text();
  const json::Value summary = test::parse_json(reply.text());
  EXPECT_EQ(test::member(summary, "trashed").as_u64(), 1u);
  const json::Array& successful = test::member(summary, "successful").as_array();
  // The damaged picture converts as well, so it is the damage and not a failure that keeps its
  // original in place.
  ASSERT_EQ(successful.size(), 3u);
  EXPECT_EQ(
      test::texts_of(test::member(summary, "successful"), "outputPath"),
      (std::vector<std::string>{(out / "listed-twice-sunset.webp").native(), (out / "damaged-original.webp").native(),
                                (out / "listed-twice-sunset-1.webp").native()}));

  EXPECT_FALSE(fs::exists(twice));
  EXPECT_TRUE(fs::exists(test::desktop_folders().trash_files() / "listed-twice-sunset.jpg"));
  EXPECT_TRUE(fs::exists(damaged));
  std::vector<std::string> damaged_warnings;
  // Results are in input order, so index 1 is the damaged picture.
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
  // The time is measured and differs from run to run, so it is set to 0 first. Comparing the whole
  // object then also catches a key that is missing or new.
  summary.as_object().insert_or_assign("totalDurationMs", 0);
  EXPECT_EQ(summary, test::parse_json(R"({"successful":[],"failed":[],"skipped":[],"totalOriginalSize":0,)"
                                      R"("totalNewSize":0,"totalBytesSaved":0,"totalDurationMs":0,"cancelled":false,)"
                                      R"("trashed":0})"));
  EXPECT_EQ(call.events.events(),
            (std::vector<platform::RecordedEvent>{{"conversion-complete", R"({"Ok":)" + reply.text() + "}"}}));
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
  // A regular file stands where a folder is needed, so creating the output folder fails with
  // ENOTDIR, which is 20 on Linux.
  BatchConversionRequest unmakeable = webp_request({input}, dir / "file.txt" / "out");
  BatchConversionRequest resize = webp_request({input}, dir / "out");
  resize.options.resize = ResizeMode::percentage(0);
  // Relative folders are refused before the batch begins and send no event. The other two fail
  // after that point, and a page listening for the end must hear of it, so conversion-complete
  // carries the same text as the reply.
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
    std::vector<platform::RecordedEvent> expected;
    // The text goes into the JSON unescaped, which works because the rows that send an event have
    // no quotes in their text.
    if (c.event) expected.push_back({"conversion-complete", R"({"Err":")" + c.reply + R"("})"});
    EXPECT_EQ(call.events.events(), expected) << c.what;
    EXPECT_TRUE(test::converter_is_free(call.state)) << c.what;
  }
  // The rows with a bad base folder and a bad resize value name this folder; it must not exist, so
  // both were refused before it was made.
  EXPECT_FALSE(fs::exists(dir / "out"));
}

}  // namespace
}  // namespace korvane
