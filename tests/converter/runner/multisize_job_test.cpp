/*
 * Checks the jobs that write one picture in several sizes, with a fake conversion in place of the
 * real one. A shared fixture builds a setup with one reserved output per size name, and its flags
 * steer pause and cancel while its hooks record what the jobs pass on. The setup moves into a
 * context, the jobs run singly through run_multisize_job or together through run_multisize, and
 * the outcome and progress payloads are then compared. The fixture has to outlive the context,
 * because the hooks point back into it.
 */
#include "converter/runner/multisize_job.h"

#include <future>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "converter/runner/gate_test_support.h"
#include "converter/runner/job_test_support.h"
#include "converter/runner/memory_estimate.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;
using test::Fake;
using test::FakeConversion;
using test::ProgressLog;
using test::RunFlags;

// The run's decoded picture is only passed through by the jobs: a stand-in address serves.
struct PictureStandIn {
  int unused = 0;
};

struct MultiSizeFixture {
  test::TempDir dir;
  RunFlags flags;
  FakeConversion conversion;
  ProgressLog progress;
  std::shared_ptr<PictureStandIn> picture = std::make_shared<PictureStandIn>();
  // The aliasing constructor shares ownership with picture but points at the cast address. That
  // address may be compared but not read through, since no LoadedImage lives there. picture must
  // be declared first because this initialiser uses it.
  std::shared_ptr<const LoadedImage> image{picture, reinterpret_cast<const LoadedImage*>(picture.get())};
  std::mutex mutex;
  std::vector<const LoadedImage*> images_seen;
  std::vector<std::uint8_t> qualities_seen;

  MultiSizeJobSetup setup(const std::vector<std::string>& names) {
    test::write_file_text(dir / "photo.jpg", std::string(1000, 'p'));
    MultiSizeJobSetup s;
    s.size_names = names;
    for (std::size_t i = 0; i < names.size(); ++i) {
      ConversionOptions options;
      options.format = OutputFormat::Jpg;
      // The quality doubles as a mark of the size: index 0 gets 50 and index 3 gets 53, so a
      // recorded quality tells whose options a job was given.
      options.quality = static_cast<std::uint8_t>(50 + i);
      s.slots.emplace_back(SizedReservation{test::reserve(dir / ("photo-" + names[i] + ".jpg")), options});
    }
    s.source_width = 4000;
    s.source_height = 3000;
    s.image = image;
    s.input_path = dir / "photo.jpg";
    s.is_paused = flags.pause_check();
    s.is_cancelled = flags.cancel_check();
    s.convert = [this](const LoadedImage& picture_ref, const fs::path& input, ReservedOutput& output,
                       const ConversionOptions& options, OnConflict, const PathKeySet&, const CancelCheck& cancel,
                       std::uint64_t) {
      {
        // Jobs can arrive here on several threads, so the two vectors are guarded. The lock ends
        // before the fake conversion starts, so one conversion does not hold up another.
        std::lock_guard lock(mutex);
        images_seen.push_back(&picture_ref);
        qualities_seen.push_back(options.quality);
      }
      return conversion.convert(input, output, cancel);
    };
    s.progress = progress.sink();
    return s;
  }
};

