/*
 * Exercises convert_to_path, which takes an input, a requested output path and a conflict policy
 * and answers with a converted, skipped or failed variant. Unlike the tests on a ready
 * reservation, these cover the whole way: checking the input, creating folders, choosing or
 * numbering the name, converting, and replacing an existing file through a temporary sibling. Most
 * tests prepare the "out" folder, make one call, then compare the outcome with a full listing, so
 * leftovers count as failures. Much of the attention goes to what must survive: the input, the old
 * output after a failure, and names taken by links or other processes.
 */
#include "converter/pipeline/convert_to_path.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "converter/output/name_reservation.h"
#include "pipeline_test_util.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

ConversionOptions webp_options() {
  ConversionOptions options;
  options.format = OutputFormat::Webp;
  return options;
}

// Gives skipped and converted outcomes a recognisable text, so a comparison with an expected error
// fails with something readable.
std::string failure_text(const PathOutcome& outcome) {
  const auto* failed = std::get_if<PathFailed>(&outcome);
  return failed ? error_user_text(failed->error) : "(no failure)";
}

// The check is not fatal because the function returns a value. On a wrong outcome the error text
// is printed and an empty record comes back, so later comparisons fail instead of reading through
// a null pointer.
PathConverted converted(const PathOutcome& outcome) {
  EXPECT_TRUE(std::holds_alternative<PathConverted>(outcome)) << failure_text(outcome);
  const auto* ok = std::get_if<PathConverted>(&outcome);
  return ok ? *ok : PathConverted{};
}

class ConvertToPath : public testing::Test {
 protected:
  // The input gets its own "in" folder, so listings of "out" show nothing but what the conversion
  // left there.
  void SetUp() override { input = test::copy_fixture("pipeline-photo.bmp", dir / "in", "photo.bmp"); }

  // The input's bytes and date stay as they were, whatever was asked.
  void expect_input_untouched() {
    EXPECT_EQ(test::read_file_bytes(input), test::fixture_bytes("pipeline-photo.bmp"));
  }

  test::TempDir dir;
  fs::path input;
};

TEST_F(ConvertToPath, FreePathIsWrittenAsRequested) {
  const fs::path requested = dir / "out" / "deep" / "photo.webp";  // folders are created
  const PathOutcome outcome = convert_to_path(input, requested, webp_options(), OnConflict::Rename, {});
  const PathConverted done = converted(outcome);
  EXPECT_EQ(done.finalPath, requested);
  EXPECT_EQ(done.result.outputPath, requested.native());
  // Stays empty when the file landed where it was asked for; the numbered cases below find the
  // original request in it.
  EXPECT_FALSE(done.requestedPath.has_value());
  EXPECT_FALSE(done.replacedExisting);
  EXPECT_EQ(test::tree_names(dir / "out"), (std::vector<std::string>{"deep", "deep/photo.webp"}));
}

TEST_F(ConvertToPath, RenameTakesTheFirstFreeNumberedSibling) {
  fs::create_directories(dir / "out");
  test::write_file_text(dir / "out" / "a.webp", "old");
  // With both the plain name and number 1 taken, the search has to go a second step, to a-2.webp.
  test::write_file_text(dir / "out" / "a-1.webp", "old");
  const PathOutcome outcome = convert_to_path(input, dir / "out" / "a.webp", webp_options(), OnConflict::Rename, {});
  const PathConverted done = converted(outcome);
  EXPECT_EQ(done.finalPath, dir / "out" / "a-2.webp");
  EXPECT_EQ(done.result.outputPath, (dir / "out" / "a-2.webp").native());
  EXPECT_EQ(done.requestedPath, dir / "out" / "a.webp");
  EXPECT_FALSE(done.replacedExisting);
  EXPECT_EQ(test::read_file_text(dir / "out" / "a.webp"), "old");
}

TEST_F(ConvertToPath, NamesWithoutExtensionGetNumbersToo) {
  fs::create_directories(dir / "out");
  test::write_file_text(dir / "out" / "name", "old");
  const PathConverted done =
      converted(convert_to_path(input, dir / "out" / "name", webp_options(), OnConflict::Rename, {}));
  // Without an extension the number goes at the very end.
  EXPECT_EQ(done.finalPath, dir / "out" / "name-1");
}

