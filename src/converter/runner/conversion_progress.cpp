/*
 * Turns a progress record into a JSON object, either into a writer the caller already has or,
 * through a compact writer of its own, into a string.
 */
#include "converter/runner/conversion_progress.h"

#include "json/writer.h"

namespace korvane {

// The keys are spelled out by hand, so a new struct field needs its own pair of calls here.
void write_progress_json(const ConversionProgress& progress, json::Writer& writer) {
  writer.begin_object();
  writer.key("currentFile");
  writer.string(progress.currentFile);
  writer.key("currentIndex");
  writer.u64(progress.currentIndex);
  writer.key("totalFiles");
  writer.u64(progress.totalFiles);
  writer.key("percent");
  writer.f64(progress.percent);
  writer.key("status");
  writer.string(progress.status);
  writer.key("bytesSaved");
  writer.u64(progress.bytesSaved);
  writer.end_object();
}

std::string progress_json(const ConversionProgress& progress) {
  json::Writer writer(json::Layout::Compact);
  write_progress_json(progress, writer);
  return writer.take();
}

}  // namespace korvane
