/*
 * Runs batches of conversions over real files in a temporary folder, with fakes for the converter,
 * the Trash, the progress sink and the pause and cancel flags. BatchFixture builds a setup that
 * moves into a BatchJobContext; the jobs then run singly through run_batch_job, on a chosen number
 * of threads through run_parallel, or together through run_batch. Tests that need a certain moment
 * hold the conversions, wait for a count or status, change a flag and then let go. Many finish by
 * checking that the pause and memory gates hold nothing.
 */
#include "converter/runner/batch_job.h"

#include <algorithm>
#include <atomic>
#include <future>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "converter/runner/gate_test_support.h"
#include "converter/runner/job_test_support.h"
#include "converter/runner/move_to_trash.h"
#include "converter/runner/run_parallel.h"
#include "converter/runner/trash_step.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;
using test::Fake;
using test::FakeConversion;
using test::FakeTrashCan;
using test::ProgressLog;
using test::RunFlags;

// A batch over real input files in a temporary folder, each planned to <out>/<stem>.webp.
struct BatchFixture {
  test::TempDir dir;
  RunFlags flags;
  FakeConversion conversion;
  FakeTrashCan trash_can;
  ProgressLog progress;

  fs::path input(const std::string& name) { return dir / name; }

  // Paths and slots are added in step, so index i means the same file in both and a test can
  // replace slots[i] afterwards. The functions handed over go on using this fixture's fakes, as a
  // later change to conversion.new_size shows, so the fixture must outlive the context.
  BatchJobSetup setup(const std::vector<std::string>& names, bool trash = false) {
    fs::create_directories(dir / "out");
    BatchJobSetup s;
    for (const auto& name : names) {
      const fs::path path = input(name);
      // An input already there is left alone, which lets a test list a name twice or put a link in
      // its place first. New inputs have 1000 bytes, the figure behind the savings expected below.
      if (!fs::exists(path, ignored_)) test::write_file_text(path, std::string(1000, 'p'));
      s.input_paths.push_back(path);
      s.slots.emplace_back(test::reserve(dir / "out" / (path.stem().string() + ".webp")));
    }
    s.options.format = OutputFormat::Webp;
    s.is_paused = flags.pause_check();
    s.is_cancelled = flags.cancel_check();
    s.convert = conversion.fn();
    // A tiny estimate keeps memory from limiting the jobs; tests about the memory gate put their
    // own in its place.
    s.estimate_memory = [](const fs::path&, const ConversionOptions&) { return std::uint64_t{1000}; };
    s.trash = trash;
    s.trash_fn = trash_can.fn();
    s.progress = progress.sink();
    return s;
  }

  // Receives the error from the fs::exists overload that does not throw.
  std::error_code ignored_;
};

// Only file names are kept, since the temporary folder differs from run to run.
std::vector<std::string> paths_of(const std::vector<IndexedItem>& items) {
  std::vector<std::string> out;
  for (const auto& item : items) out.push_back(fs::path(item.path).filename().string());
  return out;
}
std::vector<std::string> inputs_of(const std::vector<ConversionResult>& results) {
  std::vector<std::string> out;
  for (const auto& r : results) out.push_back(fs::path(r.inputPath).filename().string());
  return out;
}

