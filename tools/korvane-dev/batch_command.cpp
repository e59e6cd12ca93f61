// korvane-dev batch --options JSON --out DIR [--after trash] FILES_OR_FOLDERS...
//
// Runs a real batch the way the desktop application's batch command does: every output is
// planned and reserved first, then the files convert on the parallel runner behind the pause
// and memory gates (3 GiB), and the originals go to the Trash with --after trash. A folder
// stands for the pictures directly in it, in the folder scan's order. The options are the
// JSON text of a ConversionOptions record (missing keys keep their defaults).
//
// Standard output: one compact "conversion-progress" payload per line as the files finish,
// then the BatchSummary as compact JSON on the last line. Status 0 when nothing failed and
// the run was not cancelled, 1 otherwise (also "error: <text>" when the run could not
// start), 2 for a command line that was not understood. An interrupt (Ctrl-C) cancels the
// run the way the cancel command does.

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "converter/output/batch_naming.h"
#include "converter/output/folder_scan.h"
#include "converter/output/name_reservation.h"
#include "converter/output/name_template.h"
#include "converter/pipeline/job_wiring.h"
#include "converter/pixels/size/target_size.h"
#include "converter/records/conversion_options_json.h"
#include "converter/records/conversion_result_json.h"
#include "converter/runner/batch_job.h"
#include "converter/runner/move_to_trash.h"
#include "converter/runner/source_keys.h"
#include "dev_command.h"
#include "json/read.h"

namespace korvane::dev {
namespace {

namespace fs = std::filesystem;

constexpr const char* kUsage = "batch --options JSON --out DIR [--after trash] FILES_OR_FOLDERS...";

std::atomic<bool> interrupted{false};

void on_interrupt(int) { interrupted.store(true); }

int usage() {
  std::fprintf(stderr, "usage: korvane-dev %s\n", kUsage);
  return 2;
}

int fail(const std::string& text) {
  std::printf("error: %s\n", text.c_str());
  return 1;
}

struct BatchArgs {
  std::string options_text;
  std::string out_dir;
  AfterConversion after = AfterConversion::Keep;
  std::vector<std::string> inputs;
};

std::optional<BatchArgs> parse_args(const std::vector<std::string>& args) {
  BatchArgs parsed;
  bool have_options = false;
  bool have_out = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    const bool has_value = i + 1 < args.size();
    if (arg == "--options" && has_value) {
      parsed.options_text = args[++i];
      have_options = true;
    } else if (arg == "--out" && has_value) {
      parsed.out_dir = args[++i];
      have_out = true;
    } else if (arg == "--after" && has_value) {
      const std::string& value = args[++i];
      if (value == "trash") {
        parsed.after = AfterConversion::Trash;
      } else if (value == "keep") {
        parsed.after = AfterConversion::Keep;
      } else {
        return std::nullopt;
      }
    } else if (arg.rfind("--", 0) == 0) {
      return std::nullopt;
    } else {
      parsed.inputs.push_back(arg);
    }
  }
  if (!have_options || !have_out || parsed.out_dir.empty() || parsed.inputs.empty()) return std::nullopt;
  return parsed;
}

// Files as given; folders as the pictures directly in them.
Result<std::vector<std::string>> expand_inputs(const std::vector<std::string>& inputs) {
  std::vector<std::string> paths;
  for (const std::string& input : inputs) {
    std::error_code ec;
    if (!fs::is_directory(input, ec)) {
      paths.push_back(input);
      continue;
    }
    ScanAccumulator found;
    KV_TRY(scan_folder_images(input, false, 0, found));
    for (const fs::path& file : found.files) paths.push_back(file.native());
  }
  return paths;
}

Status create_output_dir(const std::string& dir) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (!ec && fs::is_directory(dir, ec)) return {};
  if (!ec) ec = std::make_error_code(std::errc::not_a_directory);
  return io_error_context(IoError::from_errno(ec.value()), "Failed to create output directory");
}

