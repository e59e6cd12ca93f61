#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace korvane::json {

class Value;

// A refusal of a JSON reader: one message and, for a text, where reading stopped.
struct Error {
  std::string message;
  std::size_t line = 0;    // from 1; 0 when the message has no position (parsed-value readers)
  std::size_t column = 0;  // bytes from the start of the line
  // The message, followed by " at line L column C" when it has a position.
  std::string text() const;
  bool operator==(const Error&) const = default;
};

// A complete value or the one error that refused it.
template <class T>
class [[nodiscard]] ReadResult {
 public:
  ReadResult(T value) : state_(std::in_place_index<0>, std::move(value)) {}  // NOLINT
  ReadResult(Error error) : state_(std::in_place_index<1>, std::move(error)) {}  // NOLINT

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() & { assert(ok()); return std::get<0>(state_); }
  const T& value() const& { assert(ok()); return std::get<0>(state_); }
  T&& value() && { assert(ok()); return std::get<0>(std::move(state_)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  const Error& error() const { assert(!ok()); return std::get<1>(state_); }

 private:
  std::variant<T, Error> state_;
};

inline constexpr std::size_t kNoOffset = std::numeric_limits<std::size_t>::max();

// The outcome of one reading step: nothing on success (one pointer wide), or a message with
// the byte offset of the text where it belongs (kNoOffset until someone places it).
class [[nodiscard]] Status {
 public:
  Status() = default;
  static Status fail(std::string message, std::size_t offset = kNoOffset) {
    Status s;
    s.fault_ = std::make_unique<Fault>(Fault{std::move(message), offset});
    return s;
  }
  bool ok() const { return fault_ == nullptr; }
  bool failed() const { return fault_ != nullptr; }
  bool positioned() const { return fault_ && fault_->offset != kNoOffset; }
  const std::string& message() const { return fault_->message; }
  std::size_t offset() const { return fault_->offset; }
  void place(std::size_t offset) {
    if (fault_ && fault_->offset == kNoOffset) fault_->offset = offset;
  }

 private:
  struct Fault {
    std::string message;
    std::size_t offset;
  };
  std::unique_ptr<Fault> fault_;
};

#define KV_JSON_TRY(expr)                                  \
  do {                                                     \
    ::korvane::json::Status kv_json_status_ = (expr);      \
    if (kv_json_status_.failed()) return kv_json_status_;  \
  } while (0)

// The syntax errors of a JSON text.
enum class ErrorCode : std::uint8_t {
  EofWhileParsingList,
  EofWhileParsingObject,
  EofWhileParsingString,
  EofWhileParsingValue,
  ExpectedColon,
  ExpectedListCommaOrEnd,
  ExpectedObjectCommaOrEnd,
  ExpectedSomeIdent,
  ExpectedSomeValue,
  ExpectedDoubleQuote,
  InvalidEscape,
  InvalidNumber,
  NumberOutOfRange,
  InvalidUnicodeCodePoint,
  ControlCharacterWhileParsingString,
  KeyMustBeAString,
  LoneLeadingSurrogateInHexEscape,
  TrailingComma,
  TrailingCharacters,
  UnexpectedEndOfHexEscape,
  RecursionLimitExceeded,
};

std::string_view error_code_text(ErrorCode code);

// What a reader met where it expected something else, as the messages name it.
struct Unexpected {
  enum class Kind : std::uint8_t { Null, Bool, Unsigned, Signed, Float, Str, Seq, Map };
  Kind kind = Kind::Null;
  bool boolean = false;
  std::uint64_t unsigned_value = 0;
  std::int64_t signed_value = 0;
  double float_value = 0;
  std::string_view str;

  static Unexpected null() { return {}; }
  static Unexpected of_bool(bool b) { Unexpected u; u.kind = Kind::Bool; u.boolean = b; return u; }
  static Unexpected of_unsigned(std::uint64_t n) { Unexpected u; u.kind = Kind::Unsigned; u.unsigned_value = n; return u; }
  static Unexpected of_signed(std::int64_t n) { Unexpected u; u.kind = Kind::Signed; u.signed_value = n; return u; }
  static Unexpected of_float(double f) { Unexpected u; u.kind = Kind::Float; u.float_value = f; return u; }
  static Unexpected of_str(std::string_view s) { Unexpected u; u.kind = Kind::Str; u.str = s; return u; }
  static Unexpected seq() { Unexpected u; u.kind = Kind::Seq; return u; }
  static Unexpected map() { Unexpected u; u.kind = Kind::Map; return u; }
  static Unexpected of(const Value& value);

  // "boolean `true`", "integer `5`", "floating point `80.0`", "string \"a\"", "null",
  // "sequence", "map".
  std::string describe() const;
};

// The record readers' messages.
Status invalid_type(const Unexpected& found, std::string_view expected);
Status invalid_value(const Unexpected& found, std::string_view expected);
Status invalid_length(std::size_t length, std::string_view expected);
Status missing_field(std::string_view key);
Status duplicate_field(std::string_view key);
Status unknown_field(std::string_view key, std::span<const std::string_view> expected);
Status unknown_variant(std::string_view text, std::span<const std::string_view> expected);

// "`a`", "`a` or `b`", "one of `a`, `b`, `c`".
std::string one_of(std::span<const std::string_view> names);

}  // namespace korvane::json
