/*
 * Converts window geometries to and from a JSON object keyed by window label. One field table
 * drives both directions, so a field added there is read and written alike. Reading drops a bad
 * entry and keeps the others, and writing goes through write_file_atomically.
 */
#include "app/window_state_file.h"

#include <fstream>
#include <iterator>
#include <system_error>

#include "json/read.h"
#include "json/record.h"
#include "storage/atomic_write.h"

KV_JSON_DECLARE_CODEC(korvane::WindowGeometry)

namespace korvane {
namespace {

// 1,048,576 bytes; a file of exactly this size is still read.
constexpr std::uintmax_t kLargestStateFile = 1 << 20;

using json::Missing;
using G = WindowGeometry;
constexpr json::Field<G> kGeometryFields[] = {
    json::field<&G::width>("width", Missing::Required),
    json::field<&G::height>("height", Missing::Required),
    json::field<&G::x>("x", Missing::Required),
    json::field<&G::y>("y", Missing::Required),
    json::field<&G::maximized>("maximized"),
};
constexpr json::RecordSpec<G> kGeometrySpec{"WindowGeometry", kGeometryFields};

}  // namespace
}  // namespace korvane

// Stands after kGeometrySpec because the definition names that table; the declaration above comes
// before the functions that use the codec.
KV_JSON_DEFINE_RECORD_CODEC(korvane::WindowGeometry, korvane::kGeometrySpec)

namespace korvane {

std::map<std::string, WindowGeometry> read_window_states(const std::filesystem::path& file) {
  std::map<std::string, WindowGeometry> out;
  std::error_code error;
  // file_size gives the largest uintmax_t on failure, so a failed query is also caught by the size
  // test.
  if (!std::filesystem::is_regular_file(file, error) || std::filesystem::file_size(file, error) > kLargestStateFile ||
      error) {
    return out;
  }
  std::ifstream in(file, std::ios::binary);
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  auto parsed = json::parse(text);
  if (!parsed.ok() || !parsed->is_object()) return out;
  for (const auto& [label, entry] : parsed->as_object()) {
    auto geometry = json::from_value<WindowGeometry>(entry);
    if (geometry.ok() && geometry->width > 0 && geometry->height > 0) out[label] = geometry.value();
  }
  return out;
}

std::optional<std::string> write_window_states(const std::filesystem::path& file,
                                               const std::map<std::string, WindowGeometry>& states) {
  json::Writer w(json::Layout::Pretty);
  w.begin_object();
  for (const auto& [label, geometry] : states) {
    w.key(label);
    json::write(w, geometry);
  }
  w.end_object();
  // The result is an errno-style code, 0 on success, which the generic category turns into text.
  if (const int failed = write_file_atomically(file, w.text()); failed != 0) {
    return std::error_code(failed, std::generic_category()).message();
  }
  return std::nullopt;
}

}  // namespace korvane
