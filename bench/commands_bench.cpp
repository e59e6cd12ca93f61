// Times the page commands around a conversion on one large photograph, as the page uses
// them: the size estimate (the page asks 300 ms after the last option change), the live
// preview at the page's bound of 4096 and at the default 2048, thumbnails at 256, the Batch
// list's thumbnails at 112 of phone HEICs (12 megapixels with a thumbnail item), and a
// folder scan and an output plan of 100,000 files. "first" starts from an empty converter
// state and facts cache (the picture is read and decoded); "repeat" is the best of N later
// calls on the same unchanged file. Each row ends with its time divided by its budget: below
// 1 is within it. Run through bench/commands.sh.
//
// usage: commands_bench PHOTO THUMBNAIL_FOLDER [--repeat N] [--tree FOLDER] [--heic FOLDER]
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench_timing.h"
#include "converter/commands/estimate_size.h"
#include "converter/commands/get_preview_image.h"
#include "converter/commands/plan_batch_outputs.h"
#include "converter/commands/preview_conversion.h"
#include "converter/commands/scan_folder.h"
#include "converter/info/image_info_cache.h"
#include "converter/info/read_image_info.h"
#include "converter/output/folder_scan.h"
#include "converter/state/converter_state.h"

namespace {

namespace fs = std::filesystem;
using namespace korvane;
using bench::best_ms;
using bench::Clock;

double ms_since(Clock::time_point start) { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); }

bool failed = false;

// Makes one call; a failed reply is reported and marks the run failed.
template <typename Fn>
void checked_call(const char* what, Fn&& call) {
  const CommandReply reply = call();
  if (!reply.ok()) {
    std::fprintf(stderr, "%s failed: %s\n", what, reply.text().c_str());
    failed = true;
  }
}

// The fastest of `runs` checked calls, in milliseconds.
template <typename Fn>
double best_of(int runs, const char* what, Fn&& call) {
  return best_ms(runs, [&] { checked_call(what, call); });
}

void forget_everything() { clear_image_info_entries(lock_image_info_cache().table()); }

void row(const char* command, const std::string& which, double first, double first_budget, double repeat,
         double repeat_budget) {
  std::printf("%-20s %-12s %9.0f %7.2f %10.0f %7.2f\n", command, which.c_str(), first, first / first_budget, repeat,
              repeat / repeat_budget);
}

ConversionOptions options_for(OutputFormat format) {
  ConversionOptions options;  // the page's defaults: quality 80, speed 4
  options.format = format;
  return options;
}

// 100 folders of 1000 empty pictures and 10 other files each.
void make_tree(const fs::path& root) {
  for (int f = 0; f < 100; ++f) {
    const fs::path folder = root / ("folder" + std::to_string(f));
    fs::create_directories(folder);
    for (int i = 0; i < 1000; ++i) std::ofstream(folder / ("IMG_" + std::to_string(i) + ".jpg"));
    for (int i = 0; i < 10; ++i) std::ofstream(folder / ("notes" + std::to_string(i) + ".txt"));
  }
}