TEST_F(ConvertToPath, OverwriteReplacesThroughATemporarySibling) {
  fs::create_directories(dir / "out");
  const fs::path requested = dir / "out" / "photo.webp";
  test::write_file_text(requested, "old picture");
  const PathOutcome outcome = convert_to_path(input, requested, webp_options(), OnConflict::Overwrite, {});
  const PathConverted done = converted(outcome);
  EXPECT_EQ(done.finalPath, requested);
  EXPECT_EQ(done.result.outputPath, requested.native());
  EXPECT_FALSE(done.requestedPath.has_value());
  EXPECT_TRUE(done.replacedExisting);
  // The old text has a different length from the new picture, so an equal size shows that the new
  // file really stands at this name.
  EXPECT_EQ(fs::file_size(requested), done.result.newSize);
  EXPECT_EQ(test::tree_names(dir / "out"), std::vector<std::string>{"photo.webp"});
}

// A link at the name is taken like a file there, also when it leads nowhere: overwrite
// replaces the link itself (never its target), rename numbers from the requested name.
TEST_F(ConvertToPath, DanglingLinksAtTheNameCount) {
  fs::create_directories(dir / "out");
  fs::create_symlink(dir / "nowhere" / "a.webp", dir / "out" / "a.webp");
  const PathConverted replaced =
      converted(convert_to_path(input, dir / "out" / "a.webp", webp_options(), OnConflict::Overwrite, {}));
  EXPECT_EQ(replaced.finalPath, dir / "out" / "a.webp");
  EXPECT_TRUE(replaced.replacedExisting);
  // symlink_status does not follow links, so this is true only if the link itself gave way to a
  // real file. The missing "nowhere" folder below confirms that nothing was written through it.
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir / "out" / "a.webp")));
  EXPECT_FALSE(fs::exists(dir / "nowhere"));

  fs::create_symlink(dir / "nowhere" / "b.webp", dir / "out" / "b.webp");
  // Numbered candidates obey the same rule: a link that leads nowhere still occupies b-1.webp, so
  // the result is b-2.webp.
  fs::create_symlink(dir / "nowhere" / "b-1.webp", dir / "out" / "b-1.webp");
  const PathConverted numbered =
      converted(convert_to_path(input, dir / "out" / "b.webp", webp_options(), OnConflict::Rename, {}));
  EXPECT_EQ(numbered.finalPath, dir / "out" / "b-2.webp");
  EXPECT_EQ(numbered.requestedPath, dir / "out" / "b.webp");
}

// Under overwrite a name that was free when looked at but is taken when the picture is
// written (another process) is replaced, not numbered.
TEST_F(ConvertToPath, OverwriteReplacesWhatAppearedMeanwhile) {
  fs::create_directories(dir / "out");
  const fs::path requested = dir / "out" / "a.webp";
  // The cancel check serves as a hook that runs in the middle of the conversion, after the name
  // was found free. Its first call creates the rival file, later calls find it there, and
  // returning false lets the conversion go on.
  const CancelCheck competitor = [&] {
    if (!fs::exists(requested)) test::write_file_text(requested, "written by another process");
    return false;
  };
  const PathConverted done = converted(convert_to_path(input, requested, webp_options(), OnConflict::Overwrite, competitor));
  EXPECT_EQ(done.finalPath, requested);
  EXPECT_FALSE(done.requestedPath.has_value());
  EXPECT_EQ(fs::file_size(requested), done.result.newSize);
  EXPECT_EQ(test::tree_names(dir / "out"), std::vector<std::string>{"a.webp"});
}

// A name that just fits the file system's limit: its long replacement temporary would not,
// so the short form is used.
TEST_F(ConvertToPath, LongNamesAreReplacedToo) {
  fs::create_directories(dir / "out");
  // The name has 240 + 5 = 245 bytes, within the usual limit of 255. The long temporary form adds
  // ".korvn-tmp-", two numbers and a dash, at least 14 bytes, which makes 259 or more.
  const fs::path requested = dir / "out" / (std::string(240, 'n') + ".webp");
  test::write_file_text(requested, "old");
  const PathConverted done = converted(convert_to_path(input, requested, webp_options(), OnConflict::Overwrite, {}));
  EXPECT_EQ(done.finalPath, requested);
  EXPECT_TRUE(done.replacedExisting);
  EXPECT_EQ(fs::file_size(requested), done.result.newSize);
  EXPECT_EQ(test::tree_names(dir / "out"), std::vector<std::string>{requested.filename().native()});
}

