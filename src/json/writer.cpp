/*
 * Turns values into JSON text, with separators worked out from two parallel stacks that hold one
 * entry per open container. Values and opening brackets first pass through before_value, which
 * writes the comma and line break an array element needs; inside an object key has already done
 * that. Strings and keys both go through append_quoted. Every begin call needs its matching end,
 * and nothing separates a second top-level value from the first.
 */
#include "json/writer.h"

#include <charconv>

#include "json/byte_scan.h"
#include "json/number_format.h"
#include "text/utf8.h"

namespace korvane::json {

namespace {

// Escape for each ASCII byte: 0 none, 'u' as \u00XX, else the letter after the backslash.
constexpr char kEscape[128] = {
    'u', 'u', 'u', 'u', 'u', 'u', 'u', 'u', 'b', 't', 'n', 'u', 'f', 'r', 'u', 'u',
    'u', 'u', 'u', 'u', 'u', 'u', 'u', 'u', 'u', 'u', 'u', 'u', 'u', 'u', 'u', 'u',
    0,   0,   '"', 0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,
    0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,
    0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,
    0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   '\\', 0,  0,   0,
};

}  // namespace

// Bytes that need no change are not copied one by one: start marks the beginning of a pending run,
// which is appended in one go when an escape, an invalid sequence or the end of the text is
// reached.
void append_quoted(std::string& out, std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  std::size_t start = 0;
  std::size_t i = 0;
  while (i < s.size()) {
    // The length test keeps the eight-byte load inside the text. A block that passes both scans
    // joins the pending run; otherwise one character is handled below and the block test is tried
    // again from there.
    if (i + 8 <= s.size()) {
      const std::uint64_t w = scan::load8(s.data() + i);
      if (!scan::has_string_stop(w) && !scan::has_non_ascii(w)) {
        i += 8;
        continue;
      }
    }
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      const char esc = kEscape[c];
      if (esc == 0) {
        ++i;
        continue;
      }
      out.append(s.data() + start, i - start);
      out += '\\';
      if (esc == 'u') {
        out += "u00";
        out += kHex[c >> 4];
        out += kHex[c & 0xF];
      } else {
        out += esc;
      }
      start = ++i;
      continue;
    }
    const text::Utf8Step step = text::next_utf8(s, i);
    if (step.valid) {
      i += step.length;
      continue;
    }
    // The valid run goes out first, then the three UTF-8 bytes of U+FFFD; start moves past the bad
    // bytes so that they are never copied.
    out.append(s.data() + start, i - start);
    out += "\xEF\xBF\xBD";
    i += step.length;
    start = i;
  }
  out.append(s.data() + start, s.size() - start);
  out += '"';
}

void Writer::newline_indent(std::size_t depth) {
  out_ += '\n';
  out_.append(depth * 2, ' ');
}

void Writer::before_value() {
  // The empty test must come first, since back() needs an entry.
  if (has_items_.empty() || is_object_.back()) return;  // top level, or after a key
  if (layout_ == Layout::Pretty) {
    if (has_items_.back()) out_ += ',';
    newline_indent(has_items_.size());
  } else if (has_items_.back()) {
    out_ += ',';
  }
  has_items_.back() = true;
}

void Writer::begin_object() { open_container('{', true); }
void Writer::end_object() { close_container('}'); }
void Writer::begin_array() { open_container('[', false); }
void Writer::end_array() { close_container(']'); }

// The separator belongs to the parent, so before_value must run before the new container is
// pushed.
void Writer::open_container(char bracket, bool object) {
  before_value();
  out_ += bracket;
  has_items_.push_back(false);
  is_object_.push_back(object);
}

// Popping before the line break puts the bracket at the parent's indentation. An empty container
// gets no break and stays [] or {} in the pretty layout too. Needs an open container.
void Writer::close_container(char bracket) {
  const bool had_items = has_items_.back();
  has_items_.pop_back();
  is_object_.pop_back();
  if (layout_ == Layout::Pretty && had_items) newline_indent(has_items_.size());
  out_ += bracket;
}

// Needs an open object. Marking the object as filled here is what makes the next key write a
// comma, as before_value leaves objects alone.
void Writer::key(std::string_view name) {
  if (layout_ == Layout::Pretty) {
    if (has_items_.back()) out_ += ',';
    newline_indent(has_items_.size());
  } else if (has_items_.back()) {
    out_ += ',';
  }
  has_items_.back() = true;
  append_quoted(out_, name);
  out_ += layout_ == Layout::Pretty ? ": " : ":";
}

void Writer::null() {
  before_value();
  out_ += "null";
}

void Writer::boolean(bool b) {
  before_value();
  out_ += b ? "true" : "false";
}

void Writer::u64(std::uint64_t n) {
  before_value();
  // The longest results, 18446744073709551615 and -9223372036854775808, take 20 characters, so the
  // conversion cannot run out of room here or in i64.
  char buf[24];
  const auto res = std::to_chars(buf, buf + sizeof buf, n);
  out_.append(buf, res.ptr);
}

void Writer::i64(std::int64_t n) {
  before_value();
  char buf[24];
  const auto res = std::to_chars(buf, buf + sizeof buf, n);
  out_.append(buf, res.ptr);
}

void Writer::f64(double f) {
  before_value();
  append_f64(out_, f);
}

void Writer::string(std::string_view s) {
  before_value();
  append_quoted(out_, s);
}

// Recurses once per nesting level. Object members come out in key byte order, the order in which
// Object stores them.
void Writer::value(const Value& v) {
  switch (v.kind()) {
    case Value::Kind::Null: null(); return;
    case Value::Kind::Bool: boolean(v.as_bool()); return;
    case Value::Kind::U64: u64(v.as_u64()); return;
    case Value::Kind::I64: i64(v.as_i64()); return;
    case Value::Kind::F64: f64(v.as_f64()); return;
    case Value::Kind::String: string(v.as_string()); return;
    case Value::Kind::Array:
      begin_array();
      for (const Value& element : v.as_array()) value(element);
      end_array();
      return;
    case Value::Kind::Object:
      begin_object();
      for (const auto& [name, member] : v.as_object()) {
        key(name);
        value(member);
      }
      end_object();
      return;
  }
}

std::string write_value(const Value& value, Layout layout) {
  Writer w(layout);
  w.value(value);
  return w.take();
}

}  // namespace korvane::json
