// korvane-dev resize IN WIDTHxHEIGHT ALGORITHM OUT.pam: decodes a picture, resamples it with
// nearest, bilinear, bicubic or lanczos as the converter does, and writes the result as PAM in
// the picture's own depth (float scaled to 16 bits), for comparison with reference tools.
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "converter/decode/decode_image.h"
#include "converter/pixels/resize/resize.h"
#include "dev_command.h"
#include "pam_writer.h"

namespace korvane::dev {
namespace {

// Used both in the registration and after "usage: korvane-dev ", so it must not begin with the
// program's name.
constexpr const char* kUsage = "resize IN WIDTHxHEIGHT nearest|bilinear|bicubic|lanczos OUT.pam";

// Accepts a string only when all of it is one decimal number that fits 32 bits. "12a", "-5", an
// empty string and "4294967296" give nullopt, while 0 passes and is left to resize_image.
std::optional<std::uint32_t> parse_side(std::string_view text) {
  std::uint32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

std::optional<ResizeAlgorithm> parse_algorithm(const std::string& text) {
  if (text == "nearest") return ResizeAlgorithm::Nearest;
  if (text == "bilinear") return ResizeAlgorithm::Bilinear;
  if (text == "bicubic") return ResizeAlgorithm::Bicubic;
  if (text == "lanczos") return ResizeAlgorithm::Lanczos;
  return std::nullopt;
}

int run_resize(const std::vector<std::string>& args) {
  if (args.size() != 4) {
    std::fprintf(stderr, "usage: korvane-dev %s\n", kUsage);
    return 2;
  }
  const std::string& size = args[1];
  // Split at the first x: "800x600" gives 800 and 600. "800x600x2" leaves "600x2" as the height,
  // which parse_side refuses.
  const std::size_t x = size.find('x');
  const auto width = x == std::string::npos ? std::nullopt : parse_side(std::string_view(size).substr(0, x));
  const auto height = x == std::string::npos ? std::nullopt : parse_side(std::string_view(size).substr(x + 1));
  const auto algorithm = parse_algorithm(args[2]);
  // Checked before decoding, so a mistyped size or algorithm costs no work on the picture and the
  // three values can be dereferenced below.
  if (!width || !height || !algorithm) {
    std::fprintf(stderr, "usage: korvane-dev %s\n", kUsage);
    return 2;
  }
  auto decoded = decode_image(std::filesystem::path(args[0]));
  if (!decoded.ok()) {
    // Decoding and resizing errors go to standard output as results of the run, whereas usage and
    // write errors go to standard error.
    std::printf("error: %s\n", error_user_text(decoded.error()).c_str());
    return 1;
  }
  auto resized = resize_image(decoded->picture, *width, *height, *algorithm);
  if (!resized.ok()) {
    std::printf("error: %s\n", error_user_text(resized.error()).c_str());
    return 1;
  }
  if (!write_pam(*resized, args[3])) {
    std::fprintf(stderr, "korvane-dev resize: cannot write %s\n", args[3].c_str());
    return 1;
  }
  return 0;
}

const DevCommandRegistration kRegistration({"resize", kUsage, run_resize});

}  // namespace
}  // namespace korvane::dev