TEST_F(ConvertToPath, SkipLeavesAnExistingFileAndWritesNothing) {
  fs::create_directories(dir / "out");
  const fs::path requested = dir / "out" / "photo.webp";
  test::write_file_text(requested, "old picture");
  const PathOutcome outcome = convert_to_path(input, requested, webp_options(), OnConflict::Skip, {});
  ASSERT_TRUE(std::holds_alternative<PathSkipped>(outcome));
  EXPECT_EQ(std::get<PathSkipped>(outcome).requestedPath, requested);
  EXPECT_EQ(test::read_file_text(requested), "old picture");
  // Neither a temporary file nor a numbered sibling may appear; the listing covers both.
  EXPECT_EQ(test::tree_names(dir / "out"), std::vector<std::string>{"photo.webp"});
}

// The source guard: an output path that names the input never replaces it.
TEST_F(ConvertToPath, InputIsNeverReplaced) {
  const std::int64_t before = test::modified_nanos(input);
  // Numbered siblings follow the requested spelling.
  const std::vector<std::string> expected = {"photo-1.bmp", "photo-2.bmp", "PHOTO-1.BMP",
                                             "PHOTO-2.BMP", "photo-3.bmp", "photo-4.bmp"};
  std::size_t next = 0;
  // The same file spelled three ways: exactly, in another letter case, and with a "." folder in
  // between. Comparing plain path strings would recognise only the first.
  for (const fs::path& requested : {input, dir / "in" / "PHOTO.BMP", dir / "in" / "." / "photo.bmp"}) {
    for (OnConflict policy : {OnConflict::Overwrite, OnConflict::Rename}) {
      // Overwrite is turned into numbering here as well, because the file in the way is the input.
      const PathConverted done = converted(convert_to_path(input, requested, webp_options(), policy, {}));
      EXPECT_EQ(done.finalPath.filename(), expected[next++]);
      EXPECT_EQ(done.requestedPath, requested);
      EXPECT_FALSE(done.replacedExisting);
    }
    EXPECT_TRUE(std::holds_alternative<PathSkipped>(convert_to_path(input, requested, webp_options(),
                                                                    OnConflict::Skip, {})));
  }
  expect_input_untouched();
  EXPECT_EQ(test::modified_nanos(input), before);
}

TEST_F(ConvertToPath, NumberedNamesNeverNameTheInput) {
  // photo-1.bmp is the input itself under another letter case: passed over.
  const fs::path other = test::copy_fixture("pipeline-photo.bmp", dir / "in", "Photo-1.BMP");
  const PathConverted done =
      converted(convert_to_path(other, dir / "in" / "photo.bmp", webp_options(), OnConflict::Rename, {}));
  EXPECT_EQ(done.finalPath, dir / "in" / "photo-2.bmp");
}

TEST_F(ConvertToPath, AllNumbersTakenFallsBackToTheClock) {
  fs::create_directories(dir / "out");
  // Creates p.webp and p-1.webp to p-9999.webp, 10000 empty files, so that no number up to 9999 is
  // left.
  for (int n = 0; n <= 9999; ++n) {
    std::ofstream(dir / "out" / (n == 0 ? std::string("p.webp") : "p-" + std::to_string(n) + ".webp"));
  }
  const auto now = [] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
  };
  // Readings before and after the call enclose the clock value used in the name, so the test needs
  // no fixed time.
  const long long before = now();
  const PathConverted done =
      converted(convert_to_path(input, dir / "out" / "p.webp", webp_options(), OnConflict::Rename, {}));
  const long long after = now();
  const std::string name = done.finalPath.filename().native();
  ASSERT_EQ(name.rfind("p-", 0), 0u) << name;
  // Cuts off "p-" in front and ".webp" behind, 2 + 5 = 7 characters. In p-1700000000000.webp that
  // leaves 20 - 7 = 13 digits. The prefix is asserted first because stoll throws on text that does
  // not start with a number.
  const long long millis = std::stoll(name.substr(2, name.size() - 7));
  EXPECT_GE(millis, before);
  EXPECT_LE(millis, after);
}

