/*
 * Writes the result records by hand through a json::Writer, so the order of the calls is the order
 * of the keys. The write_json overloads add one object to a writer the caller owns, while the
 * write_..._json functions create a writer, fill it and hand back its text.
 */
#include "converter/records/conversion_result_json.h"

namespace korvane {

namespace {

// Works for both summary types because their shared members have the same names. It writes members
// only: the caller opens the object before and closes it after, which leaves room for further
// keys.
template <class Summary>
void write_summary_lists(json::Writer& w, const Summary& s) {
  w.key("successful");
  w.begin_array();
  for (const ConversionResult& r : s.successful) write_json(w, r);
  w.end_array();
  w.key("failed");
  w.begin_array();
  for (const FailedItem& f : s.failed) {
    w.begin_object();
    w.key("path");
    w.string(f.path);
    w.key("error");
    w.string(f.error);
    w.end_object();
  }
  w.end_array();
  w.key("skipped");
  w.begin_array();
  for (const SkippedItem& f : s.skipped) {
    w.begin_object();
    w.key("path");
    w.string(f.path);
    w.key("reason");
    w.string(f.reason);
    w.end_object();
  }
  w.end_array();
  w.key("totalOriginalSize");
  w.u64(s.totalOriginalSize);
  w.key("totalNewSize");
  w.u64(s.totalNewSize);
  w.key("totalBytesSaved");
  w.u64(s.totalBytesSaved);
  w.key("totalDurationMs");
  w.u64(s.totalDurationMs);
  w.key("cancelled");
  w.boolean(s.cancelled);
}

}  // namespace

// The key texts here are separate from the struct, so a new member of ConversionResult must be
// added by hand.
void write_json(json::Writer& w, const ConversionResult& r) {
  w.begin_object();
  w.key("inputPath");
  w.string(r.inputPath);
  w.key("outputPath");
  w.string(r.outputPath);
  w.key("originalSize");
  w.u64(r.originalSize);
  w.key("newSize");
  w.u64(r.newSize);
  w.key("reductionPercent");
  w.f64(r.reductionPercent);
  w.key("width");
  w.u64(r.width);
  w.key("height");
  w.u64(r.height);
  w.key("durationMs");
  w.u64(r.durationMs);
  w.key("warnings");
  w.begin_array();
  for (const std::string& warning : r.warnings) w.string(warning);
  w.end_array();
  w.end_object();
}

void write_json(json::Writer& w, const BatchSummary& s) {
  w.begin_object();
  write_summary_lists(w, s);
  // Follows the shared members, so a batch report is a multi-size report with one more key at the
  // end.
  w.key("trashed");
  w.u64(s.trashed);
  w.end_object();
}

void write_json(json::Writer& w, const MultiSizeSummary& s) {
  w.begin_object();
  write_summary_lists(w, s);
  w.end_object();
}

std::string write_conversion_result_json(const ConversionResult& result) {
  json::Writer w;
  write_json(w, result);
  return w.take();
}

std::string write_batch_summary_json(const BatchSummary& summary) {
  json::Writer w;
  write_json(w, summary);
  return w.take();
}

std::string write_multisize_summary_json(const MultiSizeSummary& summary) {
  json::Writer w;
  write_json(w, summary);
  return w.take();
}

}  // namespace korvane
