#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "json/error.h"
#include "json/value.h"

namespace korvane::json {

// A number as the text wrote it: an integer that fits 64 bits keeps its sign's kind,
// everything else (fraction, exponent, "-0", integers beyond 64 bits) is floating point.
struct Number {
  enum class Kind : std::uint8_t { U64, I64, F64 };
  Kind kind = Kind::U64;
  std::uint64_t u = 0;
  std::int64_t i = 0;
  double f = 0;

  Unexpected unexpected() const;
  Value to_value() const;
};

// A cursor over a JSON text that the readers drive step by step, so that a record is read
// straight from the text: members in text order, each message placed where reading stopped.
// Offsets are bytes; "error" places a message at the current offset, "peek_error" one byte
// further (at most at the end), matching where each kind of refusal is reported.
class TextReader {
 public:
  // At most this many arrays and objects may be open at once.
  static constexpr int kNestingLimit = 127;

  explicit TextReader(std::string_view text) : text_(text) {}

  std::string_view text() const { return text_; }
  std::size_t offset() const { return index_; }

  // Skips blanks (space, tab, line feed, carriage return); the next byte, or -1 at the end.
  int parse_whitespace();
  // The next byte without moving, or -1 at the end.
  int peek() const { return index_ < text_.size() ? static_cast<unsigned char>(text_[index_]) : -1; }
  void eat() { ++index_; }

  Status error(ErrorCode code) const { return Status::fail(std::string(error_code_text(code)), index_); }
  Status peek_error(ErrorCode code) const {
    return Status::fail(std::string(error_code_text(code)), index_ < text_.size() ? index_ + 1 : text_.size());
  }
  // Places a message that has no position yet at the current offset.
  Status fix_position(Status status) const {
    status.place(index_);
    return status;
  }

  // Opens one nesting level (before the bracket is eaten); refuses the 128th.
  Status enter_nested() {
    if (--remaining_depth_ == 0) return peek_error(ErrorCode::RecursionLimitExceeded);
    return {};
  }
  void leave_nested() { ++remaining_depth_; }

  // The remaining letters of true, false or null.
  Status parse_ident(std::string_view rest);
  // A number whose sign (if any) was eaten; `positive` tells which.
  Status parse_integer(bool positive, Number& out);
  // A string whose opening quote was eaten; the text must be valid UTF-8.
  Status parse_string(std::string& out);
  // Any JSON value, as a parsed value.
  Status parse_value(Value& out);
  // Skips any well-formed value without building it (no nesting limit, no number range).
  Status ignore_value();
  // The refusal for a value of the wrong kind: the value is read (scalars) or looked at
  // (arrays, objects) and described.
  Status peek_invalid_type(std::string_view expected);

  // Object and array walking, one member or element at a time. `first` starts true.
  // next_key leaves `found` false at the closing brace (not eaten); next_element likewise.
  Status next_key(bool& first, std::string& key, bool& found);
  Status parse_object_colon();
  Status next_element(bool& first, bool& found);
  // After the last member / element: the closing bracket. When the walk itself failed
  // (`walk` holds its refusal) the cursor still moves as far as these would, and the walk's
  // refusal is kept.
  Status end_map(Status walk);
  Status end_seq(Status walk);
  // After the top-level value: nothing but blanks may follow.
  Status end();

  // A refusal turned into the reader's message; a message without a place gets the current one.
  Error to_error(const Status& status) const;
  // Line (from 1) and column (bytes from the start of the line) of an offset.
  void position_of(std::size_t offset, std::size_t& line, std::size_t& column) const;

 private:
  int next_byte() { return index_ < text_.size() ? static_cast<unsigned char>(text_[index_++]) : -1; }
  int peek_or_null() const { return index_ < text_.size() ? static_cast<unsigned char>(text_[index_]) : 0; }
  Status finish_float(std::size_t start, bool positive, bool nonzero_digit, Number& out);
  Status parse_decimal(std::size_t start, bool positive, bool nonzero_digit, Number& out);
  Status parse_exponent(std::size_t start, bool positive, bool nonzero_digit, Number& out);
  Status parse_escape(std::string& out);
  Status decode_hex_escape(std::uint16_t& out);
  Status ignore_integer();
  Status ignore_string();
  Status parse_array(Value& out);
  Status parse_object(Value& out);

  std::string_view text_;
  std::size_t index_ = 0;
  int remaining_depth_ = kNestingLimit + 1;
  // Elements and members of the open arrays and objects, shared by all levels so that
  // each finished container is moved out once at its final size.
  std::vector<Value> element_stack_;
  std::vector<Object::Member> member_stack_;
};

}  // namespace korvane::json