TEST(BatchJob, TheSummaryIsInInputOrderWhateverOrderJobsFinish) {
  BatchFixture f;
  // These three outcomes arise during conversion, while the slots replaced below are settled
  // before it. Together they cover each list of the summary from both sides.
  f.conversion.behaviour = {{"b.jpg", Fake::Fail}, {"e.jpg", Fake::Skip}, {"f.jpg", Fake::Throw}};
  auto setup = f.setup({"a.jpg", "b.jpg", "c.jpg", "d.jpg", "e.jpg", "f.jpg", "g.jpg", "h.jpg"});
  setup.slots[2] = BatchOutputSlot(SlotSkip{"Output file already exists: /out/c.webp"});
  setup.slots[3] = BatchOutputSlot(SlotPlanError{AppError::message("Input path has no folder: d.jpg")});
  setup.slots[7] = BatchOutputSlot(SlotTaken{});
  BatchJobContext context(std::move(setup));
  // The last input finishes first.
  for (std::uint64_t i = context.job_count(); i-- > 0;) run_batch_job(context, i);
  const BatchJobOutcome outcome = take_batch_outcome(context);

  EXPECT_EQ(inputs_of(outcome.successful), (std::vector<std::string>{"a.jpg", "g.jpg"}));
  EXPECT_EQ(paths_of(outcome.failed), (std::vector<std::string>{"b.jpg", "d.jpg", "f.jpg"}));
  EXPECT_EQ(outcome.failed[0].text, "Failed to decode image");
  EXPECT_EQ(outcome.failed[1].text, "Input path has no folder: d.jpg");
  // The text of the thrown exception ends up in the brackets, so a fault in one job becomes a
  // failure of that file and the jobs after it still run.
  EXPECT_EQ(outcome.failed[2].text, "Internal error while processing this image (index out of range)");
  EXPECT_EQ(paths_of(outcome.skipped), (std::vector<std::string>{"c.jpg", "e.jpg"}));
  EXPECT_EQ(outcome.skipped[0].text, "Output file already exists: /out/c.webp");
  EXPECT_FALSE(outcome.cancelled);
  EXPECT_EQ(context.pause_gate.active_jobs(), 0u);
  EXPECT_EQ(context.memory_gate.reserved(), 0u);
  // Every job gave its output name back, whatever its outcome.
  for (const char* name : {"a.webp", "b.webp", "f.webp", "g.webp"}) EXPECT_TRUE(test::name_is_free(f.dir / "out" / name));

  // One report per recorded outcome (the taken slot records nothing), counting up.
  const auto reports = f.progress.payloads();
  ASSERT_EQ(reports.size(), 7u);
  for (std::size_t k = 0; k < reports.size(); ++k) {
    // The index counts outcomes so far and is not the place in the input list: g.jpg is the
    // seventh input but reports as 1. The total stays at 8 although one job never reports.
    EXPECT_EQ(reports[k].currentIndex, k + 1);
    EXPECT_EQ(reports[k].totalFiles, 8u);
  }
  // One skip was planned in the slot of c.jpg and the other came from converting e.jpg; both
  // report the same status.
  EXPECT_EQ(f.progress.count("Skipped (exists)"), 2u);
  // h.jpg ran first, but its taken slot records nothing, so g.jpg opens the log.
  EXPECT_EQ(reports.front().currentFile, f.input("g.jpg").string());
}

// Something thrown that carries no message must be caught as well, and its memory still has to be
// returned.
TEST(BatchJob, AFaultWithoutATextIsAnUnknownCause) {
  BatchFixture f;
  f.conversion.behaviour = {{"a.jpg", Fake::ThrowUnknown}};
  BatchJobContext context(f.setup({"a.jpg"}));
  const BatchJobOutcome outcome = run_batch(context);
  ASSERT_EQ(outcome.failed.size(), 1u);
  EXPECT_EQ(outcome.failed[0].text, "Internal error while processing this image (unknown cause)");
  EXPECT_EQ(context.memory_gate.reserved(), 0u);
}

TEST(BatchJob, AJobThatFailsAfterItsConversionStillGivesEverythingBack) {
  BatchFixture f;
  auto setup = f.setup({"a.jpg", "b.jpg", "c.jpg"});
  // The sink throws after the conversion is done. The result must already be recorded by then, and
  // the gates and the output name must be released in spite of the exception.
  setup.progress = [](ConversionProgress) { throw std::runtime_error("sink broke"); };
  BatchJobContext context(std::move(setup));
  const BatchJobOutcome outcome = run_batch(context);
  EXPECT_EQ(outcome.successful.size(), 3u);
  EXPECT_EQ(context.pause_gate.active_jobs(), 0u);
  EXPECT_EQ(context.memory_gate.reserved(), 0u);
  for (const char* name : {"a.webp", "b.webp", "c.webp"}) EXPECT_TRUE(test::name_is_free(f.dir / "out" / name));
}

