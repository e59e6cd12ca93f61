/*
 * Runs convert_file on real fixture pictures in a temporary folder and checks both the returned
 * outcome and what is left on disk. The path is reserved first, then convert_file receives that
 * reservation with the source keys, the conflict policy and a cancel check, and answers with a
 * converted, skipped or failed variant. The fixture's convert() joins both steps; tests that need
 * the disk to change between reserving and converting make the two calls themselves. Failures are
 * provoked through a counting cancel check, replaced file calls or unusable inputs, and the folder
 * listing then shows whether anything stayed behind.
 */
#include "converter/pipeline/convert_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "converter/info/load_input.h"
#include "converter/runner/source_keys.h"
#include "pipeline_test_util.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;
using test::CountingCancel;
using test::options_for;

// Reserves under Overwrite whatever policy the test later hands to convert_file, so the path comes
// back unnumbered even when a file is already there. Leaving out sources lets a test reserve the
// source's own path.
ReservedOutput reserve(const fs::path& path, const PathKeySet& sources = {}) {
  PathKeySet claimed;
  ReservationOutcome outcome = reserve_output_name(path, 0, OnConflict::Overwrite, sources, claimed);
  EXPECT_TRUE(outcome.reserved());
  return std::move(outcome.reservation());
}

class ConvertFile : public testing::Test {
 protected:
  // The same key set goes into the reservation and the conversion, so both steps agree on which
  // paths are the source. The policy given here reaches convert_file only; the reservation itself
  // is made under Overwrite.
  FileOutcome convert(const fs::path& input, const fs::path& output, const ConversionOptions& options,
                      OnConflict policy = OnConflict::Rename, const CancelCheck& cancel = {}) {
    const PathKeySet keys = source_key_set(input);
    ReservedOutput reserved = reserve(output, keys);
    FileOutcome outcome = convert_file(input, reserved, options, policy, keys, cancel);
    written = reserved.path();
    return outcome;
  }

  test::TempDir dir;
  fs::path written;
};

// Uses ADD_FAILURE rather than a fatal assertion because the function returns a value. The caller
// then gets an empty result, and its own checks run on without touching a null pointer.
ConversionResult converted(const FileOutcome& outcome) {
  if (const auto* failed = std::get_if<FileFailed>(&outcome)) {
    ADD_FAILURE() << error_user_text(failed->error);
  }
  const auto* ok = std::get_if<FileConverted>(&outcome);
  return ok ? ok->result : ConversionResult{};
}

// The placeholder text makes a comparison with an expected error fail readably when the outcome
// was a conversion or a skip.
std::string failure_text(const FileOutcome& outcome) {
  const auto* failed = std::get_if<FileFailed>(&outcome);
  return failed ? error_user_text(failed->error) : "(no failure)";
}

TEST_F(ConvertFile, FillsTheResult) {
  const fs::path input = test::copy_fixture("pipeline-meta.jpg", dir.path());
  const fs::path output = dir / "out" / "meta.webp";
  const FileOutcome outcome = convert(input, output, options_for(OutputFormat::Webp));
  const ConversionResult result = converted(outcome);
  EXPECT_EQ(result.inputPath, input.native());
  EXPECT_EQ(result.outputPath, output.native());
  EXPECT_EQ(result.originalSize, fs::file_size(input));
  EXPECT_EQ(result.newSize, fs::file_size(output));
  // Compared with exact equality below, so regrouping the arithmetic here or in the converter
  // could break the test by one rounding step. Going from 1000 bytes to 250 would give 75.0.
  const double expected = (static_cast<double>(result.originalSize) - static_cast<double>(result.newSize)) /
                          static_cast<double>(result.originalSize) * 100.0;
  EXPECT_EQ(result.reductionPercent, expected);
  EXPECT_EQ(result.width, 48u);  // shown upright: orientation 6 turned the 64x48 picture
  EXPECT_EQ(result.height, 64u);
  EXPECT_TRUE(result.warnings.empty());
  // Lists the whole folder rather than checking one name, so a forgotten temporary file would show
  // up too.
  EXPECT_EQ(test::tree_names(dir / "out"), std::vector<std::string>{"meta.webp"});
}

TEST_F(ConvertFile, LargerOutputGivesANegativeReduction) {
  const fs::path input = test::copy_fixture("pipeline-photo.webp", dir.path());
  const ConversionResult result = converted(convert(input, dir / "photo.png", options_for(OutputFormat::Png)));
  // Fatal because the sign check means nothing unless the output really grew. With 1000 bytes
  // becoming 1500 the reduction is -50.
  ASSERT_GT(result.newSize, result.originalSize);
  EXPECT_LT(result.reductionPercent, 0.0);
  EXPECT_EQ(result.reductionPercent, reduction_percent(result.originalSize, result.newSize));
}

