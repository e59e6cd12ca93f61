#include "converter/runner/conversion_progress.h"

#include "converter/runner/compact_json.h"

namespace korvane {

void write_progress_json(const ConversionProgress& progress, std::string& out) {
  out += "{\"currentFile\":";
  runner_json::write_string(out, progress.currentFile);
  out += ",\"currentIndex\":";
  runner_json::write_u64(out, progress.currentIndex);
  out += ",\"totalFiles\":";
  runner_json::write_u64(out, progress.totalFiles);
  out += ",\"percent\":";
  runner_json::write_double(out, progress.percent);
  out += ",\"status\":";
  runner_json::write_string(out, progress.status);
  out += ",\"bytesSaved\":";
  runner_json::write_u64(out, progress.bytesSaved);
  out.push_back('}');
}

std::string progress_json(const ConversionProgress& progress) {
  std::string out;
  out.reserve(128);
  write_progress_json(progress, out);
  return out;
}

}  // namespace korvane
