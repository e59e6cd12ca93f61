// Times our resampler on a raw 8-bit picture: the best of several runs, in milliseconds.
// usage: resize_bench RAW WIDTH HEIGHT CHANNELS FACTOR [THREADS] [RUNS] [--naive]
//        resize_bench --matrix   (pixel kinds, filters and directions on synthetic pictures;
//                                  KV_ONLY=TEXT runs the cases whose name contains TEXT)
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

#include "converter/picture/picture.h"
#include "converter/pixels/resize/resize.h"

namespace {

using korvane::Picture;
using korvane::PixelKind;

// Four channels and any unlisted count give Rgba8. The rest of the program takes the channel count
// from the picture, not from the argument.
PixelKind kind_for(int channels) {
  switch (channels) {
    case 1: return PixelKind::L8;
    case 2: return PixelKind::La8;
    case 3: return PixelKind::Rgb8;
    default: return PixelKind::Rgba8;
  }
}

// The sinc curve faded out by a three times wider one, zero from distance 3 on. The test for 0
// avoids 0/0. For example, x = 0 gives 1, x = 1 gives practically 0 and x = 1.5 gives about
// -0.135; such negative weights are why results can overshoot the sample range.
double lanczos3(double x) {
  auto sinc = [](double v) { return v == 0.0 ? 1.0 : std::sin(M_PI * v) / (M_PI * v); };
  return std::fabs(x) < 3.0 ? sinc(x) * sinc(x / 3.0) : 0.0;
}

// The plain way: per output sample, per tap, in double, one axis after the other.
double naive_ms(const Picture& src, std::uint32_t w, std::uint32_t h) {
  const auto start = std::chrono::steady_clock::now();
  const int c = static_cast<int>(src.channels());
  // Fills weights for output sample i and returns the input index that weights[0] belongs to; the
  // others follow one by one.
  auto axis = [](std::uint32_t in, std::uint32_t out, std::uint32_t i, std::vector<double>& weights) {
    // When shrinking, the filter is stretched by the scale so that every input sample counts; when
    // enlarging it keeps its width. 6000 to 1500 gives scale 4 and support 12, about 24 taps,
    // while 3000 to 6000 gives support 3.
    const double scale = static_cast<double>(in) / out, fs = std::max(scale, 1.0), support = 3.0 * fs;
    // Sample centres lie at half positions. At scale 4, i = 10 has its centre at 42 and takes
    // inputs 30 to 53; i = 0 has it at 2 and takes only 0 to 13, because the range is cut at the
    // picture's edge.
    const double centre = (i + 0.5) * scale;
    const auto lo = static_cast<std::int64_t>(std::max(0.0, std::floor(centre - support + 0.5)));
    const auto hi = static_cast<std::int64_t>(std::min<double>(in, std::floor(centre + support + 0.5)));
    weights.clear();
    double total = 0;
    for (std::int64_t j = lo; j < hi; ++j) total += weights.emplace_back(lanczos3((j + 0.5 - centre) / fs));
    // Makes the weights sum to 1, so a flat area keeps its value, also at the edges where taps are
    // missing.
    for (double& x : weights) x /= total;
    return lo;
  };
  // Holds the picture after the horizontal pass: new width, old height. The values stay unrounded
  // and unclamped, so rounding happens once, at the end.
  std::vector<double> mid(static_cast<std::size_t>(src.height()) * w * c);
  std::vector<double> weights;
  for (std::uint32_t x = 0; x < w; ++x) {
    // The weights depend only on the column, so they are worked out once and used for every row.
    const auto lo = axis(src.width(), w, x, weights);
    for (std::uint32_t y = 0; y < src.height(); ++y) {
      const std::uint8_t* row = src.row(y);
      for (int ch = 0; ch < c; ++ch) {
        double acc = 0;
        for (std::size_t k = 0; k < weights.size(); ++k) acc += weights[k] * row[(lo + k) * c + ch];
        mid[(static_cast<std::size_t>(y) * w + x) * c + ch] = acc;
      }
    }
  }
  std::vector<std::uint8_t> out(static_cast<std::size_t>(w) * h * c);
  for (std::uint32_t y = 0; y < h; ++y) {
    const auto lo = axis(src.height(), h, y, weights);
    // Going down a column, channels never mix, so a row is treated as w * c separate samples.
    for (std::size_t i = 0; i < static_cast<std::size_t>(w) * c; ++i) {
      double acc = 0;
      for (std::size_t k = 0; k < weights.size(); ++k) acc += weights[k] * mid[(lo + k) * w * c + i];
      // Clamping comes before the cast because a double outside the byte range has no defined
      // conversion: -3.2 becomes 0 and 260.7 becomes 255.
      out[y * w * c + i] = static_cast<std::uint8_t>(std::clamp(std::round(acc), 0.0, 255.0));
    }
  }
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// One thread, best of three, on pseudo-random samples.
int run_matrix() {
  using korvane::ResizeAlgorithm;
  struct Case {
    PixelKind kind;
    std::uint32_t w, h, out_w, out_h;
    ResizeAlgorithm algorithm;
    const char* name;
  };
  const Case cases[] = {
      {PixelKind::Rgba8, 6000, 4000, 1500, 1000, ResizeAlgorithm::Lanczos, "Rgba8 /4 lanczos"},
      {PixelKind::Rgb8, 6000, 4000, 1500, 1000, ResizeAlgorithm::Lanczos, "Rgb8 /4 lanczos"},
      {PixelKind::L8, 6000, 4000, 1500, 1000, ResizeAlgorithm::Lanczos, "L8 /4 lanczos"},
      {PixelKind::La8, 6000, 4000, 1500, 1000, ResizeAlgorithm::Lanczos, "La8 /4 lanczos"},
      {PixelKind::Rgba16, 6000, 4000, 1500, 1000, ResizeAlgorithm::Lanczos, "Rgba16 /4 lanczos"},
      {PixelKind::Rgba32F, 6000, 4000, 1500, 1000, ResizeAlgorithm::Lanczos, "Rgba32F /4 lanczos"},
      {PixelKind::Rgba8, 6000, 4000, 1920, 1280, ResizeAlgorithm::Bilinear, "Rgba8 to 1920 bilinear"},
      {PixelKind::Rgb8, 6000, 4000, 1920, 1280, ResizeAlgorithm::Bicubic, "Rgb8 to 1920 bicubic"},
      {PixelKind::Rgba8, 3000, 2000, 6000, 4000, ResizeAlgorithm::Lanczos, "Rgba8 x2 lanczos"},
      {PixelKind::Rgb8, 3000, 2000, 6000, 4000, ResizeAlgorithm::Bicubic, "Rgb8 x2 bicubic"},
      {PixelKind::Rgba8, 6000, 4000, 64, 43, ResizeAlgorithm::Lanczos, "Rgba8 to 64 lanczos"},
      {PixelKind::Rgba8, 6000, 4000, 1500, 1000, ResizeAlgorithm::Nearest, "Rgba8 /4 nearest"},
  };
  const char* only = std::getenv("KV_ONLY");
  for (const Case& c : cases) {
    if (only && std::strstr(c.name, only) == nullptr) continue;
    Picture p(c.kind, c.w, c.h);
    if (korvane::sample_type(c.kind) == korvane::SampleType::F32) {
      // Float samples get values from 0 up to 96/97. Arbitrary bytes read as floats could be
      // infinities or not numbers at all.
      for (std::size_t i = 0; i < p.byte_size() / 4; ++i) p.f32()[i] = static_cast<float>(i % 97) / 97.0f;
    } else {
      // Scatters the index over the byte range without a random generator, so every run sees the
      // same picture: i = 0 gives 0 and i = 1 gives 187. Rgba16 is filled byte by byte too.
      for (std::size_t i = 0; i < p.byte_size(); ++i) p.data()[i] = static_cast<std::uint8_t>((i * 2654435761u) >> 13);
    }
    // Processor time of this thread: steadier than wall time on a busy machine.
    double best = 1e300;
    for (int run = 0; run < 3; ++run) {
      timespec a{}, b{};
      clock_gettime(CLOCK_THREAD_CPUTIME_ID, &a);
      // The thread count must stay 1 here, since the clock around the call counts this thread only
      // and would miss work done on others.
      auto out = korvane::resize_image(p, c.out_w, c.out_h, c.algorithm, 1);
      clock_gettime(CLOCK_THREAD_CPUTIME_ID, &b);
      // The nanosecond part may be negative and still adds up: from 1 s 900 ms to 2 s 100 ms is
      // 1000 - 800 = 200 ms.
      best = std::min(best, (b.tv_sec - a.tv_sec) * 1e3 + (b.tv_nsec - a.tv_nsec) / 1e6);
      if (!out.ok()) return 1;
    }
    std::printf("%-24s %8.1f ms\n", c.name, best);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--matrix") == 0) return run_matrix();
  if (argc < 6) {
    std::fprintf(stderr, "usage: resize_bench RAW WIDTH HEIGHT CHANNELS FACTOR [THREADS] [RUNS] [--naive]\n");
    return 2;
  }
  const auto width = static_cast<std::uint32_t>(std::atoi(argv[2]));
  const auto height = static_cast<std::uint32_t>(std::atoi(argv[3]));
  const int channels = std::atoi(argv[4]);
  const double factor = std::atof(argv[5]);
  const unsigned threads = argc > 6 ? static_cast<unsigned>(std::atoi(argv[6])) : 1;
  const int runs = argc > 7 ? std::atoi(argv[7]) : 5;
  // Recognised only as the eighth argument, so THREADS and RUNS have to be given before it.
  const bool naive = argc > 8 && std::strcmp(argv[8], "--naive") == 0;

  Picture src(kind_for(channels), width, height);
  std::ifstream in(argv[1], std::ios::binary);
  // The bytes go straight into the picture's buffer, so the file must hold bare samples in that
  // layout, without a header. A file that is too short fails here; bytes beyond the picture are
  // not read.
  if (!in.read(reinterpret_cast<char*>(src.data()), static_cast<std::streamsize>(src.byte_size()))) {
    std::fprintf(stderr, "resize_bench: cannot read %zu bytes from %s\n", src.byte_size(), argv[1]);
    return 1;
  }
  // The factor divides: width 6000 with factor 4 gives 1500, and factor 0.5 doubles it. Halves
  // round up, so 1001 / 2 gives 501.
  const auto w = static_cast<std::uint32_t>(std::lround(width / factor));
  const auto h = static_cast<std::uint32_t>(std::lround(height / factor));
  double best = 1e300;
  for (int run = 0; run < runs; ++run) {
    // Wall time, unlike the matrix, because here the resampler may spread its work over several
    // threads.
    const auto start = std::chrono::steady_clock::now();
    auto out = korvane::resize_image(src, w, h, korvane::ResizeAlgorithm::Lanczos, threads);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (!out.ok()) {
      std::fprintf(stderr, "resize_bench: resize failed\n");
      return 1;
    }
    best = std::min(best, ms);
  }
  std::printf("korvane %.1f\n", best);
  // Runs once on one thread, whatever RUNS and THREADS say, so its figure is a rough yardstick and
  // not a best of several.
  if (naive) std::printf("naive %.1f\n", naive_ms(src, w, h));
  return 0;
}
