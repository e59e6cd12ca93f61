// korvane-dev batch --options JSON --out DIR [--after trash] FILES_OR_FOLDERS...
//
// Runs a real batch through the desktop application's batch command body: every output is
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
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "converter/commands/convert_batch.h"
#include "converter/output/folder_scan.h"
#include "converter/records/conversion_options_json.h"
#include "converter/records/conversion_result_json.h"
#include "converter/runner/progress_reporter.h"
#include "converter/state/converter_state.h"
#include "dev_command.h"
#include "json/read.h"

namespace korvane::dev {
namespace {

namespace fs = std::filesystem;

constexpr const char* kUsage = "batch --options JSON --out DIR [--after trash] FILES_OR_FOLDERS...";

// The run's converter, reachable from the interrupt handler (which only stores atomics).
std::atomic<ConverterState*> running_state{nullptr};

void on_interrupt(int) {
  if (ConverterState* state = running_state.load()) request_cancel(*state);
}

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

// Prints each progress payload as one compact JSON line; workers report at the same time.
class PrintingEmitter : public platform::EventEmitter {
 public:
  platform::Outcome emit(std::string_view event, std::string_view json) override {
    if (event != kConversionProgressEvent) return platform::Outcome::success();
    std::lock_guard lock(mutex_);
    std::fwrite(json.data(), 1, json.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
    return platform::Outcome::success();
  }

 private:
  std::mutex mutex_;
};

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

  ConverterState state;
  PrintingEmitter emitter;
  running_state.store(&state);
  std::signal(SIGINT, on_interrupt);
  const BatchBodyOutcome outcome = convert_batch_body(state, emitter, request);
  std::signal(SIGINT, SIG_DFL);
  running_state.store(nullptr);

  if (const auto* text = std::get_if<std::string>(&outcome)) return fail(*text);
  const BatchSummary& summary = std::get<BatchSummary>(outcome);
  std::printf("%s\n", write_batch_summary_json(summary).c_str());
  return summary.failed.empty() && !summary.cancelled ? 0 : 1;
}

const DevCommandRegistration registration({"batch", kUsage, run});

}  // namespace
}  // namespace korvane::dev
