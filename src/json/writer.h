#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "json/value.h"

namespace korvane::json {

enum class Layout : std::uint8_t {
  Compact,  // no blank and no line break anywhere
  Pretty,   // one member or element per line, two spaces per level, ": " after keys
};

// Writes JSON text token by token into a growing buffer. Keys and values must come in a
// well-formed order (a key before each object member's value); writing cannot fail.
// Strings that are not valid UTF-8 are written with U+FFFD for each invalid sequence, so
// the output is always valid JSON.
class Writer {
 public:
  explicit Writer(Layout layout = Layout::Compact) : layout_(layout) {}

  void begin_object();
  void end_object();
  void begin_array();
  void end_array();
  void key(std::string_view name);

  void null();
  void boolean(bool b);
  void u64(std::uint64_t n);
  void i64(std::int64_t n);
  void f64(double f);  // shortest round-trip layout; null when not finite
  void string(std::string_view s);
  void value(const Value& v);

  const std::string& text() const { return out_; }
  std::string take() { return std::move(out_); }

 private:
  void before_value();
  void newline_indent(std::size_t depth);
  void open_container(char bracket, bool object);
  void close_container(char bracket);

  Layout layout_;
  std::string out_;
  // One entry per open container: whether it already holds a member or element.
  std::vector<bool> has_items_;
  std::vector<bool> is_object_;
};

// Appends a JSON string literal: quotes, backslash escapes for '"', '\\' and control
// characters, everything else unchanged (invalid UTF-8 as U+FFFD).
void append_quoted(std::string& out, std::string_view s);

std::string write_value(const Value& value, Layout layout = Layout::Compact);

}  // namespace korvane::json