TEST(BatchJob, BytesSavedCountOnlyFilesThatGotSmaller) {
  BatchFixture f;
  f.conversion.new_size = 600;
  BatchJobContext context(f.setup({"a.jpg", "b.jpg"}));
  run_batch_job(context, 0);
  f.conversion.new_size = 1500;  // larger than the original
  run_batch_job(context, 1);
  const auto reports = f.progress.payloads();
  ASSERT_EQ(reports.size(), 2u);
  // The figure is a running total. The first file saves 1000 - 600 = 400 bytes; the second grows
  // to 1500 and adds nothing, so the total neither drops nor wraps below zero.
  EXPECT_EQ(reports[0].bytesSaved, 400u);
  EXPECT_EQ(reports[1].bytesSaved, 400u);
}

TEST(BatchJob, PauseIsReportedOnceAfterTheRunningConversionsFinish) {
  BatchFixture f;
  BatchJobContext context(f.setup({"a.jpg", "b.jpg", "c.jpg", "d.jpg", "e.jpg", "f.jpg"}));
  // Held before the run starts, so that neither of the two threads can finish a conversion before
  // the pause is set.
  f.conversion.hold();
  auto run = std::async(std::launch::async, [&] {
    run_parallel(context.job_count(), [&](std::uint64_t i) { run_batch_job(context, i); },
                 ParallelRunSetup{2, &platform::start_thread});
  });
  ASSERT_TRUE(f.conversion.wait_for_started(2));
  // The pause is set before the conversions are let go. In the other order a thread could start a
  // third file, and the counts below would no longer hold.
  f.flags.paused = true;
  f.conversion.open();
  ASSERT_TRUE(f.progress.wait_for_status("paused"));
  // The waiting jobs keep looking; nothing converts and nothing more is reported.
  ASSERT_TRUE(f.flags.wait_for_looks(6));
  EXPECT_EQ(f.conversion.inputs().size(), 2u);
  auto reports = f.progress.payloads();
  ASSERT_EQ(reports.size(), 3u);
  // Two of six files are done, about 33.3 percent, and each saved 400 bytes, which makes 800. The
  // file name is empty because the report concerns the whole run.
  EXPECT_EQ(reports[2], (ConversionProgress{"", 2, 6, 2.0 / 6.0 * 100.0, "paused", 800}));

  f.flags.paused = false;
  run.get();
  reports = f.progress.payloads();
  // Three reports stood before the pause ended; one for resuming and four for the remaining files
  // make eight.
  ASSERT_EQ(reports.size(), 8u);
  EXPECT_EQ(reports[3], (ConversionProgress{"", 2, 6, 2.0 / 6.0 * 100.0, "Processing", 800}));
  EXPECT_EQ(f.progress.count("paused"), 1u);
  EXPECT_EQ(take_batch_outcome(context).successful.size(), 6u);
}

TEST(BatchJob, CancelEndsJobsWaitingAtThePauseGateAndUnstartedJobsAppearNowhere) {
  BatchFixture f;
  std::vector<std::string> names;
  for (int i = 0; i < 40; ++i) names.push_back("p" + std::to_string(i) + ".jpg");
  BatchJobContext context(f.setup(names));
  // Paused before the run begins, so no job can get past the gate and convert.
  f.flags.paused = true;
  auto run = std::async(std::launch::async, [&] { return run_batch(context); });
  ASSERT_TRUE(f.progress.wait_for_status("paused"));
  // The pause stays on, so jobs at the gate have to notice the cancel by themselves; otherwise
  // run.get() would never return.
  f.flags.cancelled = true;
  const BatchJobOutcome outcome = run.get();
  EXPECT_TRUE(outcome.cancelled);
  EXPECT_TRUE(outcome.successful.empty());
  EXPECT_TRUE(outcome.failed.empty());
  // Cancelled jobs are neither failures nor skips: the cancelled flag is the only trace of the 40
  // files.
  EXPECT_TRUE(outcome.skipped.empty());
  EXPECT_TRUE(f.conversion.inputs().empty());
}