TEST_F(ConvertToPath, MissingInputFails) {
  const PathOutcome outcome =
      convert_to_path(dir / "in" / "gone.png", dir / "out" / "x.webp", webp_options(), OnConflict::Rename, {});
  EXPECT_EQ(failure_text(outcome), "File not found: " + (dir / "in" / "gone.png").native());
  // The missing input has to be noticed before any output folder is created.
  EXPECT_FALSE(fs::exists(dir / "out"));
}

TEST_F(ConvertToPath, FolderThatCannotBeMadeFails) {
  // An ordinary file in the middle of the output path. The message must name both the folder that
  // was wanted and the parent that stands in the way.
  test::write_file_text(dir / "blocker", "a file where a folder should be");
  const PathOutcome outcome =
      convert_to_path(input, dir / "blocker" / "sub" / "x.webp", webp_options(), OnConflict::Rename, {});
  EXPECT_EQ(failure_text(outcome), "Couldn't create the folder " + (dir / "blocker" / "sub").native() + ": " +
                                       (dir / "blocker").native() + " is a file, not a folder");
  // A link to a folder that does not exist is named as such, not as "File exists".
  fs::create_symlink(dir / "gone", dir / "link");
  EXPECT_EQ(failure_text(convert_to_path(input, dir / "link" / "x.webp", webp_options(), OnConflict::Rename, {})),
            "Couldn't create the folder " + (dir / "link").native() + ": " + (dir / "link").native() +
                " is a link to " + (dir / "gone").native() + ", which does not exist");
}

TEST_F(ConvertToPath, PlanningRefusalsAreFailures) {
  ConversionOptions options = webp_options();
  // One below the smallest accepted percentage. The refusal comes back as a failed outcome like
  // any other.
  options.resize = ResizeMode::percentage(0);
  EXPECT_EQ(failure_text(convert_to_path(input, dir / "x.webp", options, OnConflict::Rename, {})),
            "Invalid resize percentage: 0 (must be at least 1)");
  EXPECT_FALSE(fs::exists(dir / "x.webp"));
}

TEST_F(ConvertToPath, ConversionErrorsAreFailuresAndLeaveNoFile) {
  test::write_file_text(dir / "in" / "broken.png", "not a picture");
  fs::create_directories(dir / "out");
  test::write_file_text(dir / "out" / "x.webp", "old");
  // Overwrite is the policy that puts the old file at risk; it may be replaced only after the new
  // picture was made successfully.
  const PathOutcome outcome =
      convert_to_path(dir / "in" / "broken.png", dir / "out" / "x.webp", webp_options(), OnConflict::Overwrite, {});
  EXPECT_NE(failure_text(outcome), "(no failure)");
  EXPECT_EQ(test::read_file_text(dir / "out" / "x.webp"), "old");
  EXPECT_EQ(test::tree_names(dir / "out"), std::vector<std::string>{"x.webp"});
}

TEST_F(ConvertToPath, CancelledReplacementKeepsTheExistingFile) {
  fs::create_directories(dir / "out");
  test::write_file_text(dir / "out" / "x.webp", "old");
  // Each run aims at the same existing file and nothing restores it in between, so one check after
  // the loop is enough to catch damage done at any of the four points.
  for (int point = 1; point <= 4; ++point) {
    test::CountingCancel cancel(point);
    const PathOutcome outcome =
        convert_to_path(input, dir / "out" / "x.webp", webp_options(), OnConflict::Overwrite, cancel.check());
    EXPECT_EQ(failure_text(outcome), "Conversion cancelled");
  }
  EXPECT_EQ(test::read_file_text(dir / "out" / "x.webp"), "old");
  EXPECT_EQ(test::tree_names(dir / "out"), std::vector<std::string>{"x.webp"});
}

TEST_F(ConvertToPath, FailedReplacementRemovesTheNewPicture) {
  fs::create_directories(dir / "out");
  const fs::path requested = dir / "out" / "x.webp";
  test::write_file_text(requested, "old");
  test::FailingFileCalls calls;
  // Lets the conversion and the writing succeed and fails just the final rename. The new picture
  // then already exists under its temporary name and has to be removed, while the old file stays.
  // EBUSY is 16 on Linux.
  calls.rename_replace_error = EBUSY;
  platform::ScopedFileCalls installed(calls);
  const PathOutcome outcome = convert_to_path(input, requested, webp_options(), OnConflict::Overwrite, {});
  EXPECT_EQ(failure_text(outcome), "Couldn't replace " + requested.native() +
                                       " (is it open in another program?): Device or resource busy (os error 16)");
  EXPECT_EQ(test::read_file_text(requested), "old");
  EXPECT_EQ(test::tree_names(dir / "out"), std::vector<std::string>{"x.webp"});
}