TEST_F(ConvertFile, RelativeInputPathIsReportedAsGiven) {
  const fs::path input = test::copy_fixture("pipeline-photo.bmp", dir.path());
  const fs::path previous = fs::current_path();
  fs::current_path(dir.path());
  const FileOutcome outcome = convert("pipeline-photo.bmp", "photo.jpg", options_for(OutputFormat::Jpg));
  // The working directory belongs to the whole process, so it is put back before the checks. The
  // relative output has by then been resolved against the temporary folder, which is why it is
  // looked up under dir below.
  fs::current_path(previous);
  const ConversionResult result = converted(outcome);
  EXPECT_EQ(result.inputPath, "pipeline-photo.bmp");
  EXPECT_EQ(result.outputPath, "photo.jpg");
  EXPECT_TRUE(fs::exists(dir / "photo.jpg"));
}

TEST_F(ConvertFile, CopiesTheOriginalDate) {
  const fs::path input = test::copy_fixture("pipeline-photo.bmp", dir.path());
  // The odd 5 nanoseconds reveal a copy that rounds to seconds or microseconds: the output must
  // read exactly 1700000000000000005.
  test::set_modified(input, 1700000000, 5);
  ConversionOptions options = options_for(OutputFormat::Png);
  options.preserveFileDate = true;
  const ConversionResult result = converted(convert(input, dir / "dated.png", options));
  EXPECT_TRUE(result.warnings.empty());
  EXPECT_EQ(test::modified_nanos(dir / "dated.png"), 1700000000LL * 1000000000 + 5);
}

TEST_F(ConvertFile, UnknownOriginalDateIsAWarningAndLeavesTheDateAlone) {
  const fs::path input = test::copy_fixture("pipeline-rgba16.png", dir.path());
  // A modification time of zero counts as an unknown date. The conversion still succeeds, and the
  // output must keep the time of its own writing instead of being set to zero.
  test::set_modified(input, 0, 0);
  ConversionOptions options = options_for(OutputFormat::Jpg);
  options.preserveFileDate = true;
  const ConversionResult result = converted(convert(input, dir / "undated.jpg", options));
  // The order is checked as well: the warnings about the picture come first, the date warning
  // last, since the date can be set only once the file exists.
  EXPECT_EQ(result.warnings,
            (std::vector<std::string>{"Transparent areas were filled with white (JPG has no transparency)",
                                      "The source has 16-bit colour; the output was saved with 8 bits per channel",
                                      "The original's date could not be copied to the new file"}));
  EXPECT_GT(test::modified_nanos(dir / "undated.jpg"), 0);
}

// Cancellation points: before loading, at the start of the conversion, after resizing, and
// after encoding before anything is written; plus the one before an sRGB re-encode.
TEST_F(ConvertFile, CancellationAtEveryPointLeavesNoFile) {
  struct Case {
    const char* input;
    OutputFormat format;
    int points;
  };
  for (const Case& c : {Case{"pipeline-photo.bmp", OutputFormat::Avif, 4},
                        Case{"pipeline-icc-badintent.jpg", OutputFormat::Png, 5}}) {
    const fs::path input = test::copy_fixture(c.input, dir / "in");
    ConversionOptions options = options_for(c.format);
    options.resize = ResizeMode::width(20);
    // Built without a number, this check counts its calls and lets the run finish. The count
    // proves that the loop below visits each cancellation point and that none was added unnoticed.
    CountingCancel never;
    ASSERT_TRUE(std::holds_alternative<FileConverted>(convert(input, dir / "out" / "x", options, {}, never.check())));
    EXPECT_EQ(never.calls(), c.points) << c.input;
    // Clears the output of the successful run; otherwise the checks for a missing file would fail
    // at the first cancelled one.
    fs::remove_all(dir / "out");
    for (int point = 1; point <= c.points; ++point) {
      CountingCancel cancel(point);
      const FileOutcome outcome = convert(input, dir / "out" / "x", options, {}, cancel.check());
      ASSERT_TRUE(std::holds_alternative<FileFailed>(outcome)) << c.input << " " << point;
      EXPECT_TRUE(is_cancellation_error(std::get<FileFailed>(outcome).error));
      EXPECT_FALSE(fs::exists(dir / "out" / "x")) << point;
      // An early stop may come before the output folder is made, so the listing is taken only when
      // the folder exists.
      if (fs::exists(dir / "out")) {
        EXPECT_TRUE(test::tree_names(dir / "out").empty()) << point;
      }
    }
  }
}