TEST(BatchJob, CancelDuringARunKeepsWhatConvertedAndRecordsNothingElse) {
  BatchFixture f;
  std::vector<std::string> names;
  for (int i = 0; i < 100; ++i) names.push_back("p" + std::to_string(i) + ".jpg");
  // The fake ends p3 as cancelled, and the wrapper below sets the flag the other jobs look at, so
  // both sides of a cancel happen together.
  f.conversion.behaviour = {{"p3.jpg", Fake::Cancel}};
  auto setup = f.setup(names);
  // The conversion of p3 notices the user's cancel.
  auto convert = setup.convert;
  // The original function is captured by value and called from inside its own replacement;
  // capturing setup.convert itself would make the wrapper call itself.
  setup.convert = [&, convert](const fs::path& input, ReservedOutput& output, const ConversionOptions& options,
                               OnConflict policy, const PathKeySet& keys, const CancelCheck& cancel,
                               std::uint64_t jobs_in_flight) {
    if (input.filename() == "p3.jpg") f.flags.cancelled = true;
    return convert(input, output, options, policy, keys, cancel, jobs_in_flight);
  };
  BatchJobContext context(std::move(setup));
  const BatchJobOutcome outcome = run_batch(context);
  EXPECT_TRUE(outcome.cancelled);
  EXPECT_TRUE(outcome.failed.empty());
  const auto started = f.conversion.inputs();
  // At least p3 started without converting, so the successes must be fewer than the starts.
  EXPECT_LT(outcome.successful.size(), started.size());
  for (const auto& result : outcome.successful) {
    EXPECT_NE(std::find(started.begin(), started.end(), fs::path(result.inputPath)), started.end());
  }
  // Only successes report here, so a cancelled conversion must add neither a progress report nor a
  // failure.
  EXPECT_EQ(f.progress.payloads().size(), outcome.successful.size());
  EXPECT_EQ(context.memory_gate.reserved(), 0u);
  EXPECT_EQ(context.pause_gate.active_jobs(), 0u);
}

TEST(BatchJob, CancelWhileWaitingForMemoryReleasesEverything) {
  BatchFixture f;
  auto setup = f.setup({"a.jpg", "b.jpg", "c.jpg"});
  // Each job asks for the whole budget, so while one converts the others have to wait for memory.
  setup.estimate_memory = [](const fs::path&, const ConversionOptions&) { return kRunMemoryBudget; };
  BatchJobContext context(std::move(setup));
  f.conversion.hold();
  auto run = std::async(std::launch::async, [&] { return run_batch(context); });
  ASSERT_TRUE(f.conversion.wait_for_started(1));
  ASSERT_TRUE(f.flags.wait_for_looks(2));  // the others wait for memory
  // Cancel comes before the held conversion is let go. Otherwise its memory could admit a second
  // job, and the count of one start below would fail.
  f.flags.cancelled = true;
  f.conversion.open();
  const BatchJobOutcome outcome = run.get();
  EXPECT_TRUE(outcome.cancelled);
  EXPECT_EQ(f.conversion.inputs().size(), 1u);
  EXPECT_EQ(context.memory_gate.reserved(), 0u);
  EXPECT_EQ(context.pause_gate.active_jobs(), 0u);
}