// Plans and reserves every output before any job starts; a name another input (or another
// conversion in this process) holds is never given out twice, and no output is a source.
std::vector<BatchOutputSlot> plan_outputs(const BatchConversionRequest& request, const PathKeySet& source_keys) {
  const NameTemplate name_template = prepare_name_template(request);
  const OnConflict policy = request.conflict_policy();
  PathKeySet claimed;
  std::vector<BatchOutputSlot> slots;
  slots.reserve(request.inputPaths.size());
  for (std::size_t i = 0; i < request.inputPaths.size(); ++i) {
    Result<fs::path> planned = plan_batch_output_path(name_template, i);
    if (!planned.ok()) {
      slots.emplace_back(BatchOutputSlot::Value(SlotPlanError{std::move(planned.error())}));
      continue;
    }
    ReservationOutcome outcome = reserve_output_name(planned.value(), 0, policy, source_keys, claimed);
    if (outcome.reserved()) {
      slots.emplace_back(BatchOutputSlot::Value(std::move(outcome.reservation())));
    } else if (outcome.skipped()) {
      slots.emplace_back(BatchOutputSlot::Value(SlotSkip{std::move(outcome.skip().message)}));
    } else {
      slots.emplace_back(BatchOutputSlot::Value(SlotPlanError{std::move(outcome.error())}));
    }
  }
  return slots;
}

// Prints each payload as one compact JSON line; workers report at the same time.
ProgressSink printing_sink(std::mutex& out) {
  return [&out](ConversionProgress progress) {
    const std::string line = progress_json(progress);
    std::lock_guard lock(out);
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
  };
}

BatchSummary summarise(BatchJobOutcome outcome, std::chrono::steady_clock::duration elapsed) {
  BatchSummary summary;
  for (const ConversionResult& result : outcome.successful) {
    summary.totalOriginalSize += result.originalSize;
    summary.totalNewSize += result.newSize;
  }
  summary.totalBytesSaved =
      summary.totalOriginalSize > summary.totalNewSize ? summary.totalOriginalSize - summary.totalNewSize : 0;
  summary.successful = std::move(outcome.successful);
  for (IndexedItem& item : outcome.failed) summary.failed.push_back({std::move(item.path), std::move(item.text)});
  for (IndexedItem& item : outcome.skipped) summary.skipped.push_back({std::move(item.path), std::move(item.text)});
  summary.totalDurationMs =
      static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
  summary.cancelled = outcome.cancelled;
  summary.trashed = outcome.trashed;
  return summary;
}

int run(const std::vector<std::string>& args) {
  const std::optional<BatchArgs> parsed = parse_args(args);
  if (!parsed) return usage();

  json::ReadResult<ConversionOptions> options = json::from_text<ConversionOptions>(parsed->options_text);
  if (!options.ok()) return fail(options.error().text());

  BatchConversionRequest request;
  Result<std::vector<std::string>> inputs = expand_inputs(parsed->inputs);
  if (!inputs.ok()) return fail(error_user_text(inputs.error()));
  request.inputPaths = std::move(inputs).value();
  request.outputDir = parsed->out_dir;
  request.options = options.value();
  request.afterConversion = parsed->after;

  const auto start = std::chrono::steady_clock::now();
  if (Status valid = validate_resize_mode(request.options.resize); !valid.ok()) {
    return fail(error_user_text(valid.error()));
  }
  if (Status made = create_output_dir(parsed->out_dir); !made.ok()) return fail(error_user_text(made.error()));

  BatchJobSetup setup;
  for (const std::string& input : request.inputPaths) setup.input_paths.emplace_back(input);
  setup.source_keys = source_key_set(setup.input_paths);
  setup.slots = plan_outputs(request, setup.source_keys);
  setup.options = request.options;
  setup.on_conflict = request.conflict_policy();
  setup.is_paused = [] { return false; };
  setup.is_cancelled = [] { return interrupted.load(); };
  setup.trash = request.afterConversion == AfterConversion::Trash;
  setup.trash_fn = move_to_trash;
  std::mutex out;
  setup.progress = printing_sink(out);
  wire_batch_setup(setup);

  std::signal(SIGINT, on_interrupt);
  BatchJobContext context(std::move(setup));
  BatchJobOutcome outcome = run_batch(context);
  std::signal(SIGINT, SIG_DFL);

  const BatchSummary summary = summarise(std::move(outcome), std::chrono::steady_clock::now() - start);
  std::printf("%s\n", write_batch_summary_json(summary).c_str());
  return summary.failed.empty() && !summary.cancelled ? 0 : 1;
}

const DevCommandRegistration registration({"batch", kUsage, run});

}  // namespace
}  // namespace korvane::dev
