#include "app/window_state_file.h"

#include <fstream>
#include <iterator>
#include <limits>
#include <system_error>

#include "json/parse.h"
#include "json/writer.h"
#include "storage/atomic_write.h"

namespace korvane {
namespace {

constexpr std::uintmax_t kLargestStateFile = 1 << 20;

std::optional<int> int_member(const json::Value& object, std::string_view key) {
  const json::Value* value = object.find(key);
  if (value == nullptr) return std::nullopt;
  if (value->kind() == json::Value::Kind::U64 && value->as_u64() <= static_cast<std::uint64_t>(std::numeric_limits<int>::max())) {
    return static_cast<int>(value->as_u64());
  }
  if (value->kind() == json::Value::Kind::I64 && value->as_i64() >= std::numeric_limits<int>::min()) {
    return static_cast<int>(value->as_i64());
  }
  return std::nullopt;
}

}  // namespace

std::map<std::string, WindowGeometry> read_window_states(const std::filesystem::path& file) {
  std::map<std::string, WindowGeometry> out;
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(file, error);
  if (error || size > kLargestStateFile) return out;
  std::ifstream in(file, std::ios::binary);
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  auto parsed = json::parse(text);
  if (!parsed.ok() || !parsed->is_object()) return out;
  for (const auto& [label, entry] : parsed->as_object()) {
    const auto x = int_member(entry, "x");
    const auto y = int_member(entry, "y");
    const auto width = int_member(entry, "width");
    const auto height = int_member(entry, "height");
    const json::Value* maximized = entry.find("maximized");
    if (!x || !y || !width || !height || *width <= 0 || *height <= 0) continue;
    out[label] = WindowGeometry{*x, *y, *width, *height, maximized != nullptr && maximized->is_bool() && maximized->as_bool()};
  }
  return out;
}

std::optional<std::string> write_window_states(const std::filesystem::path& file,
                                               const std::map<std::string, WindowGeometry>& states) {
  json::Writer w(json::Layout::Pretty);
  w.begin_object();
  for (const auto& [label, geometry] : states) {
    w.key(label);
    w.begin_object();
    w.key("width");
    w.i64(geometry.width);
    w.key("height");
    w.i64(geometry.height);
    w.key("x");
    w.i64(geometry.x);
    w.key("y");
    w.i64(geometry.y);
    w.key("maximized");
    w.boolean(geometry.maximized);
    w.end_object();
  }
  w.end_object();
  const std::string text = w.take();

  if (const int failed = write_file_atomically(file, text); failed != 0) {
    return std::error_code(failed, std::generic_category()).message();
  }
  return std::nullopt;
}

}  // namespace korvane