TEST(BatchJob, JobsLargerThanTheBudgetRunOneAtATime) {
  // A 5 GiB job is larger than the whole budget and still has to run, but alone; of the 1 GiB jobs
  // up to three fit together. Six threads are started, so it is memory and not the thread count
  // that sets the limit.
  for (const auto& [estimate, most] : {std::pair{5ull << 30, 1}, std::pair{1ull << 30, 3}}) {
    BatchFixture f;
    std::vector<std::string> names;
    for (int i = 0; i < 12; ++i) names.push_back("p" + std::to_string(i) + ".jpg");
    auto setup = f.setup(names);
    // The value is copied under its own name because C++17 does not let a lambda capture a
    // structured binding directly.
    setup.estimate_memory = [estimate = estimate](const fs::path&, const ConversionOptions&) { return estimate; };
    BatchJobContext context(std::move(setup));
    run_parallel(context.job_count(), [&](std::uint64_t i) { run_batch_job(context, i); },
                 ParallelRunSetup{6, &platform::start_thread});
    // This is an upper bound: how many really overlap depends on scheduling, and fewer is no
    // error.
    EXPECT_LE(f.conversion.max_running(), most) << estimate;
    EXPECT_EQ(take_batch_outcome(context).successful.size(), 12u);
  }
}

TEST(BatchJob, EachConversionIsToldTheJobsInFlightWhenItWasAdmitted) {
  // Three 1 GiB jobs fit the budget at once: while the first three convert, they were
  // admitted as the first, second and third; no later one ever sees more than three.
  BatchFixture f;
  std::vector<std::string> names;
  for (int i = 0; i < 9; ++i) names.push_back("p" + std::to_string(i) + ".jpg");
  auto setup = f.setup(names);
  setup.estimate_memory = [](const fs::path&, const ConversionOptions&) { return std::uint64_t{1} << 30; };
  BatchJobContext context(std::move(setup));
  // Holding keeps the first three admitted together. If one could finish early, a later job might
  // see a lower count and the exact 1, 2, 3 would not be certain.
  f.conversion.hold();
  auto run = std::async(std::launch::async, [&] {
    run_parallel(context.job_count(), [&](std::uint64_t i) { run_batch_job(context, i); },
                 ParallelRunSetup{6, &platform::start_thread});
  });
  ASSERT_TRUE(f.conversion.wait_for_started(3));
  std::vector<std::uint64_t> first = f.conversion.jobs_in_flight();
  // Threads record their counts in no fixed order, so the values are sorted before they are
  // compared.
  std::sort(first.begin(), first.end());
  EXPECT_EQ(first, (std::vector<std::uint64_t>{1, 2, 3}));
  f.conversion.open();
  run.get();
  for (const std::uint64_t seen : f.conversion.jobs_in_flight()) {
    EXPECT_GE(seen, 1u);
    EXPECT_LE(seen, 3u);
  }
  EXPECT_EQ(take_batch_outcome(context).successful.size(), 9u);
  EXPECT_EQ(context.memory_gate.holders(), 0u);
}

// --- moving originals to the Trash ---

TEST(BatchTrash, TheSourceGoesOnlyAfterItsOutputIsConfirmed) {
  BatchFixture f;
  BatchJobContext context(f.setup({"a.jpg"}, /*trash=*/true));
  const BatchJobOutcome outcome = run_batch(context);
  EXPECT_EQ(outcome.trashed, 1u);
  // The fake notes each path it is asked for and takes the file away, so the request and its
  // effect can both be checked.
  EXPECT_EQ(f.trash_can.asked(), std::vector<fs::path>{f.input("a.jpg")});
  EXPECT_FALSE(fs::exists(f.input("a.jpg")));
  EXPECT_TRUE(fs::exists(f.dir / "out" / "a.webp"));
  ASSERT_EQ(outcome.successful.size(), 1u);
  EXPECT_TRUE(outcome.successful[0].warnings.empty());
}