// Thumbnails of every picture of the folder, one at a time and as many at once as there are
// processors (the page asks for a whole list).
void thumbnail_rates(const fs::path& folder, std::uint32_t max_dim, const char* label) {
  std::vector<std::string> pictures;
  ScanAccumulator found;
  if (scan_folder_images(folder, false, 0, found).ok()) {
    for (const fs::path& file : found.files) pictures.push_back(file.native());
  }
  if (pictures.empty()) return;
  ConverterState state;
  const auto one = [&](const std::string& picture) {
    checked_call("get_preview_image", [&] {
      return get_preview_image_body(state, GetPreviewImageArgs{picture, max_dim});
    });
  };
  forget_everything();
  auto start = Clock::now();
  for (const std::string& picture : pictures) one(picture);
  const double one_at_a_time = pictures.size() / (ms_since(start) / 1000.0);
  forget_everything();
  std::atomic<std::size_t> next{0};
  std::vector<std::thread> workers;
  start = Clock::now();
  for (unsigned t = 0; t < std::max(1u, std::thread::hardware_concurrency()); ++t) {
    workers.emplace_back([&] {
      for (std::size_t i = next++; i < pictures.size(); i = next++) one(pictures[i]);
    });
  }
  for (std::thread& worker : workers) worker.join();
  const double at_once = pictures.size() / (ms_since(start) / 1000.0);
  std::printf("get_preview_image    %u%s: %zu pictures, %.1f per second one at a time, %.1f per second all at once\n",
              max_dim, label, pictures.size(), one_at_a_time, at_once);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: commands_bench PHOTO THUMBNAIL_FOLDER [--repeat N] [--tree FOLDER] [--heic FOLDER]\n");
    return 2;
  }
  const fs::path photo = argv[1];
  const fs::path thumbnail_folder = argv[2];
  int repeat = 3;
  fs::path tree_base = fs::temp_directory_path();
  fs::path heic_folder;
  for (int i = 3; i + 1 < argc; i += 2) {
    const std::string flag = argv[i];
    if (flag == "--repeat") repeat = std::max(1, std::atoi(argv[i + 1]));
    if (flag == "--tree") tree_base = argv[i + 1];
    if (flag == "--heic") heic_folder = argv[i + 1];
  }
  const auto facts = read_image_info(photo);
  if (!facts.ok()) {
    std::fprintf(stderr, "cannot read %s\n", photo.c_str());
    return 1;
  }
  std::printf("%s: %ux%u, %s; %u processors; repeat = best of %d\n", photo.filename().c_str(), facts->width,
              facts->height, facts->format.c_str(), std::thread::hardware_concurrency(), repeat);
  std::printf("%-20s %-12s %9s %7s %10s %7s\n", "command", "case", "first ms", "/budget", "repeat ms", "/budget");

  const OutputFormat formats[] = {OutputFormat::Avif, OutputFormat::Webp, OutputFormat::Png, OutputFormat::Jpg};
  for (const OutputFormat format : formats) {
    forget_everything();
    ConverterState state;
    const EstimateSizeArgs args{photo.native(), options_for(format)};
    const double first = best_of(1, "estimate_size", [&] { return estimate_size_body(state, args); });
    const double again = best_of(repeat, "estimate_size", [&] { return estimate_size_body(state, args); });
    row("estimate_size", output_format_text(format), first, 1000, again, 300);
  }

  for (const std::uint32_t max_dim : {4096u, 2048u}) {
    for (const OutputFormat format : formats) {
      forget_everything();
      ConverterState state;
      const PreviewConversionArgs args{photo.native(), options_for(format), max_dim};
      const double first = best_of(1, "preview_conversion", [&] { return preview_conversion_body(state, args); });
      const double again = best_of(repeat, "preview_conversion", [&] { return preview_conversion_body(state, args); });
      row("preview_conversion", std::string(output_format_text(format)) + " " + std::to_string(max_dim), first, 1000,
          again, 1000);
    }
  }

  thumbnail_rates(thumbnail_folder, 256, "");
  if (!heic_folder.empty()) thumbnail_rates(heic_folder, 112, " heic");

  // A folder of 100,000 pictures: the scan and a plan of the batch of all of them.
  std::string pattern = (tree_base / "korvane-bench-commands-XXXXXX").native();
  if (::mkdtemp(pattern.data()) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  const fs::path tree = pattern;
  make_tree(tree);
  const ScanFolderArgs scan{tree.native(), true};
  const double scan_first = best_of(1, "scan_folder", [&] { return scan_folder_body(scan); });
  const double scan_again = best_of(repeat, "scan_folder", [&] { return scan_folder_body(scan); });
  row("scan_folder", "100000", scan_first, 1000, scan_again, 1000);

  ScanAccumulator all;
  if (!scan_folder_images(tree, true, 0, all).ok()) failed = true;
  BatchConversionRequest request;
  for (const fs::path& file : all.files) request.inputPaths.push_back(file.native());
  request.outputDir = (tree / "out").native();
  request.options = options_for(OutputFormat::Webp);
  const double plan_first = best_of(1, "plan_batch_outputs", [&] { return plan_batch_outputs_body(request, 3); });
  const double plan_again = best_of(repeat, "plan_batch_outputs", [&] { return plan_batch_outputs_body(request, 3); });
  row("plan_batch_outputs", "100000", plan_first, 1000, plan_again, 1000);
  fs::remove_all(tree);
  return failed ? 1 : 0;
}