TEST_F(ConvertToPath, ReplacingAFolderFailsBeforeConverting) {
  // A folder with content stands at the requested name. Even Overwrite must not replace it, and
  // the listing shows that its content is still there.
  fs::create_directories(dir / "out" / "x.webp" / "inside");
  const PathOutcome outcome = convert_to_path(input, dir / "out" / "x.webp", webp_options(), OnConflict::Overwrite, {});
  EXPECT_EQ(failure_text(outcome),
            "Output path resolves to a directory, expected a file: \"" + (dir / "out" / "x.webp").native() + "\"");
  EXPECT_EQ(test::tree_names(dir / "out"), (std::vector<std::string>{"x.webp", "x.webp/inside"}));
}

TEST_F(ConvertToPath, InternalFaultIsAnAnswerAndGivesTheNameBack) {
  const fs::path requested = dir / "out" / "x.webp";
  // Throws from inside the conversion. The exception must not reach the caller; it comes back as a
  // failed outcome with its text in brackets.
  const CancelCheck faulty = [] () -> bool { throw std::runtime_error("boom"); };
  EXPECT_EQ(failure_text(convert_to_path(input, requested, webp_options(), OnConflict::Rename, faulty)),
            "Internal error while processing this image (boom)");
  // The reservation was released: the name can be reserved again as itself.
  PathKeySet sources, claimed;
  ReservationOutcome again = reserve_output_name(requested, 0, OnConflict::Rename, sources, claimed);
  ASSERT_TRUE(again.reserved());
  // Number 0 stands for the requested name itself. A reservation still held, or a file left
  // behind, would have pushed this Rename reservation to a higher number.
  EXPECT_EQ(again.reservation().number(), 0u);
}

TEST_F(ConvertToPath, NonUtf8NamesAreKeptExactly) {
  fs::create_directories(dir / "out");
  // The single byte E9 is not valid UTF-8, but Linux allows it in file names, so the path has to
  // be carried as raw bytes.
  const fs::path requested = dir / "out" / "caf\xe9.webp";
  test::write_file_text(requested, "old");
  const PathConverted done = converted(convert_to_path(input, requested, webp_options(), OnConflict::Overwrite, {}));
  EXPECT_EQ(done.finalPath, requested);
  // The textual path has to be valid UTF-8, so the byte turns into EF BF BD, the replacement
  // character. To reach the file, use finalPath, which keeps the original byte.
  EXPECT_EQ(done.result.outputPath, (dir / "out").native() + "/caf\xef\xbf\xbd.webp");
  EXPECT_EQ(fs::file_size(requested), done.result.newSize);
  EXPECT_EQ(test::tree_names(dir / "out"), std::vector<std::string>{"caf\xe9.webp"});
}

TEST(ReplacementNames, StemCounterAndExtension) {
  EXPECT_EQ(replacement_temp_path("/d/photo.png", 42, 7), fs::path("/d/photo.korvn-tmp-42-7.png"));
  EXPECT_EQ(replacement_temp_path("/d/name", 42, 0), fs::path("/d/name.korvn-tmp-42-0"));
  // Only the last extension is split off: the stem is "rel.tar" and ".gz" stays at the end. A
  // relative path stays relative, so the temporary file lands in the same folder as its target.
  EXPECT_EQ(replacement_temp_path("rel.tar.gz", 1, 2), fs::path("rel.tar.korvn-tmp-1-2.gz"));
  EXPECT_EQ(numbered_sibling_path("/d/photo.png", 3), fs::path("/d/photo-3.png"));
  EXPECT_EQ(numbered_sibling_path("/d/name", 12), fs::path("/d/name-12"));
  EXPECT_EQ(numbered_sibling_path("a.webp", 1), fs::path("a-1.webp"));
}

}  // namespace
}  // namespace korvane
