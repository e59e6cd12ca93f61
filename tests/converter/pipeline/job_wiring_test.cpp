/*
 * Runs batch and multi-size jobs from start to finish on fixture files, and checks the numbers the
 * jobs are planned with. The job tests reserve the output names, put the reservations into the
 * slots of a setup, wire the setup, move it into a context and run that. The remaining tests call
 * the memory estimate, the resize pixel count and the encoder share directly, with expected values
 * worked out from the picture sizes.
 */
#include "converter/pipeline/job_wiring.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <variant>
#include <vector>

#include "converter/info/load_input.h"
#include "converter/pipeline/convert_file.h"
#include "converter/runner/memory_estimate.h"
#include "converter/runner/source_keys.h"
#include "pipeline_test_util.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

// The set of claimed names starts empty on each call, so names from earlier calls are not passed
// on, and the tests ask for distinct ones. The check is an EXPECT because an ASSERT cannot be used
// in a function that returns a value.
ReservedOutput reserve(const fs::path& path, const PathKeySet& sources) {
  PathKeySet claimed;
  ReservationOutcome outcome = reserve_output_name(path, 0, OnConflict::Rename, sources, claimed);
  EXPECT_TRUE(outcome.reserved());
  return std::move(outcome.reservation());
}

TEST(JobWiring, BatchRunsThePipelineInInputOrder) {
  test::TempDir dir;
  const fs::path good = test::copy_fixture("pipeline-photo.bmp", dir / "in", "a.bmp");
  const fs::path broken = dir / "in" / "b.png";
  test::write_file_text(broken, "not a picture");
  const fs::path deep = test::copy_fixture("pipeline-deep.tif", dir / "in", "c.tif");

  BatchJobSetup setup;
  setup.input_paths = {good, broken, deep};
  setup.options.format = OutputFormat::Webp;
  setup.source_keys = source_key_set(setup.input_paths);
  // Slots are filled in the order of input_paths, one for each input, and every reservation gets
  // the keys of all inputs.
  for (const fs::path& input : setup.input_paths) {
    fs::path output = dir / "out" / input.filename();
    output.replace_extension(".webp");
    setup.slots.emplace_back(BatchOutputSlot::Value(reserve(output, setup.source_keys)));
  }
  setup.is_paused = [] { return false; };
  setup.is_cancelled = [] { return false; };
  std::mutex mutex;
  std::vector<ConversionProgress> reports;
  setup.progress = [&](ConversionProgress progress) {
    // The lock keeps the vector intact if progress arrives from several threads at once.
    std::lock_guard lock(mutex);
    reports.push_back(std::move(progress));
  };
  // Wiring has to come before the setup is moved into the context, since it supplies the convert
  // and estimate_memory callbacks that the run needs.
  wire_batch_setup(setup);
  ASSERT_TRUE(setup.convert && setup.estimate_memory);

  BatchJobContext context(std::move(setup));
  const BatchJobOutcome outcome = run_batch(context);
  // The broken file sits between two good ones, so this shows that a failure neither stops the
  // batch nor disturbs the order: c.tif follows a.bmp directly in the successful list.
  ASSERT_EQ(outcome.successful.size(), 2u);
  EXPECT_EQ(outcome.successful[0].outputPath, (dir / "out" / "a.webp").native());
  EXPECT_EQ(outcome.successful[1].outputPath, (dir / "out" / "c.webp").native());
  EXPECT_EQ(outcome.successful[1].warnings,
            std::vector<std::string>{"The source has 16-bit colour; the output was saved with 8 bits per channel"});
  ASSERT_EQ(outcome.failed.size(), 1u);
  EXPECT_EQ(outcome.failed[0].path, broken.native());
  // The expected message comes from loading the same broken file here, so the test does not depend
  // on its exact wording.
  Result<LoadedImage> load_error = load_input_image(broken);
  ASSERT_FALSE(load_error.ok());
  EXPECT_EQ(outcome.failed[0].text, error_user_text(load_error.error()));
  EXPECT_FALSE(outcome.cancelled);
  // The failed file counts as progress too, giving three reports for two outputs.
  EXPECT_EQ(reports.size(), 3u);
  EXPECT_EQ(test::tree_names(dir / "out"), (std::vector<std::string>{"a.webp", "c.webp"}));
}

TEST(JobWiring, MultiSizeSharesOneDecodedPicture) {
  test::TempDir dir;
  const fs::path input = test::copy_fixture("pipeline-meta.jpg", dir.path());
  Result<LoadedImage> loaded = load_input_image(input);
  ASSERT_TRUE(loaded.ok());

  MultiSizeJobSetup setup;
  setup.size_names = {"small", "tiny"};
  // Both sizes are made from this one decoded picture, which is const because the setup shares it.
  setup.image = std::make_shared<const LoadedImage>(std::move(loaded).value());
  setup.source_width = setup.image->decoded.picture.width();
  setup.source_height = setup.image->decoded.picture.height();
  setup.input_path = input;
  setup.source_keys = source_key_set(input);
  // The picture is 48x64, so width 24 gives height 64 * 24 / 48 = 32, and width 12 gives 16.
  for (std::uint32_t width : {24u, 12u}) {
    ConversionOptions options;
    options.format = OutputFormat::Png;
    options.resize = ResizeMode::width(width);
    const fs::path output = dir / ("w" + std::to_string(width) + ".png");
    setup.slots.emplace_back(
        MultiSizeOutputSlot::Value(SizedReservation{reserve(output, setup.source_keys), options}));
  }
  setup.is_paused = [] { return false; };
  setup.is_cancelled = [] { return false; };
  setup.progress = [](ConversionProgress) {};
  wire_multisize_setup(setup);

  MultiSizeJobContext context(std::move(setup));
  const MultiSizeJobOutcome outcome = run_multisize(context);
  ASSERT_EQ(outcome.successful.size(), 2u) << (outcome.failed.empty() ? "" : outcome.failed[0].text);
  EXPECT_EQ(outcome.successful[0].width, 24u);
  EXPECT_EQ(outcome.successful[0].height, 32u);
  EXPECT_EQ(outcome.successful[1].width, 12u);
  EXPECT_EQ(outcome.successful[1].height, 16u);
  EXPECT_TRUE(fs::exists(dir / "w24.png"));
  EXPECT_TRUE(fs::exists(dir / "w12.png"));
}

