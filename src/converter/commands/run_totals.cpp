/*
 * Turns the outcome of a finished run into the summary that is reported. Both kinds of run share
 * one helper that adds up the new sizes and moves the lists over; they differ in how the original
 * size is counted. The saved bytes are computed last, from both totals.
 */
#include "converter/commands/run_totals.h"

#include <utility>

#include "converter/commands/session_totals.h"

namespace korvane {
namespace {

std::uint64_t whole_milliseconds(std::chrono::steady_clock::duration elapsed) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
  // Fractions are cut off, so 1.9 ms counts as 1, and a negative duration becomes 0 instead of
  // wrapping to a huge unsigned value.
  return ms > 0 ? static_cast<std::uint64_t>(ms) : 0;
}

template <typename Summary>
void fill_lists(Summary& summary, std::vector<ConversionResult> successful, std::vector<IndexedItem> failed,
                std::vector<IndexedItem> skipped) {
  for (const ConversionResult& result : successful) summary.totalNewSize += result.newSize;
  summary.successful = std::move(successful);
  for (IndexedItem& item : failed) summary.failed.push_back({std::move(item.path), std::move(item.text)});
  for (IndexedItem& item : skipped) summary.skipped.push_back({std::move(item.path), std::move(item.text)});
}

}  // namespace

BatchSummary batch_summary(BatchJobOutcome outcome, std::chrono::steady_clock::duration elapsed) {
  BatchSummary summary;
  // Must run before fill_lists, which moves the list out of the outcome.
  for (const ConversionResult& result : outcome.successful) summary.totalOriginalSize += result.originalSize;
  fill_lists(summary, std::move(outcome.successful), std::move(outcome.failed), std::move(outcome.skipped));
  // Needs totalNewSize, which fill_lists has just added up.
  summary.totalBytesSaved = bytes_saved(summary.totalOriginalSize, summary.totalNewSize);
  summary.totalDurationMs = whole_milliseconds(elapsed);
  summary.cancelled = outcome.cancelled;
  summary.trashed = outcome.trashed;
  return summary;
}

MultiSizeSummary multisize_summary(MultiSizeJobOutcome outcome, std::uint64_t source_size,
                                   std::chrono::steady_clock::duration elapsed) {
  MultiSizeSummary summary;
  // Read before the list is moved. Three sizes made from a 900-byte source count 900, not 2700.
  summary.totalOriginalSize = outcome.successful.empty() ? 0 : source_size;
  fill_lists(summary, std::move(outcome.successful), std::move(outcome.failed), std::move(outcome.skipped));
  summary.totalBytesSaved = bytes_saved(summary.totalOriginalSize, summary.totalNewSize);
  summary.totalDurationMs = whole_milliseconds(elapsed);
  summary.cancelled = outcome.cancelled;
  return summary;
}

}  // namespace korvane
