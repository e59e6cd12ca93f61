/*
 * Turns what went wrong in a JSON read into message text. Syntax errors map from ErrorCode to
 * fixed strings, while mismatches go through Unexpected, which captures the offending value and
 * describes it inside a longer sentence. The builders that return a Status leave its offset at
 * kNoOffset, so Status::place can still set the position later. Error::text appends line and
 * column last, when there are any.
 */
#include "json/error.h"

#include "json/number_format.h"
#include "json/value.h"
#include "text/debug_quote.h"

namespace korvane::json {

std::string Error::text() const {
  if (line == 0) return message;
  return message + " at line " + std::to_string(line) + " column " + std::to_string(column);
}

std::string_view error_code_text(ErrorCode code) {
  switch (code) {
    case ErrorCode::EofWhileParsingList: return "EOF while parsing a list";
    case ErrorCode::EofWhileParsingObject: return "EOF while parsing an object";
    case ErrorCode::EofWhileParsingString: return "EOF while parsing a string";
    case ErrorCode::EofWhileParsingValue: return "EOF while parsing a value";
    case ErrorCode::ExpectedColon: return "expected `:`";
    case ErrorCode::ExpectedListCommaOrEnd: return "expected `,` or `]`";
    case ErrorCode::ExpectedObjectCommaOrEnd: return "expected `,` or `}`";
    case ErrorCode::ExpectedSomeIdent: return "expected ident";
    case ErrorCode::ExpectedSomeValue: return "expected value";
    case ErrorCode::ExpectedDoubleQuote: return "expected `\"`";
    case ErrorCode::InvalidEscape: return "invalid escape";
    case ErrorCode::InvalidNumber: return "invalid number";
    case ErrorCode::NumberOutOfRange: return "number out of range";
    case ErrorCode::InvalidUnicodeCodePoint: return "invalid unicode code point";
    case ErrorCode::ControlCharacterWhileParsingString:
      return "control character (\\u0000-\\u001F) found while parsing a string";
    case ErrorCode::KeyMustBeAString: return "key must be a string";
    case ErrorCode::LoneLeadingSurrogateInHexEscape: return "lone leading surrogate in hex escape";
    case ErrorCode::TrailingComma: return "trailing comma";
    case ErrorCode::TrailingCharacters: return "trailing characters";
    case ErrorCode::UnexpectedEndOfHexEscape: return "unexpected end of hex escape";
    case ErrorCode::RecursionLimitExceeded: return "recursion limit exceeded";
  }
  // Reached only by a number cast to ErrorCode that matches no enumerator, since the switch covers
  // them all.
  return "invalid JSON";
}

// Scalars are copied out, but a string is kept as a view, so the result must be described before
// that string changes or goes away. Arrays and objects keep only their kind.
Unexpected Unexpected::of(const Value& value) {
  switch (value.kind()) {
    case Value::Kind::Null: return null();
    case Value::Kind::Bool: return of_bool(value.as_bool());
    case Value::Kind::U64: return of_unsigned(value.as_u64());
    case Value::Kind::I64: return of_signed(value.as_i64());
    case Value::Kind::F64: return of_float(value.as_f64());
    case Value::Kind::String: return of_str(value.as_string());
    case Value::Kind::Array: return seq();
    case Value::Kind::Object: return map();
  }
  return null();
}

std::string Unexpected::describe() const {
  switch (kind) {
    case Kind::Null: return "null";
    case Kind::Bool: return boolean ? "boolean `true`" : "boolean `false`";
    case Kind::Unsigned: return "integer `" + std::to_string(unsigned_value) + "`";
    case Kind::Signed: return "integer `" + std::to_string(signed_value) + "`";
    case Kind::Float: {
      std::string out = "floating point `";
      // NaN is the one value unequal to itself. The non-finite cases must come before append_f64,
      // which writes "null" for them and would hide what was met.
      if (float_value != float_value) {
        out += "NaN";
      } else if (float_value == std::numeric_limits<double>::infinity()) {
        out += "inf";
      } else if (float_value == -std::numeric_limits<double>::infinity()) {
        out += "-inf";
      } else {
        append_f64(out, float_value);
      }
      return out + "`";
    }
    case Kind::Str: return "string " + text::debug_quoted(str, text::InvalidUtf8::Replaced);
    case Kind::Seq: return "sequence";
    case Kind::Map: return "map";
  }
  return "null";
}

Status invalid_type(const Unexpected& found, std::string_view expected) {
  std::string m = "invalid type: " + found.describe() + ", expected ";
  m += expected;
  return Status::fail(std::move(m));
}

Status invalid_value(const Unexpected& found, std::string_view expected) {
  std::string m = "invalid value: " + found.describe() + ", expected ";
  m += expected;
  return Status::fail(std::move(m));
}

// The record readers pass the index of the first field the array ended before: two elements for a
// record X of three required fields give "invalid length 2, expected struct X with 3 elements".
Status invalid_length(std::size_t length, std::string_view expected) {
  std::string m = "invalid length " + std::to_string(length) + ", expected ";
  m += expected;
  return Status::fail(std::move(m));
}

Status missing_field(std::string_view key) {
  std::string m = "missing field `";
  m += key;
  m += '`';
  return Status::fail(std::move(m));
}

Status duplicate_field(std::string_view key) {
  std::string m = "duplicate field `";
  m += key;
  m += '`';
  return Status::fail(std::move(m));
}

std::string one_of(std::span<const std::string_view> names) {
  std::string out;
  const auto quoted = [&](std::string_view name) {
    out += '`';
    out += name;
    out += '`';
  };
  // An empty list would fall into the last branch and yield a bare "one of ", so unknown_field and
  // unknown_variant test for it before calling.
  if (names.size() == 1) {
    quoted(names[0]);
  } else if (names.size() == 2) {
    quoted(names[0]);
    out += " or ";
    quoted(names[1]);
  } else {
    out += "one of ";
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (i > 0) out += ", ";
      quoted(names[i]);
    }
  }
  return out;
}

Status unknown_field(std::string_view key, std::span<const std::string_view> expected) {
  std::string m = "unknown field `";
  m += key;
  // The leading backtick in both branches closes the quote opened before the key: key x with
  // fields a and b gives "unknown field `x`, expected `a` or `b`".
  m += expected.empty() ? "`, there are no fields" : "`, expected " + one_of(expected);
  return Status::fail(std::move(m));
}

Status unknown_variant(std::string_view text, std::span<const std::string_view> expected) {
  std::string m = "unknown variant `";
  m += text;
  m += expected.empty() ? "`, there are no variants" : "`, expected " + one_of(expected);
  return Status::fail(std::move(m));
}

}  // namespace korvane::json
