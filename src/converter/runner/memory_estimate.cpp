/*
 * Estimates a job's memory in bytes from pixel counts and the output format, adding a cost for the
 * target, a cost for the source and a fixed overhead. The sums stop at the largest 64-bit value,
 * so a huge picture cannot wrap round to a small estimate.
 */
#include "converter/runner/memory_estimate.h"

#include <limits>

namespace korvane {
namespace {

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

std::uint64_t add(std::uint64_t a, std::uint64_t b) { return a > kMax - b ? kMax : a + b; }
std::uint64_t mul(std::uint64_t a, std::uint64_t b) { return b != 0 && a > kMax / b ? kMax : a * b; }

}  // namespace

std::uint64_t memory_factor(OutputFormat format) {
  switch (format) {
    case OutputFormat::Avif: return 40;
    case OutputFormat::Webp: return 12;
    case OutputFormat::Png: return 10;
    case OutputFormat::Jpg: return 6;
  }
  // A value outside the enum gets the largest factor, erring towards too much memory.
  return 40;
}

std::uint64_t batch_memory_estimate(const std::optional<EstimateFacts>& facts, OutputFormat format) {
  std::uint64_t source = kUnknownPicturePixels;
  std::uint64_t target = kUnknownPicturePixels;
  if (facts) {
    source = mul(facts->width, facts->height);
    target = facts->resized ? mul(facts->resized->first, facts->resized->second) : source;
    // Doubled after target is set, so an unresized target keeps its plain pixel count.
    if (facts->bit_depth >= 9) source = mul(source, 2);
  }
  return add(add(mul(target, memory_factor(format)), mul(source, 10)), kJobMemoryOverhead);
}

std::uint64_t multisize_memory_estimate(std::uint64_t target_pixels, OutputFormat format) {
  return add(add(mul(target_pixels, memory_factor(format)), mul(target_pixels / 2, 10)), kJobMemoryOverhead);
}

}  // namespace korvane
