// The batch command against the parallel runner it drives, and the planning of a large batch.
//
//   batch_command_bench plan N            plans N inputs (made as empty files in a temporary
//                                         folder) with the default pattern, as the command's
//                                         body does before the first file starts
//   batch_command_bench run FORMAT FILES...
//                                         converts the files to FORMAT through the runner
//                                         alone and through the command's body, alternating,
//                                         best of three each
//
// Prints the times and their ratios; run by hand through bench/batch-command.sh.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_timing.h"
#include "converter/commands/batch_planning.h"
#include "converter/commands/convert_batch.h"
#include "converter/output/name_template.h"
#include "converter/pipeline/job_wiring.h"
#include "converter/runner/batch_job.h"
#include "converter/state/converter_state.h"

namespace {

using namespace korvane;
namespace fs = std::filesystem;
using bench::Clock;

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Swallows each event and reports success, so the command's body can run with nobody listening and
// the measured time holds no cost of delivering progress.
class SilentEmitter : public platform::EventEmitter {
 public:
  platform::Outcome emit(std::string_view, std::string_view) override { return platform::Outcome::success(); }
};

// Creates the inputs before the clock starts, so only the planning is measured. The result is the
// exit code: 0 when every input got a reserved output, 1 when at least one did not.
int plan(std::size_t count) {
  // The process id keeps two runs at the same time out of each other's folder, which matters
  // because the whole folder is removed at the end.
  const fs::path root = fs::temp_directory_path() / ("korvane-plan-bench-" + std::to_string(::getpid()));
  fs::create_directories(root / "photos");
  BatchConversionRequest request;
  request.outputDir = (root / "out").native();
  request.options.format = OutputFormat::Webp;
  for (std::size_t i = 0; i < count; ++i) {
    // Counting from 100000 keeps the names equally long for up to 900,000 inputs: i = 0 gives
    // IMG_100000.jpg and i = 42 gives IMG_100042.jpg.
    const fs::path input = root / "photos" / ("IMG_" + std::to_string(100000 + i) + ".jpg");
    const int fd = ::open(input.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    // Closed at once, so a large count does not run into the limit on open descriptors.
    if (fd >= 0) ::close(fd);
    request.inputPaths.push_back(input.native());
  }

  // What the command's body does between its claim and its first job.
  const auto start = Clock::now();
  BatchPlan batch_plan = plan_batch(prepare_name_template(request), request.conflict_policy());
  const double planned = seconds_since(start);
  std::vector<BatchOutputSlot>& slots = batch_plan.slots;
  std::size_t reserved = 0;
  for (BatchOutputSlot& slot : slots) {
    // Each taken value ends its life within its own pass of the loop, so none of them outlives the
    // folder removed below.
    BatchOutputSlot::Value value = slot.take();
    reserved += std::holds_alternative<ReservedOutput>(value) ? 1 : 0;
  }
  fs::remove_all(root);

  std::printf("planning %zu inputs with the default pattern: %.3f s (%zu reserved), %.2f of the 1 s budget\n", count,
              planned, reserved, planned / 1.0);
  return reserved == count ? 0 : 1;
}

// Fills the job setup by hand and calls run_batch directly. Making the output folder and planning
// lie inside the timed span, as they are part of getting a batch done. It dereferences outputDir,
// so the request must have one.
double runner_alone(const BatchConversionRequest& request) {
  const auto start = Clock::now();
  fs::create_directories(*request.outputDir);
  BatchJobSetup setup;
  for (const std::string& input : request.inputPaths) setup.input_paths.emplace_back(input);
  BatchPlan plan = plan_batch(prepare_name_template(request), request.conflict_policy());
  setup.source_keys = std::move(plan.source_keys);
  setup.slots = std::move(plan.slots);
  setup.options = request.options;
  setup.on_conflict = request.conflict_policy();
  setup.is_paused = [] { return false; };
  setup.is_cancelled = [] { return false; };
  // Has to come before the move on the next line, which leaves setup spent.
  wire_batch_setup(setup);
  BatchJobContext context(std::move(setup));
  const BatchJobOutcome outcome = run_batch(context);
  // A short result is only reported; the time is still returned and enters the comparison, so a
  // message here means the printed ratio compares unequal work.
  if (outcome.successful.size() != request.inputPaths.size()) std::fprintf(stderr, "the runner left files out\n");
  return seconds_since(start);
}

// Every call gets a fresh state, built before the clock starts, so nothing kept in it carries over
// from one round to the next.
double through_command(const BatchConversionRequest& request) {
  ConverterState state;
  SilentEmitter emitter;
  const auto start = Clock::now();
  const BatchBodyOutcome outcome = convert_batch_body(state, emitter, request);
  const double elapsed = seconds_since(start);
  // The pointer is null when the body ended with something other than a summary, so a refused
  // batch and an incomplete one lead to the same message.
  const auto* summary = std::get_if<BatchSummary>(&outcome);
  if (summary == nullptr || summary->successful.size() != request.inputPaths.size()) {
    std::fprintf(stderr, "the command left files out\n");
  }
  return elapsed;
}

int run(const std::string& format, const std::vector<std::string>& files) {
  const fs::path out = fs::temp_directory_path() / ("korvane-batch-bench-" + std::to_string(::getpid()));
  BatchConversionRequest request;
  request.inputPaths = files;
  request.outputDir = out.native();
  // Any text other than the three named here, "webp" included, selects Webp.
  request.options.format = format == "avif"  ? OutputFormat::Avif
                           : format == "png" ? OutputFormat::Png
                           : format == "jpg" ? OutputFormat::Jpg
                                             : OutputFormat::Webp;
  request.options.quality = 80;
  request.options.stripMetadata = true;

  double runner = 1e300;
  double command = 1e300;
  for (int round = 0; round < 3; ++round) {
    // Both roads write to the same folder. Without emptying it before each one, the second would
    // find the first one's files and the conflict policy would change its work.
    fs::remove_all(out);
    runner = std::min(runner, runner_alone(request));
    fs::remove_all(out);
    command = std::min(command, through_command(request));
  }
  fs::remove_all(out);
  std::printf("batch of %zu pictures to %s: runner alone %.2f s, through the command %.2f s, command / runner %.3f\n",
              files.size(), format.c_str(), runner, command, command / runner);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  // Text that is not a number reads as 0, which plans an empty batch.
  if (args.size() == 2 && args[0] == "plan") return plan(std::strtoull(args[1].c_str(), nullptr, 10));
  if (args.size() >= 3 && args[0] == "run") return run(args[1], std::vector<std::string>(args.begin() + 2, args.end()));
  std::fprintf(stderr, "usage: batch_command_bench plan N | run FORMAT FILES...\n");
  return 2;
}