TEST(MultiSizeJob, EachSizeIsRecordedUnderItsNameInSizeOrder) {
  MultiSizeFixture f;
  auto setup = f.setup({"small", "medium", "large", "huge"});
  setup.slots[1] = MultiSizeOutputSlot(SlotPlanError{AppError::message("Invalid filename suffix \"/\"")});
  setup.slots[2] = MultiSizeOutputSlot(SlotSkip{"Output file already exists: x"});
  MultiSizeJobContext context(std::move(setup));
  // Runs the last index first, and testing before the decrement stops the unsigned counter at 0
  // without wrapping. Results must still come out in size order, while progress follows the
  // running order: huge is 1 of 4 at 25.0, large is 2 of 4 at 50.0.
  for (std::uint64_t i = context.job_count(); i-- > 0;) run_multisize_job(context, i);
  const MultiSizeJobOutcome outcome = take_multisize_outcome(context);

  ASSERT_EQ(outcome.successful.size(), 2u);
  EXPECT_EQ(fs::path(outcome.successful[0].outputPath).filename(), "photo-small.jpg");
  EXPECT_EQ(fs::path(outcome.successful[1].outputPath).filename(), "photo-huge.jpg");
  EXPECT_EQ(outcome.failed, (std::vector<IndexedItem>{{1, "medium", "Invalid filename suffix \"/\""}}));
  EXPECT_EQ(outcome.skipped, (std::vector<IndexedItem>{{2, "large", "Output file already exists: x"}}));
  // Every job reads the one shared picture with its own size's options.
  EXPECT_EQ(f.images_seen, (std::vector<const LoadedImage*>(2, f.image.get())));
  // 53 belongs to huge at index 3 and 50 to small at index 0; the failed and the skipped slot do
  // not reach the conversion.
  EXPECT_EQ(f.qualities_seen, (std::vector<std::uint8_t>{53, 50}));

  const auto reports = f.progress.payloads();
  ASSERT_EQ(reports.size(), 4u);
  EXPECT_EQ(reports[0], (ConversionProgress{"huge", 1, 4, 25.0, "Processing", 0}));
  EXPECT_EQ(reports[1], (ConversionProgress{"large", 2, 4, 50.0, "Skipped (exists)", 0}));
  EXPECT_EQ(reports[3].bytesSaved, 0u);
}

TEST(MultiSizeJob, CancelledSizesRecordNothing) {
  MultiSizeFixture f;
  // Behaviour is keyed by input name and both sizes read photo.jpg, so one entry cancels both.
  f.conversion.behaviour = {{"photo.jpg", Fake::Cancel}};
  MultiSizeJobContext context(f.setup({"small", "large"}));
  const MultiSizeJobOutcome outcome = run_multisize(context);
  EXPECT_TRUE(outcome.cancelled);
  EXPECT_TRUE(outcome.successful.empty() && outcome.failed.empty() && outcome.skipped.empty());
  EXPECT_TRUE(f.progress.payloads().empty());
  // A cancelled job has to give back its memory reservation, or the gate would still count it
  // here.
  EXPECT_EQ(context.memory_gate.reserved(), 0u);
}

TEST(MultiSizeJob, PauseAndCancelWhileSizesWait) {
  MultiSizeFixture f;
  MultiSizeJobContext context(f.setup({"a", "b", "c"}));
  // Set before the run starts, so that no size can be admitted ahead of the pause.
  f.flags.paused = true;
  auto run = std::async(std::launch::async, [&] { return run_multisize(context); });
  ASSERT_TRUE(f.progress.wait_for_status("paused"));
  // Cancelling only after the paused report shows that the run was really waiting when the cancel
  // came.
  f.flags.cancelled = true;
  const MultiSizeJobOutcome outcome = run.get();
  EXPECT_TRUE(outcome.cancelled);
  EXPECT_TRUE(f.conversion.inputs().empty());
  EXPECT_EQ(f.progress.payloads(), (std::vector<ConversionProgress>{{"", 0, 3, 0.0, "paused", 0}}));
}

TEST(MultiSizeJob, TheEstimateUsesTheResizeStepOfEachSize) {
  MultiSizeFixture f;
  auto setup = f.setup({"thumb", "unknown"});
  // Quality 50 stands for a known resize to 200 * 150 = 30000 pixels. Any other quality gives no
  // target, and the estimate must then fall back to the source, 4000 * 3000 = 12000000 pixels.
  setup.target_pixels = [](std::uint32_t w, std::uint32_t h, const ConversionOptions& options) {
    EXPECT_EQ(w, 4000u);
    EXPECT_EQ(h, 3000u);
    return options.quality == 50 ? std::optional<std::uint64_t>(200 * 150) : std::nullopt;
  };
  MultiSizeJobContext context(std::move(setup));
  ConversionOptions thumb;
  thumb.format = OutputFormat::Jpg;
  thumb.quality = 50;
  ConversionOptions other = thumb;
  other.quality = 51;
  EXPECT_EQ(multisize_job_estimate(context, thumb), multisize_memory_estimate(30000, OutputFormat::Jpg));
  EXPECT_EQ(multisize_job_estimate(context, other), multisize_memory_estimate(12000000, OutputFormat::Jpg));
}

}  // namespace
}  // namespace korvane