TEST(BatchTrash, ANameThatIsNotUtf8IsConfirmedThroughItsRawPath) {
  BatchFixture f;
  // The byte e9 alone is not valid UTF-8. The reported path shows U+FFFD in its place and so names
  // no existing file; a check that looked up that text would keep the original and add a warning.
  BatchJobContext context(f.setup({"caf\xe9.jpg"}, /*trash=*/true));
  const BatchJobOutcome outcome = run_batch(context);
  ASSERT_EQ(outcome.successful.size(), 1u);
  EXPECT_EQ(outcome.successful[0].outputPath, (f.dir / "out" / "caf\uFFFD.webp").string());
  EXPECT_TRUE(outcome.successful[0].warnings.empty());
  EXPECT_EQ(outcome.trashed, 1u);
  EXPECT_FALSE(fs::exists(f.input("caf\xe9.jpg")));
}

TEST(BatchTrash, OriginalsAreKeptWhenTheOutputCannotBeTrusted) {
  struct Case {
    Fake how;
    std::string warning;
  };
  const Case cases[] = {
      {Fake::Damaged, "The original was kept: it looks damaged, so it was not moved to the Trash"},
      {Fake::WrongSize,
       "The original was kept: the converted file could not be confirmed on disk, so it was not moved to the Trash"},
      {Fake::OutputIsSource,
       "The original was kept: the converted file could not be confirmed on disk, so it was not moved to the Trash"},
  };
  // In each row the conversion still counts as successful; only the move is refused, before the
  // Trash is asked. The last warning alone is compared, which leaves room for earlier ones from
  // the conversion.
  for (const Case& c : cases) {
    BatchFixture f;
    f.conversion.behaviour = {{"a.jpg", c.how}};
    BatchJobContext context(f.setup({"a.jpg"}, true));
    const BatchJobOutcome outcome = run_batch(context);
    ASSERT_EQ(outcome.successful.size(), 1u);
    EXPECT_EQ(outcome.successful[0].warnings.back(), c.warning);
    EXPECT_EQ(outcome.trashed, 0u);
    EXPECT_TRUE(f.trash_can.asked().empty());
    EXPECT_TRUE(fs::exists(f.input("a.jpg")));
  }
}

TEST(BatchTrash, ASourceListedTwiceGoesOnceAfterBothConverted) {
  BatchFixture f;
  auto setup = f.setup({"a.jpg", "a.jpg"}, true);
  BatchJobContext context(std::move(setup));
  // Moving the source after the first job would leave the second without its input, so the move
  // waits for the last job that uses it. The count is of sources moved and not of jobs, hence 1
  // beside two successes.
  run_batch_job(context, 1);
  EXPECT_TRUE(f.trash_can.asked().empty()) << "the other job of the source has not finished";
  run_batch_job(context, 0);
  const BatchJobOutcome outcome = take_batch_outcome(context);
  EXPECT_EQ(f.trash_can.asked().size(), 1u);
  EXPECT_EQ(outcome.trashed, 1u);
  EXPECT_EQ(outcome.successful.size(), 2u);
}

TEST(BatchTrash, ASourceListedTwiceStaysWhenOneOfItsJobsDidNotConvert) {
  for (const int variant : {0, 1, 2}) {
    BatchFixture f;
    auto setup = f.setup({"a.jpg", "a.jpg"}, true);
    // A job that is skipped or could not be planned still counts as a use of the source that never
    // converted, so the success of job 0 is not enough to move it.
    if (variant == 0) setup.slots[1] = BatchOutputSlot(SlotSkip{"Output file already exists: x"});
    if (variant == 1) setup.slots[1] = BatchOutputSlot(SlotPlanError{AppError::message("no name")});
    BatchJobContext context(std::move(setup));
    if (variant == 2) {
      // The other job is cancelled at the gate: it never releases its use.
      run_batch_job(context, 1);
      f.flags.cancelled = true;
      run_batch_job(context, 0);
    } else {
      run_batch_job(context, 0);
      run_batch_job(context, 1);
    }
    EXPECT_TRUE(f.trash_can.asked().empty()) << variant;
    EXPECT_TRUE(fs::exists(f.input("a.jpg"))) << variant;
  }
}

