/*
 * Makes the fixed preset list in memory. Each row states the values that set a preset apart, and
 * the row helper passes them to builtin_options, so a field without a parameter there keeps its
 * ConversionOptions default. Nothing is cached or shared between calls, so a caller may extend or
 * change the vector it receives.
 */
#include "storage/presets/builtin_presets.h"

namespace korvane {
namespace {

// Sets isBuiltin for every row through the final true. Quality and speed are neighbours of the
// same type, as are lossless and strip_metadata, so swapped arguments would compile without
// complaint.
ConversionPreset preset(const char* name, const char* description, OutputFormat format, std::uint8_t quality,
                        std::uint8_t speed, bool lossless, bool strip_metadata, ResizeMode resize) {
  return ConversionPreset{name, description,
                          builtin_options(format, quality, speed, lossless, strip_metadata, resize), true};
}

}  // namespace

ConversionOptions builtin_options(OutputFormat format, std::uint8_t quality, std::uint8_t speed, bool lossless,
                                  bool strip_metadata, ResizeMode resize) {
  // A field later added to ConversionOptions reaches the built-ins with its own default unless it
  // is also set here.
  ConversionOptions options;
  options.format = format;
  options.quality = quality;
  options.speed = speed;
  options.lossless = lossless;
  options.stripMetadata = strip_metadata;
  options.resize = resize;
  return options;
}

std::vector<ConversionPreset> builtin_presets() {
  const ResizeMode none = ResizeMode::none();
  // Row order is display order. The numbers after the format are quality, then speed: "High
  // Quality" is 90 and 4, lossy, metadata kept. The descriptions repeat quality and size as text,
  // so change both together.
  return {
      preset("Web Optimized", "AVIF, quality 75. Photo details (EXIF, location) removed.", OutputFormat::Avif, 75,
             6, false, true, none),
      preset("High Quality", "AVIF, quality 90, slower encode. Photo details (EXIF) kept.", OutputFormat::Avif, 90,
             4, false, false, none),
      preset("Maximum Compression",
             "AVIF, quality 50: the smallest files, with visible loss in fine detail. Photo details (EXIF) removed.",
             OutputFormat::Avif, 50, 6, false, true, none),
      preset("WebP Compatible",
             "WebP, quality 80, for browsers and apps without AVIF. Photo details (EXIF) removed.",
             OutputFormat::Webp, 80, 4, false, true, none),
      preset("PNG Lossless", "PNG: every pixel kept exactly, so files are large. Photo details (EXIF) kept.",
             OutputFormat::Png, 100, 4, true, false, none),
      preset("JPEG Universal", "JPG, quality 85: opens everywhere. Photo details (EXIF) removed.",
             OutputFormat::Jpg, 85, 4, false, true, none),
      preset("Social Media",
             "AVIF, quality 80, scaled down to fit 1080 x 1080 px. Photo details (EXIF, location) removed.",
             OutputFormat::Avif, 80, 6, false, true, ResizeMode::fit_within(1080, 1080)),
      preset("Thumbnail", "AVIF, quality 75, scaled down to fit 400 x 400 px. Photo details (EXIF, location) removed.",
             OutputFormat::Avif, 75, 6, false, true, ResizeMode::fit_within(400, 400)),
  };
}

}  // namespace korvane