TEST_F(ConvertFile, OutputAppearingBeforeTheWriteIsSkipped) {
  const fs::path input = test::copy_fixture("pipeline-photo.bmp", dir.path());
  const fs::path output = dir / "out" / "photo.webp";
  const PathKeySet keys = source_key_set(input);
  // Reserved while the name is still free. The file written afterwards is a conflict that
  // convert_file itself has to notice at writing time.
  ReservedOutput reserved = reserve(output, keys);
  fs::create_directories(output.parent_path());
  test::write_file_text(output, "already here");
  const FileOutcome outcome =
      convert_file(input, reserved, options_for(OutputFormat::Webp), OnConflict::Skip, keys, {});
  ASSERT_TRUE(std::holds_alternative<FileSkipped>(outcome));
  EXPECT_EQ(std::get<FileSkipped>(outcome).reason, "Output file already exists: " + output.native());
  EXPECT_EQ(test::read_file_text(output), "already here");
  EXPECT_EQ(test::tree_names(dir / "out"), std::vector<std::string>{"photo.webp"});
}

TEST_F(ConvertFile, OutputAppearingBeforeTheWriteMovesToTheNextNumber) {
  const fs::path input = test::copy_fixture("pipeline-photo.bmp", dir.path());
  const fs::path output = dir / "photo.webp";
  const PathKeySet keys = source_key_set(input);
  ReservedOutput reserved = reserve(output, keys);
  // Appears after the reservation under number 0, so convert_file has to move on to number 1 by
  // itself and leave this file as it is.
  test::write_file_text(output, "already here");
  const ConversionResult result =
      converted(convert_file(input, reserved, options_for(OutputFormat::Webp), OnConflict::Rename, keys, {}));
  EXPECT_EQ(result.outputPath, (dir / "photo-1.webp").native());
  EXPECT_EQ(reserved.path(), dir / "photo-1.webp");  // the caller now holds the new name
  EXPECT_EQ(test::read_file_text(output), "already here");
}

TEST_F(ConvertFile, WriteFailureLeavesNoTemporaryFile) {
  const fs::path input = test::copy_fixture("pipeline-photo.bmp", dir.path());
  test::FailingFileCalls calls;
  // On Linux ENOSPC is 28, which is where the number in the expected text comes from.
  calls.write_error = ENOSPC;
  platform::ScopedFileCalls installed(calls);
  const FileOutcome outcome = convert(input, dir / "out" / "photo.png", options_for(OutputFormat::Png));
  EXPECT_EQ(failure_text(outcome), "Failed to write output file: No space left on device (os error 28)");
  EXPECT_TRUE(test::tree_names(dir / "out").empty());
}

TEST_F(ConvertFile, NeverWritesOverTheSource) {
  // A BMP stored under a .png name, so that a conversion to PNG can aim at exactly the path it
  // reads from.
  const fs::path input = test::copy_fixture("pipeline-photo.bmp", dir.path(), "photo.png");
  const ByteBlock before = test::read_file_bytes(input);
  const std::int64_t before_time = test::modified_nanos(input);
  const PathKeySet keys = source_key_set(input);
  for (OnConflict policy : {OnConflict::Overwrite, OnConflict::Rename, OnConflict::Skip}) {
    ReservedOutput reserved = reserve(input);  // a reservation that did not know the source
    const FileOutcome outcome = convert_file(input, reserved, options_for(OutputFormat::Png), policy, keys, {});
    EXPECT_EQ(failure_text(outcome), "Refusing to write over the source file: " + input.native());
  }
  // Equal bytes alone would not reveal a rewrite with the same content, so the modification time
  // is compared too.
  EXPECT_EQ(test::read_file_bytes(input), before);
  EXPECT_EQ(test::modified_nanos(input), before_time);
  EXPECT_EQ(test::tree_names(dir.path()), std::vector<std::string>{"photo.png"});
}

TEST_F(ConvertFile, LoadErrorsPassUnchanged) {
  test::write_file_text(dir / "broken.png", "not a picture at all");
  // Three different causes: content that cannot be decoded, a path with no file, and a folder. The
  // expected text is taken from the loader itself, so the test checks that convert_file adds no
  // context of its own, whatever the wording is.
  for (const fs::path& input : {dir / "broken.png", dir / "missing.png", dir.path()}) {
    Result<LoadedImage> loaded = load_input_image(input);
    ASSERT_FALSE(loaded.ok());
    EXPECT_EQ(failure_text(convert(input, dir / "x.webp", options_for(OutputFormat::Webp))),
              error_user_text(loaded.error()));
  }
  EXPECT_FALSE(fs::exists(dir / "x.webp"));
}

}  // namespace
}  // namespace korvane
