// korvane-dev scan-folder [--recursive] [--repeat N] <folder>
// Runs the batch folder scan and reports what it found and how long the fastest run took.
#include <chrono>
#include <cstdio>
#include <string>

#include "converter/output/folder_scan.h"
#include "dev_command.h"

namespace korvane::dev {
namespace {

int run(const std::vector<std::string>& args) {
  bool recursive = false;
  int repeat = 1;
  std::string folder;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--recursive") {
      recursive = true;
    } else if (args[i] == "--repeat" && i + 1 < args.size()) {
      // At least one run is made, so the report below has a time and a result to show.
      repeat = std::max(1, std::stoi(args[++i]));
    } else {
      folder = args[i];
    }
  }
  if (folder.empty()) {
    std::fprintf(stderr, "usage: korvane-dev scan-folder [--recursive] [--repeat N] <folder>\n");
    return 2;
  }
  // The fastest run is the one least disturbed by other work on the machine: runs of 12, 9 and 10
  // ms report 9.
  double best_ms = 0;
  ScanAccumulator last;
  for (int r = 0; r < repeat; ++r) {
    // A fresh accumulator for each run, so the counts of repeated scans do not add up.
    ScanAccumulator acc;
    const auto start = std::chrono::steady_clock::now();
    Status status = scan_folder_images(folder, recursive, 0, acc);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (!status.ok()) {
      std::fprintf(stderr, "%s\n", error_user_text(status.error()).c_str());
      return 1;
    }
    // The first run must set the value, because no time would be below the initial 0.
    if (r == 0 || ms < best_ms) best_ms = ms;
    // Moved after the clock has stopped, so the hand-over is not part of the measured time.
    last = std::move(acc);
  }
  std::printf("%zu pictures, %llu unsupported, best of %d runs: %.1f ms\n", last.files.size(),
              static_cast<unsigned long long>(last.unsupported), repeat, best_ms);
  return 0;
}

const DevCommandRegistration registration({"scan-folder", "scan-folder [--recursive] [--repeat N] <folder>", run});

}  // namespace
}  // namespace korvane::dev
