// Times reading a picture's facts (cache emptied before every run, so each run reads the
// file) against decoding the whole picture, best of N runs each.
// usage: info_bench FILE [RUNS]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench_timing.h"
#include "converter/decode/decode_image.h"
#include "converter/info/image_info_cache.h"
#include "converter/info/read_image_info.h"

int main(int argc, char** argv) {
  using namespace korvane;
  using bench::best_ms;
  if (argc < 2) {
    std::fprintf(stderr, "usage: info_bench FILE [RUNS]\n");
    return 2;
  }
  const std::filesystem::path file = argv[1];
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 10;
  bool ok = true;
  const double info_ms = best_ms(runs, [&] {
    clear_image_info_entries(lock_image_info_cache().table());
    ok = ok && read_image_info(file).ok();
  });
  const double hit_ms = best_ms(runs, [&] { ok = ok && read_image_info(file).ok(); });
  const double decode_ms = best_ms(std::max(1, runs / 3), [&] { ok = ok && decode_image(file).ok(); });
  if (!ok) {
    std::fprintf(stderr, "reading %s failed\n", file.c_str());
    return 1;
  }
  const auto info = read_image_info(file);
  std::printf("%s: %ux%u %s\n", file.filename().c_str(), info->width, info->height, info->format.c_str());
  std::printf("  facts (cache emptied): %9.3f ms\n", info_ms);
  std::printf("  facts (cache hit):     %9.3f ms\n", hit_ms);
  std::printf("  full decode:           %9.3f ms\n", decode_ms);
  std::printf("  facts / decode:        %9.5f\n", info_ms / decode_ms);
  return 0;
}
