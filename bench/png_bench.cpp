// Times our PNG writer against libpng's own write path (rows handed to png_write_row,
// libpng filtering with every filter allowed and deflating at level 6: the writer Korvane
// had before it filtered and compressed by itself), on decoded photographs, best of N runs
// each. Prints per picture and in total: milliseconds, megapixels per second and bytes, and
// our time and size divided by libpng's, on one thread and on THREADS threads. Also checks
// that both files hold the same filtered rows.
//
// usage: png_bench [--runs N] [--threads N] [--only load|libpng|ours] PHOTO...
//   --only  runs one writer once per photo on one thread and prints nothing, for counting
//           instructions with valgrind --tool=callgrind; "load" only decodes the photos, the
//           part to subtract from the others' counts
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_timing.h"
#include "converter/encode/encoder_threads.h"
#include "converter/encode/png_encoder.h"
#include "converter/info/load_input.h"
#include "converter/picture/pixel_conversion.h"
#include "support/png_reference.h"

namespace {

using namespace korvane;
using Bytes = std::vector<std::uint8_t>;
using bench::best_ms;

Bytes our_write(const Picture& picture, unsigned threads) {
  auto out = encode_png(picture, {}, threads);
  return out.ok() ? std::move(out->bytes) : Bytes{};
}

// The rows a PNG file holds, filtered; empty when its image data is not a whole zlib stream.
Bytes filtered_rows(const Bytes& file) { return test::inflate_zlib(test::png_idat(file)); }

struct Totals {
  double libpng_ms = 0, ours_one_ms = 0, ours_all_ms = 0, megapixels = 0;
  std::size_t libpng_bytes = 0, ours_bytes = 0;
};

void print_row(const std::string& name, double megapixels, double libpng_ms, double one_ms, double all_ms,
               std::size_t libpng_bytes, std::size_t ours_bytes, const char* note) {
  std::printf("%-34s %6.1f %8.0f %8.0f %8.0f %6.1f %6.1f %11zu %11zu %6.3f %6.3f %6.4f%s\n", name.c_str(), megapixels,
              libpng_ms, one_ms, all_ms, megapixels * 1000 / libpng_ms, megapixels * 1000 / one_ms, libpng_bytes,
              ours_bytes, one_ms / libpng_ms, all_ms / libpng_ms, static_cast<double>(ours_bytes) / static_cast<double>(libpng_bytes),
              note);
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 3;
  unsigned threads = korvane::processor_count();
  std::string only;
  std::vector<std::string> photos;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--runs" && i + 1 < argc) runs = std::max(1, std::atoi(argv[++i]));
    else if (arg == "--threads" && i + 1 < argc) threads = static_cast<unsigned>(std::max(1, std::atoi(argv[++i])));
    else if (arg == "--only" && i + 1 < argc) only = argv[++i];
    else photos.push_back(arg);
  }
  if (photos.empty() || (!only.empty() && only != "load" && only != "libpng" && only != "ours")) {
    std::fprintf(stderr, "usage: png_bench [--runs N] [--threads N] [--only load|libpng|ours] PHOTO...\n");
    return 2;
  }

  if (only.empty()) {
    std::printf("best of %d; 'one' is one thread, 'all' is %u threads; ratios are ours / libpng\n", runs, threads);
    std::printf("%-34s %6s %8s %8s %8s %6s %6s %11s %11s %6s %6s %6s\n", "photo", "MP", "libpng", "ours 1", "ours all",
                "MP/s", "MP/s", "libpng", "ours", "time", "time", "size");
    std::printf("%-34s %6s %8s %8s %8s %6s %6s %11s %11s %6s %6s %6s\n", "", "", "ms", "ms", "ms", "libpng", "ours 1",
                "bytes", "bytes", "one", "all", "");
  }
  Totals totals;
  bool failed = false;
  for (const std::string& path : photos) {
    auto loaded = load_input_image(path);
    if (!loaded.ok()) {
      std::fprintf(stderr, "%s: %s\n", path.c_str(), error_user_text(loaded.error()).c_str());
      return 1;
    }
    Picture picture = std::move(loaded->decoded.picture);
    const PixelKind kind = png_output_kind(picture.kind(), image_has_transparency(picture));
    if (kind != picture.kind()) picture = convert_pixel_kind(picture, kind);
    if (only == "load") continue;
    if (only == "libpng") {
      failed |= test::libpng_reference_png(picture).empty();
      continue;
    }
    if (only == "ours") {
      failed |= our_write(picture, 1).empty();
      continue;
    }
    Bytes reference, one, all;
    const double libpng_ms = best_ms(runs, [&] { reference = test::libpng_reference_png(picture); });
    const double one_ms = best_ms(runs, [&] { one = our_write(picture, 1); });
    const double all_ms = best_ms(runs, [&] { all = our_write(picture, threads); });
    const char* note = "";
    const Bytes rows = filtered_rows(one);
    if (one.empty() || reference.empty() || rows.empty()) note = "  FAILED", failed = true;
    else if (rows != filtered_rows(reference)) note = "  ROWS DIFFER FROM LIBPNG'S", failed = true;
    else if (all != one) note = "  BYTES DEPEND ON THE THREADS", failed = true;
    const double megapixels = static_cast<double>(picture.width()) * picture.height() / 1e6;
    std::string name = path.substr(path.find_last_of('/') + 1);
    print_row(name.substr(0, 34), megapixels, libpng_ms, one_ms, all_ms, reference.size(), one.size(), note);
    totals.libpng_ms += libpng_ms;
    totals.ours_one_ms += one_ms;
    totals.ours_all_ms += all_ms;
    totals.megapixels += megapixels;
    totals.libpng_bytes += reference.size();
    totals.ours_bytes += one.size();
  }
  if (only.empty() && photos.size() > 1) {
    print_row("total", totals.megapixels, totals.libpng_ms, totals.ours_one_ms, totals.ours_all_ms, totals.libpng_bytes,
              totals.ours_bytes, "");
  }
  return failed ? 1 : 0;
}
