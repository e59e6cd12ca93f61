// korvane-dev avif-decode-time FILE [--threads N] [--repeat R]: decodes an AVIF file R times
// with N dav1d threads and prints the wall and CPU time of one decode, for bench/.

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "converter/decode/avif/avif_decoder.h"
#include "dev_command.h"

namespace korvane::dev {
namespace {

// User plus system time of the whole process, so work done on decoder threads counts too. Four
// threads busy for 0.5 s add about 2 s here against 0.5 s of wall time.
double cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

int run(const std::vector<std::string>& args) {
  if (args.empty()) {
    std::fprintf(stderr, "usage: korvane-dev avif-decode-time FILE [--threads N|all] [--repeat R]\n");
    return 2;
  }
  unsigned threads = 0;
  int repeat = 3;
  // Reads flag and value in pairs after the file name; a last flag without a value and pairs with
  // an unknown flag are passed over without an error.
  for (std::size_t i = 1; i + 1 < args.size(); i += 2) {
    if (args[i] == "--threads") {
      threads = args[i + 1] == "all" ? std::thread::hardware_concurrency() : static_cast<unsigned>(std::stoul(args[i + 1]));
    } else if (args[i] == "--repeat") {
      // At least one round, since both totals are divided by repeat below.
      repeat = std::max(1, std::stoi(args[i + 1]));
    }
  }
  // Set before the first decoder is opened and outside the timed span.
  set_avif_decoder_threads(threads);
  const double cpu_start = cpu_seconds();
  const auto wall_start = std::chrono::steady_clock::now();
  for (int i = 0; i < repeat; ++i) {
    // A new decoder is opened in every round, so the averages cover opening the file as well as
    // decoding its picture. A failure in any round ends the run without a timing line.
    DecoderBuild build = open_avif_decoder(args[0]);
    if (!build.decoder) {
      std::printf("error: %s\n", build.error.text.c_str());
      return 1;
    }
    Picture picture;
    if (auto error = build.decoder->read_picture(picture)) {
      std::printf("error: %s\n", error->text.c_str());
      return 1;
    }
  }
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_start).count() / repeat;
  const double cpu = (cpu_seconds() - cpu_start) / repeat;
  std::printf("threads %u: wall %.3f s, cpu %.3f s per decode\n", avif_decoder_threads(), wall, cpu);
  return 0;
}

const DevCommandRegistration registration{
    {"avif-decode-time", "avif-decode-time FILE [--threads N|all] [--repeat R]  time AVIF decoding", run}};

}  // namespace
}  // namespace korvane::dev