TEST(BatchTrash, TrashProblemsBecomeWarningsOnTheConvertedFile) {
  // Holds the target of the link outside the batch folder, so damage to it would show apart from
  // the link itself.
  test::TempDir other;
  struct Case {
    std::string refuse_with;
    bool link;
    std::string warning;
  };
  const Case cases[] = {
      {"Permission denied", false, "The original could not be moved to the Trash: Permission denied"},
      {"", true, "The original could not be moved to the Trash: it is not an ordinary file"},
  };
  for (const Case& c : cases) {
    BatchFixture f;
    f.trash_can.refuse_with = c.refuse_with;
    // The link has to exist before setup runs: setup then finds the name present through its
    // target and does not write a plain file there.
    if (c.link) {
      test::write_file_text(other / "real.jpg", "picture");
      fs::create_symlink(other / "real.jpg", f.input("a.jpg"));
    }
    auto setup = f.setup({"a.jpg"}, true);
    // The real checks in front of the service: a link is never handed over.
    setup.trash_fn = [&f](const fs::path& path) { return move_to_trash_with(path, f.trash_can.fn()); };
    BatchJobContext context(std::move(setup));
    const BatchJobOutcome outcome = run_batch(context);
    ASSERT_EQ(outcome.successful.size(), 1u);
    EXPECT_EQ(outcome.successful[0].warnings, std::vector<std::string>{c.warning});
    EXPECT_EQ(outcome.trashed, 0u);
    // fs::exists follows a link to its target, while is_symlink looks at the link itself, so
    // either one shows that the entry was left in place.
    EXPECT_TRUE(fs::exists(f.input("a.jpg"), f.ignored_) || fs::is_symlink(f.input("a.jpg")));
  }
  EXPECT_TRUE(fs::exists(other / "real.jpg"));
}

TEST(BatchTrash, NothingMovesWhenTheRunKeepsOriginals) {
  BatchFixture f;
  // The same source is listed twice, so even when its last job finishes no request reaches the
  // Trash.
  BatchJobContext context(f.setup({"a.jpg", "a.jpg"}, /*trash=*/false));
  const BatchJobOutcome outcome = run_batch(context);
  EXPECT_EQ(outcome.successful.size(), 2u);
  EXPECT_TRUE(f.trash_can.asked().empty());
  EXPECT_TRUE(fs::exists(f.input("a.jpg")));
}

TEST(OutputConfirmedOnDisk, RequiresANonEmptyRegularFileOfTheReportedSizeThatIsNotTheSource) {
  test::TempDir dir;
  test::write_file_text(dir / "src.jpg", std::string(10, 's'));
  test::write_file_text(dir / "out.webp", std::string(4, 'o'));
  test::write_file_text(dir / "empty.webp", "");
  fs::create_directory(dir / "folder.webp");
  fs::create_symlink(dir / "src.jpg", dir / "link-to-source.webp");
  fs::create_symlink(dir / "out.webp", dir / "link-to-output.webp");
  struct Case {
    std::string output;
    std::uint64_t size;
    bool confirmed;
  };
  // An empty file is refused although its size of 0 agrees, and so is a wrong size such as 5 for a
  // file of 4 bytes. Links are followed: one to the output passes, but one to the source is
  // refused even with its matching 10 bytes, since trashing the source would leave nothing behind
  // it.
  const Case cases[] = {
      {"out.webp", 4, true},       {"out.webp", 5, false},           {"empty.webp", 0, false},
      {"missing.webp", 4, false},  {"folder.webp", 4096, false},     {"src.jpg", 10, false},
      {"link-to-source.webp", 10, false}, {"link-to-output.webp", 4, true},
  };
  for (const Case& c : cases) {
    ConversionResult result;
    result.outputPath = (dir / c.output).string();
    result.newSize = c.size;
    EXPECT_EQ(output_confirmed_on_disk(dir / "src.jpg", result), c.confirmed) << c.output;
  }
}

}  // namespace
}  // namespace korvane