TEST(JobWiring, ABatchWritesTheSameAvifBytesAsASingleConversion) {
  // A real photograph large enough for several encoder tiles, three times in one batch, whose
  // jobs share the machine, against one conversion with the whole machine.
  test::TempDir dir;
  BatchJobSetup setup;
  for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) {
    setup.input_paths.push_back(test::copy_fixture("avif-planes-photo.jpg", dir / "in", name));
  }
  setup.options = test::options_for(OutputFormat::Avif);
  setup.options.quality = 60;
  // Replaces the speed of 10 that options_for sets.
  setup.options.speed = 6;
  setup.source_keys = source_key_set(setup.input_paths);
  for (const fs::path& input : setup.input_paths) {
    fs::path output = dir / "batch" / input.filename();
    setup.slots.emplace_back(BatchOutputSlot::Value(reserve(output.replace_extension(".avif"), setup.source_keys)));
  }
  setup.is_paused = [] { return false; };
  setup.is_cancelled = [] { return false; };
  setup.progress = [](ConversionProgress) {};
  // The single conversion below needs the same options and keys, so they are copied before the
  // setup is moved away.
  const ConversionOptions options = setup.options;
  const PathKeySet keys = setup.source_keys;
  wire_batch_setup(setup);
  BatchJobContext context(std::move(setup));
  ASSERT_EQ(run_batch(context).successful.size(), 3u);

  ReservedOutput single = reserve(dir / "single.avif", keys);
  const FileOutcome outcome = convert_file(dir / "in" / "a.jpg", single, options, OnConflict::Rename, keys,
                                           [] { return false; }, EncoderThreads::single_job());
  // Released before the outcome is checked, because a failing ASSERT leaves the test at once and
  // would skip this call.
  release_reserved_output(std::move(single));
  ASSERT_TRUE(std::holds_alternative<FileConverted>(outcome));
  const std::vector<std::uint8_t> expected = test::read_file_bytes(dir / "single.avif");
  // All three inputs are copies of one photograph, so one expected result serves for every output.
  for (const char* name : {"a.avif", "b.avif", "c.avif"}) {
    EXPECT_EQ(test::read_file_bytes(dir / "batch" / name), expected) << name;
  }
}

TEST(JobWiring, BatchEstimateComesFromThePictureFacts) {
  test::TempDir dir;
  const fs::path input = test::copy_fixture("pipeline-meta.jpg", dir.path());
  ConversionOptions options;
  options.format = OutputFormat::Webp;
  // Shown 48x64; no resize: target and source pixels are both 3072.
  EXPECT_EQ(estimate_batch_job_memory(input, options), 3072u * 12 + 3072u * 10 + 16777216);
  options.resize = ResizeMode::width(24);  // target 24x32
  // The target shrinks to 24 * 32 = 768 pixels while the source part stays at 3072, which gives
  // 9216 + 30720 + 16777216 = 16817152.
  EXPECT_EQ(estimate_batch_job_memory(input, options), 768u * 12 + 3072u * 10 + 16777216);

  const fs::path deep = test::copy_fixture("pipeline-deep.tif", dir.path());  // 40x30, 16 bits
  // The options object is reused, so the width from the step above has to be cleared.
  options.resize = ResizeMode::none();
  options.format = OutputFormat::Png;
  // Target and source both have 1200 pixels, but the 16-bit source counts double, as 2400. PNG
  // weighs target pixels by 10 where WebP uses 12.
  EXPECT_EQ(estimate_batch_job_memory(deep, options), 1200u * 10 + 2400u * 10 + 16777216);

  options.format = OutputFormat::Avif;
  // A file that cannot be read still gets an estimate, a fixed one, instead of an error.
  EXPECT_EQ(estimate_batch_job_memory(dir / "missing.png", options), 1216777216u);
}

TEST(JobWiring, ResizeStepPixels) {
  ConversionOptions options;
  EXPECT_EQ(resize_step_pixels(4000, 3000, options), 12000000u);
  options.resize = ResizeMode::cover(1080, 1080);
  // Cover scales by the larger of 1080 / 4000 = 0.27 and 1080 / 3000 = 0.36, so the width becomes
  // 4000 * 0.36 = 1440.
  EXPECT_EQ(resize_step_pixels(4000, 3000, options), 1440u * 1080u);  // before the crop
  options.resize = ResizeMode::percentage(0);
  // Zero percent leaves no valid target size, so the result is empty rather than 0 pixels.
  EXPECT_EQ(resize_step_pixels(4000, 3000, options), std::nullopt);
}

TEST(JobWiring, EncoderShareFollowsTheJobsInFlight) {
  // A count of zero is raised to one, and a count above the number of processors is cut down to
  // it, which leaves each encoder one thread.
  EXPECT_EQ(encoder_threads_for_run(0).jobsInFlight, 1u);
  EXPECT_EQ(encoder_threads_for_run(1).jobsInFlight, 1u);
  EXPECT_EQ(encoder_threads_for_run(1000000).jobsInFlight, processor_count());
  EXPECT_EQ(encoder_threads_for_run(1000000).per_encoder(), 1u);
}

}  // namespace
}  // namespace korvane
