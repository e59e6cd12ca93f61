// korvane-dev encode-bench [--format avif|webp|png|jpg] [--quality Q] [--speed S] [--jobs N] <in.pam>
// Encodes one picture N times at once, as N batch jobs would, first with each encoder given
// its share of the machine, then with every encoder given the whole machine, and reports the
// wall and processor time of both.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "converter/encode/encode_image.h"
#include "dev_command.h"

namespace korvane::dev {
namespace {

// An 8- or 16-bit PAM file, or an empty picture.
Picture read_pam(const std::string& path) {
  // The whole file is read into one string. A path that cannot be opened leaves it empty, which
  // fails the P7 test below and gives an empty picture.
  std::ifstream in(path, std::ios::binary);
  const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::size_t end = file.find("ENDHDR\n");
  // rfind with position 0 tests only the start of the file, so a large file without the magic is
  // not searched for it.
  if (file.rfind("P7\n", 0) != 0 || end == std::string::npos) return {};
  std::istringstream header(file.substr(3, end - 3));
  std::uint32_t width = 0, height = 0, depth = 0, maxval = 0;
  std::string key;
  // Reading word by word makes the order of the header lines irrelevant. TUPLTYPE and its value
  // match no key and are passed over, because the pixel kind is taken from DEPTH and MAXVAL alone.
  while (header >> key) {
    if (key == "WIDTH") header >> width;
    else if (key == "HEIGHT") header >> height;
    else if (key == "DEPTH") header >> depth;
    else if (key == "MAXVAL") header >> maxval;
  }
  // Both tables are indexed by depth - 1: depth 3 gives Rgb8 with MAXVAL 255 and Rgb16 with MAXVAL
  // 65535.
  static constexpr PixelKind kNarrow[] = {PixelKind::L8, PixelKind::La8, PixelKind::Rgb8, PixelKind::Rgba8};
  static constexpr PixelKind kWide[] = {PixelKind::L16, PixelKind::La16, PixelKind::Rgb16, PixelKind::Rgba16};
  // Must come before the lookup, since depth 0 or 5 would index outside the four entries. A header
  // that lacks either key leaves 0 here and is refused too.
  if (depth < 1 || depth > 4 || maxval == 0 || maxval > 65535) return {};
  const PixelKind kind = maxval > 255 ? kWide[depth - 1] : kNarrow[depth - 1];
  // The size comes from the file's header, so it is held against the ceiling before memory is
  // taken for it.
  if (picture_byte_size(kind, width, height) > kPictureMemoryCeiling) return {};
  Picture picture(kind, width, height);
  // 7 is the length of "ENDHDR\n". The marker was found whole, so start is at most file.size() and
  // the subtraction below cannot wrap.
  const std::size_t start = end + 7;
  if (file.size() - start < picture.byte_size()) return {};
  const auto* data = reinterpret_cast<const std::uint8_t*>(file.data() + start);
  if (maxval <= 255) {
    std::memcpy(picture.data(), data, picture.byte_size());
  } else {
    // PAM stores the high byte first. The bytes 0x12 0x34 become 0x1234 whatever the byte order of
    // the machine.
    for (std::size_t i = 0; i < picture.byte_size() / 2; ++i) {
      picture.u16()[i] = static_cast<std::uint16_t>(data[2 * i] << 8 | data[2 * i + 1]);
    }
  }
  return picture;
}

// User plus system time of the whole process, ended threads included. The difference across a
// round therefore also counts threads that an encoder starts itself, and can exceed the wall time.
double processor_seconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The figures of one round: times in seconds, and the output size of a single job rather than the
// sum.
struct Round {
  double wall = 0;
  double cpu = 0;
  std::size_t bytes = 0;
  bool ok = true;
};

// Starts one thread per job on the same picture and waits for all of them. Needs jobs >= 1,
// because sizes[0] is read at the end.
Round run_round(const Picture& picture, const ConversionOptions& options, std::uint32_t jobs,
                EncoderThreads threads) {
  Round round;
  std::vector<std::size_t> sizes(jobs, 0);
  // Each worker writes only its own element, so no lock is needed. With std::vector<bool>
  // neighbouring flags would share a byte and these writes would race.
  std::vector<char> ok(jobs, 0);
  const double cpu_start = processor_seconds();
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::thread> workers;
  for (std::uint32_t j = 0; j < jobs; ++j) {
    // j is captured by value because the loop changes it while the thread runs. The rest is
    // captured by reference, which holds because the threads are joined before this function
    // returns.
    workers.emplace_back([&, j] {
      auto result = encode_image(picture, options, {}, false, threads);
      ok[j] = result.ok();
      if (result.ok()) sizes[j] = result->bytes.size();
    });
  }
  // The join comes before the clocks and the results are read: it ends the measured span and makes
  // the workers' writes visible here.
  for (auto& worker : workers) worker.join();
  round.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  round.cpu = processor_seconds() - cpu_start;
  // The jobs encode the same picture with the same options, so the first size is reported for
  // them.
  round.bytes = sizes[0];
  for (char o : ok) round.ok = round.ok && o != 0;
  return round;
}

int run(const std::vector<std::string>& args) {
  ConversionOptions options;
  options.quality = 60;
  options.speed = 6;
  std::uint32_t jobs = 1;
  std::string input;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const bool has_value = i + 1 < args.size();
    // An unknown format clears the input and moves i past the end, so the loop stops and the usage
    // text follows with status 2.
    if (args[i] == "--format" && has_value) {
      const std::string format = args[++i];
      if (format == "avif") options.format = OutputFormat::Avif;
      else if (format == "webp") options.format = OutputFormat::Webp;
      else if (format == "png") options.format = OutputFormat::Png;
      else if (format == "jpg") options.format = OutputFormat::Jpg;
      else input.clear(), i = args.size();
    } else if (args[i] == "--quality" && has_value) {
      options.quality = static_cast<std::uint8_t>(std::stoi(args[++i]));
    } else if (args[i] == "--speed" && has_value) {
      options.speed = static_cast<std::uint8_t>(std::stoi(args[++i]));
    } else if (args[i] == "--jobs" && has_value) {
      // Raised to at least 1, as run_round needs: --jobs 0 runs one job.
      jobs = static_cast<std::uint32_t>(std::max(1, std::stoi(args[++i])));
    } else {
      input = args[i];
    }
  }
  // A missing path and a picture that read_pam refuses both end in the usage text.
  const Picture picture = input.empty() ? Picture() : read_pam(input);
  if (picture.empty()) {
    std::fprintf(stderr,
                 "usage: korvane-dev encode-bench [--format avif|webp|png|jpg] [--quality Q] [--speed S] "
                 "[--jobs N] <in.pam>\n");
    return 2;
  }
  const EncoderThreads shared = EncoderThreads::for_jobs(jobs);
  const EncoderThreads whole = EncoderThreads::single_job();
  // Counts the pixels of all jobs: 4000x3000 with 4 jobs is 48 megapixels, and a round of 2 s wall
  // then shows 24 MP/s.
  const double megapixels = static_cast<double>(picture.width()) * picture.height() * jobs / 1e6;
  for (const EncoderThreads threads : {shared, whole}) {
    const Round round = run_round(picture, options, jobs, threads);
    if (!round.ok) {
      std::fprintf(stderr, "encoding failed\n");
      return 1;
    }
    std::printf("%s, %u job(s) at once, %u encoder thread(s) each: %.2f s wall, %.2f s CPU, %.1f MP/s, %zu bytes\n",
                output_format_text(options.format), jobs, threads.per_encoder(), round.wall, round.cpu,
                megapixels / round.wall, round.bytes);
    if (jobs == 1) break;  // one job: both budgets are the whole machine
  }
  return 0;
}

const DevCommandRegistration registration(
    {"encode-bench", "encode-bench [--format avif|webp|png|jpg] [--quality Q] [--speed S] [--jobs N] <in.pam>", run});

}  // namespace
}  // namespace korvane::dev
