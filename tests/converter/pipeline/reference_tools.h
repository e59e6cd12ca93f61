#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "json/value.h"

namespace korvane::test {

// What the reference tools say about an output file.
struct AvifFacts {
  std::string resolution;  // "48x64"
  int bitDepth = 0;
  std::string alpha;  // "Absent", "Not premultiplied"
  bool icc = false, xmp = false, exif = false;
};
AvifFacts avifdec_info(const std::filesystem::path& file);

struct WebpFacts {
  std::uint32_t width = 0, height = 0;
  bool icc = false, alpha = false, exif = false, xmp = false;  // VP8X flags (all off without VP8X)
  bool ok = false;                                              // "No error detected."
};
WebpFacts webpinfo(const std::filesystem::path& file);

struct PngFacts {
  std::uint32_t width = 0, height = 0;
  int bitsPerPixel = 0;
  std::string type;  // "RGB", "RGB+alpha", "grayscale", "grayscale+alpha"
  std::vector<std::string> chunks;
  bool ok = false;  // "No errors detected"
};
PngFacts pngcheck(const std::filesystem::path& file);

struct JpegFacts {
  std::uint32_t width = 0, height = 0;
  std::string colorspace;  // "sRGB", "Gray"
  int depth = 0;
};
JpegFacts identify_jpeg(const std::filesystem::path& file);

// exiftool's tags (group-qualified, numeric values) of every file, by file path.
std::map<std::string, json::Value> exiftool_tags(const std::vector<std::filesystem::path>& files);

// The tag's value as text (numbers in decimal), or none when the file does not have it.
std::optional<std::string> tag_text(const json::Value& tags, const std::string& name);

}  // namespace korvane::test
