/*
 * Reads JSON from the bytes in text_, moving one shared cursor, index_, through them. Values are
 * built by parse_value, skipped by ignore_value, or pulled one at a time by a caller through
 * next_key, parse_object_colon and next_element. Those walks stop before the closing bracket, so
 * the matching end_map or end_seq has to follow to consume it. The string, escape and negative
 * number parsers expect the introducing quote, backslash or minus sign to be eaten already.
 * Failures travel back as a Status, which to_error turns into a line and column.
 */
#include "json/text_reader.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iterator>
#include <limits>

#include "json/byte_scan.h"
#include "text/utf8.h"

namespace korvane::json {

namespace {

bool is_digit(int c) { return c >= '0' && c <= '9'; }

int hex_value(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Bytes that end a plain run inside a string: the quote, the backslash, control characters.
constexpr bool kStringStop[256] = {
    true, true, true, true, true, true, true, true, true, true, true, true, true, true, true, true,
    true, true, true, true, true, true, true, true, true, true, true, true, true, true, true, true,
    false, false, true, false, false, false, false, false, false, false, false, false, false, false, false, false,
    false, false, false, false, false, false, false, false, false, false, false, false, false, false, false, false,
    false, false, false, false, false, false, false, false, false, false, false, false, false, false, false, false,
    false, false, false, false, false, false, false, false, false, false, false, false, true, false, false, false,
};

// Whether a number that does not fit a double is too large (rather than too small): the
// decimal exponent of its leading non-zero digit is positive.
bool magnitude_overflows(std::string_view lexeme) {
  std::size_t i = 0;
  if (i < lexeme.size() && lexeme[i] == '-') ++i;
  long long lead = 0;
  bool found = false;
  std::size_t int_digits = 0;
  while (i < lexeme.size() && is_digit(lexeme[i])) {
    if (found || lexeme[i] != '0') {
      found = true;
      ++int_digits;
    }
    ++i;
  }
  if (found) {
    // The lead is the number of integer digits after any leading zeros, so "0123.4" would give 3.
    // The cap keeps the later sum far from overflow.
    lead = static_cast<long long>(std::min<std::size_t>(int_digits, 1u << 30));
  }
  if (i < lexeme.size() && lexeme[i] == '.') {
    ++i;
    long long zeros = 0;
    while (i < lexeme.size() && is_digit(lexeme[i])) {
      if (!found) {
        if (lexeme[i] == '0') {
          if (zeros < (1LL << 30)) ++zeros;
        } else {
          found = true;
          // Zeros right after the point count downwards: "0.5" gives 0 and "0.005" gives -2.
          lead = -zeros;
        }
      }
      ++i;
    }
  }
  long long exponent = 0;
  if (i < lexeme.size() && (lexeme[i] == 'e' || lexeme[i] == 'E')) {
    ++i;
    bool negative = false;
    if (i < lexeme.size() && (lexeme[i] == '+' || lexeme[i] == '-')) negative = lexeme[i++] == '-';
    while (i < lexeme.size() && is_digit(lexeme[i])) {
      // Digits stop being added once the exponent has passed 2^40, which settles the sign of the
      // sum for ordinary lexemes and cannot overflow 64 bits.
      if (exponent < (1LL << 40)) exponent = exponent * 10 + (lexeme[i] - '0');
      ++i;
    }
    if (negative) exponent = -exponent;
  }
  // "0.001e400" gives -2 + 400 = 398, too large; "1e-400" gives 1 - 400 = -399, too small.
  return lead + exponent > 0;
}

}  // namespace

// The parser fills in only the field that kind names, so kind has to be consulted before u, i or f
// is read.
Unexpected Number::unexpected() const {
  switch (kind) {
    case Kind::U64: return Unexpected::of_unsigned(u);
    case Kind::I64: return Unexpected::of_signed(i);
    case Kind::F64: return Unexpected::of_float(f);
  }
  return Unexpected::null();
}

Value Number::to_value() const {
  switch (kind) {
    case Kind::U64: return Value(u);
    case Kind::I64: return Value(i);
    case Kind::F64: return Value(f);
  }
  return Value();
}

// Skips blanks and returns the next byte without consuming it, or -1 at the end of the text. A
// caller that accepts the byte still has to eat it.
int TextReader::parse_whitespace() {
  const std::size_t n = text_.size();
  // Indentation comes in runs of blanks.
  while (index_ + 8 <= n && scan::load8(text_.data() + index_) == scan::kOnes * ' ') index_ += 8;
  while (index_ < n) {
    const char c = text_[index_];
    if (c == ' ' || c == '\n' || c == '\t' || c == '\r') {
      ++index_;
    } else {
      // The cast keeps bytes from 0x80 up positive, so none of them can be mistaken for the -1
      // that marks the end.
      return static_cast<unsigned char>(c);
    }
  }
  return -1;
}

// Matches the rest of a literal whose first letter the caller has eaten. What follows the literal
// is not looked at: after "nullx" the x is left for the caller to deal with.
Status TextReader::parse_ident(std::string_view rest) {
  for (const char expected : rest) {
    const int c = next_byte();
    if (c < 0) return error(ErrorCode::EofWhileParsingValue);
    if (c != static_cast<unsigned char>(expected)) return error(ErrorCode::ExpectedSomeIdent);
  }
  return {};
}

Status TextReader::parse_integer(bool positive, Number& out) {
  // The lexeme handed to finish_float has to include the minus sign, which the caller has already
  // eaten, hence the step back by one.
  const std::size_t start = positive ? index_ : index_ - 1;
  const int c = next_byte();
  if (c < 0) return error(ErrorCode::EofWhileParsingValue);
  std::uint64_t significand = 0;
  if (c == '0') {
    // Only one leading zero.
    if (is_digit(peek_or_null())) return peek_error(ErrorCode::InvalidNumber);
  } else if (c >= '1' && c <= '9') {
    significand = static_cast<std::uint64_t>(c - '0');
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    while (is_digit(peek_or_null())) {
      const auto digit = static_cast<std::uint64_t>(peek_or_null() - '0');
      // Tests for overflow before multiplying. The largest value is 18446744073709551615, so with
      // 1844674407370955161 read so far a digit up to 5 still fits, and 6 sends the number down
      // the floating point path.
      if (significand >= kMax / 10 && (significand > kMax / 10 || digit > kMax % 10)) {
        // Beyond 64 bits: the number is read as floating point.
        while (is_digit(peek_or_null())) eat();
        // The significand is known to be non-zero on this path, so the helpers are passed true.
        // They convert again from the lexeme, and the digits gathered so far are dropped.
        const int next = peek_or_null();
        if (next == '.') return parse_decimal(start, positive, true, out);
        if (next == 'e' || next == 'E') return parse_exponent(start, positive, true, out);
        return finish_float(start, positive, true, out);
      }
      eat();
      significand = significand * 10 + digit;
    }
  } else {
    return error(ErrorCode::InvalidNumber);
  }
  const int next = peek_or_null();
  if (next == '.') return parse_decimal(start, positive, significand != 0, out);
  if (next == 'e' || next == 'E') return parse_exponent(start, positive, significand != 0, out);
  if (positive) {
    out.kind = Number::Kind::U64;
    out.u = significand;
    return {};
  }
  // Negates with unsigned wraparound, and the sign of the result tells whether it fitted. 5
  // becomes -5 and 9223372036854775808 becomes the lowest int64, but 9223372036854775809 wraps to
  // a positive number and is therefore read as a double.
  const auto negated = static_cast<std::int64_t>(std::uint64_t{0} - significand);
  if (negated >= 0) {
    // "-0" and negative integers beyond 64 bits are floating point.
    out.kind = Number::Kind::F64;
    out.f = -static_cast<double>(significand);
  } else {
    out.kind = Number::Kind::I64;
    out.i = negated;
  }
  return {};
}

// Checks the fraction digits without computing a value. nonzero_digit records whether the
// significand has had a digit other than 0, which later separates a true zero such as 0.00 from a
// number too small for a double.
Status TextReader::parse_decimal(std::size_t start, bool positive, bool nonzero_digit, Number& out) {
  eat();  // '.'
  bool any_digit = false;
  while (is_digit(peek_or_null())) {
    if (peek_or_null() != '0') nonzero_digit = true;
    eat();
    any_digit = true;
  }
  if (!any_digit) {
    // At least one digit must follow the point. "1." at the end of the text is reported as cut
    // short, while "1.x" is an invalid number.
    return peek() >= 0 ? peek_error(ErrorCode::InvalidNumber) : peek_error(ErrorCode::EofWhileParsingValue);
  }
  const int next = peek_or_null();
  if (next == 'e' || next == 'E') return parse_exponent(start, positive, nonzero_digit, out);
  return finish_float(start, positive, nonzero_digit, out);
}

// Checks the exponent's digits and size only; finish_float takes the actual value from the whole
// lexeme. One digit is required after the optional sign, so "1e" and "1e+" are refused.
Status TextReader::parse_exponent(std::size_t start, bool positive, bool nonzero_digit, Number& out) {
  eat();  // 'e'
  bool positive_exponent = true;
  if (peek_or_null() == '+') {
    eat();
  } else if (peek_or_null() == '-') {
    eat();
    positive_exponent = false;
  }
  const int c = next_byte();
  if (c < 0) return error(ErrorCode::EofWhileParsingValue);
  if (!is_digit(c)) return error(ErrorCode::InvalidNumber);
  std::int32_t exponent = c - '0';
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  while (is_digit(peek_or_null())) {
    const int digit = peek_or_null() - '0';
    eat();
    // The same check before multiplying as in parse_integer, here against 2147483647: after
    // 214748364 a digit up to 7 is accepted and 8 is not.
    if (exponent >= kMax / 10 && (exponent > kMax / 10 || digit > kMax % 10)) {
      // An exponent beyond 32 bits: infinite (refused) or zero.
      if (nonzero_digit && positive_exponent) return error(ErrorCode::NumberOutOfRange);
      while (is_digit(peek_or_null())) eat();
      // Reached by "0e9999999999" and "1e-9999999999" alike. The remaining digits have been
      // consumed, so the reader stands behind the whole number, and the sign survives in -0.0.
      out.kind = Number::Kind::F64;
      out.f = positive ? 0.0 : -0.0;
      return {};
    }
    exponent = exponent * 10 + digit;
  }
  return finish_float(start, positive, nonzero_digit, out);
}

// Converts the checked text from start up to the cursor. The callers have already enforced JSON's
// grammar, which is stricter than what from_chars accepts, so the conversion must not be reached
// without them.
Status TextReader::finish_float(std::size_t start, bool positive, bool nonzero_digit, Number& out) {
  const std::string_view lexeme = text_.substr(start, index_ - start);
  double value = 0;
  out.kind = Number::Kind::F64;
  // An all-zero significand is zero whatever its exponent, so "0e999" gives 0 and never gets to
  // the range check.
  if (!nonzero_digit) {
    out.f = positive ? 0.0 : -0.0;
    return {};
  }
  const auto res = std::from_chars(lexeme.data(), lexeme.data() + lexeme.size(), value);
  // from_chars reports the same error for too large and too small and leaves value untouched, so
  // the lexeme itself has to decide: "1e400" is refused, while "1e-400" becomes a zero with its
  // sign kept.
  if (res.ec == std::errc::result_out_of_range || (res.ec == std::errc() && std::isinf(value))) {
    if (magnitude_overflows(lexeme)) return error(ErrorCode::NumberOutOfRange);
    value = positive ? 0.0 : -0.0;
  } else if (res.ec != std::errc()) {
    return error(ErrorCode::InvalidNumber);
  }
  out.f = value;
  return {};
}

// Reads up to and including the closing quote, replacing what out held. Plain bytes are not copied
// singly: start marks the beginning of the current run, which is appended whole when a quote or
// backslash ends it. For a\nb the appends are "a", the decoded line break, then "b".
Status TextReader::parse_string(std::string& out) {
  out.clear();
  const char* data = text_.data();
  const std::size_t n = text_.size();
  std::size_t start = index_;
  bool non_ascii = false;
  for (;;) {
    while (index_ + 8 <= n) {
      const std::uint64_t w = scan::load8(data + index_);
      // The word test only says that a stop is somewhere in these eight bytes. The byte loop below
      // finds where, and also covers a tail shorter than eight bytes.
      if (scan::has_string_stop(w)) break;
      if (scan::has_non_ascii(w)) non_ascii = true;
      index_ += 8;
    }
    while (index_ < n) {
      const auto c = static_cast<unsigned char>(data[index_]);
      if (c < 0x80) {
        if (kStringStop[c]) break;
      } else {
        non_ascii = true;
      }
      ++index_;
    }
    if (index_ == n) return error(ErrorCode::EofWhileParsingString);
    const auto c = static_cast<unsigned char>(data[index_]);
    if (c == '"') {
      out.append(data + start, index_ - start);
      ++index_;
      // Validation runs once over the finished string, and only if a raw byte from 0x80 up was
      // seen. Escapes need no such check, because parse_escape refuses unpaired surrogates before
      // appending.
      if (non_ascii && !text::is_valid_utf8(out)) return error(ErrorCode::InvalidUnicodeCodePoint);
      return {};
    }
    if (c == '\\') {
      out.append(data + start, index_ - start);
      ++index_;
      KV_JSON_TRY(parse_escape(out));
      // The next run begins behind the escape; otherwise its raw characters would be appended as
      // well.
      start = index_;
      continue;
    }
    ++index_;
    return error(ErrorCode::ControlCharacterWhileParsingString);
  }
}

Status TextReader::decode_hex_escape(std::uint16_t& out) {
  if (index_ + 4 > text_.size()) {
    // Moving to the end places the failure where the text runs out rather than at the start of the
    // short escape.
    index_ = text_.size();
    return error(ErrorCode::EofWhileParsingString);
  }
  std::uint16_t value = 0;
  for (int k = 0; k < 4; ++k) {
    const int h = hex_value(static_cast<unsigned char>(text_[index_]));
    ++index_;
    if (h < 0) return error(ErrorCode::InvalidEscape);
    value = static_cast<std::uint16_t>(value * 16 + h);
  }
  out = value;
  return {};
}

Status TextReader::parse_escape(std::string& out) {
  const int c = next_byte();
  if (c < 0) return error(ErrorCode::EofWhileParsingString);
  switch (c) {
    case '"': out += '"'; return {};
    case '\\': out += '\\'; return {};
    case '/': out += '/'; return {};
    case 'b': out += '\b'; return {};
    case 'f': out += '\f'; return {};
    case 'n': out += '\n'; return {};
    case 'r': out += '\r'; return {};
    case 't': out += '\t'; return {};
    case 'u': break;
    default: return error(ErrorCode::InvalidEscape);
  }
  std::uint16_t first = 0;
  KV_JSON_TRY(decode_hex_escape(first));
  // A trailing surrogate cannot come first; it is accepted only as the second half below.
  if (first >= 0xDC00 && first <= 0xDFFF) return error(ErrorCode::LoneLeadingSurrogateInHexEscape);
  if (first < 0xD800 || first > 0xDBFF) {
    text::append_utf8(out, first);
    return {};
  }
  // A leading surrogate must be followed by an escaped trailing one.
  if (peek() < 0) return error(ErrorCode::EofWhileParsingString);
  if (peek() != '\\') {
    // The unexpected byte is consumed before the error is made, so the reported position lies
    // behind it.
    eat();
    return error(ErrorCode::UnexpectedEndOfHexEscape);
  }
  eat();
  if (peek() < 0) return error(ErrorCode::EofWhileParsingString);
  if (peek() != 'u') {
    eat();
    return error(ErrorCode::UnexpectedEndOfHexEscape);
  }
  eat();
  std::uint16_t second = 0;
  KV_JSON_TRY(decode_hex_escape(second));
  if (second < 0xDC00 || second > 0xDFFF) return error(ErrorCode::LoneLeadingSurrogateInHexEscape);
  // Each half carries ten bits. For D83D and DE00 these are 0x3D and 0x200, which combine to
  // 0xF600, and adding 0x10000 gives U+1F600.
  const char32_t cp = ((static_cast<char32_t>(first - 0xD800) << 10) | (second - 0xDC00)) + 0x10000;
  text::append_utf8(out, cp);
  return {};
}

// Picks the parser from the first byte that is not blank, and assigns out only after that parser
// succeeds. Arrays and objects come back here for their contents, so recursion depth follows the
// nesting of the text and is counted by enter_nested.
Status TextReader::parse_value(Value& out) {
  const int c = parse_whitespace();
  if (c < 0) return peek_error(ErrorCode::EofWhileParsingValue);
  switch (c) {
    case 'n':
      eat();
      KV_JSON_TRY(parse_ident("ull"));
      out = Value();
      return {};
    case 't':
      eat();
      KV_JSON_TRY(parse_ident("rue"));
      out = Value(true);
      return {};
    case 'f':
      eat();
      KV_JSON_TRY(parse_ident("alse"));
      out = Value(false);
      return {};
    case '-': {
      eat();
      Number n;
      KV_JSON_TRY(parse_integer(false, n));
      out = n.to_value();
      return {};
    }
    case '"': {
      eat();
      std::string s;
      KV_JSON_TRY(parse_string(s));
      out = Value(std::move(s));
      return {};
    }
    case '[': {
      KV_JSON_TRY(enter_nested());
      eat();
      // The status is kept instead of being returned through KV_JSON_TRY, so that leave_nested
      // also runs after a failed walk and the depth count stays balanced.
      Status walk = parse_array(out);
      leave_nested();
      return end_seq(std::move(walk));
    }
    case '{': {
      KV_JSON_TRY(enter_nested());
      eat();
      Status walk = parse_object(out);
      leave_nested();
      return end_map(std::move(walk));
    }
    default:
      if (is_digit(c)) {
        Number n;
        KV_JSON_TRY(parse_integer(true, n));
        out = n.to_value();
        return {};
      }
      return peek_error(ErrorCode::ExpectedSomeValue);
  }
}

// Gathers elements on element_stack_, which all open arrays share, and moves its own part out at
// the end. base marks where that part begins. In [1,[2,3]] the inner array starts at base 1, takes
// 2 and 3 off again, and the outer one then pushes the finished inner array above its 1.
Status TextReader::parse_array(Value& out) {
  const std::size_t base = element_stack_.size();
  bool first = true;
  Status status;
  for (;;) {
    bool found = false;
    status = next_element(first, found);
    if (status.failed() || !found) break;
    // Parsed aside: nested containers grow the shared stack while this value is read.
    Value element;
    status = parse_value(element);
    if (status.failed()) break;
    element_stack_.push_back(std::move(element));
  }
  if (status.ok()) {
    Array array(std::make_move_iterator(element_stack_.begin() + static_cast<std::ptrdiff_t>(base)),
                std::make_move_iterator(element_stack_.end()));
    out = Value(std::move(array));
  }
  // Runs on failure too: the enclosing array must find the stack exactly as high as it left it. On
  // success this drops the moved-from elements.
  element_stack_.resize(base);
  return status;
}

// Works like parse_array, with key and value pairs on member_stack_. The closing brace is left for
// end_map.
Status TextReader::parse_object(Value& out) {
  const std::size_t base = member_stack_.size();
  bool first = true;
  std::string key;
  Status status;
  for (;;) {
    bool found = false;
    status = next_key(first, key, found);
    if (status.failed() || !found) break;
    status = parse_object_colon();
    if (status.failed()) break;
    Value value;
    status = parse_value(value);
    if (status.failed()) break;
    // Pushed only once the value is complete, since objects nested in that value use the same
    // stack. next_key clears the moved-from key before filling it again.
    member_stack_.emplace_back(std::move(key), std::move(value));
  }
  if (status.ok()) {
    std::vector<Object::Member> members(std::make_move_iterator(member_stack_.begin() + static_cast<std::ptrdiff_t>(base)),
                                        std::make_move_iterator(member_stack_.end()));
    // Members are handed over in text order, with repeated keys still among them.
    out = Value(Object::from_members(std::move(members)));
  }
  member_stack_.resize(base);
  return status;
}

// Checks the number's grammar without computing it, starting at the first digit with any minus
// sign already eaten. As no value is formed there is no range check, so "1e999" is skipped here
// although parse_value refuses it.
Status TextReader::ignore_integer() {
  const int c = next_byte();
  if (c == '0') {
    if (is_digit(peek_or_null())) return peek_error(ErrorCode::InvalidNumber);
  } else if (c >= '1' && c <= '9') {
    while (is_digit(peek_or_null())) eat();
  } else {
    return error(ErrorCode::InvalidNumber);
  }
  if (peek_or_null() == '.') {
    eat();
    bool any_digit = false;
    while (is_digit(peek_or_null())) {
      eat();
      any_digit = true;
    }
    if (!any_digit) return peek_error(ErrorCode::InvalidNumber);
  }
  if (peek_or_null() == 'e' || peek_or_null() == 'E') {
    eat();
    if (peek_or_null() == '+' || peek_or_null() == '-') eat();
    if (!is_digit(next_byte())) return error(ErrorCode::InvalidNumber);
    while (is_digit(peek_or_null())) eat();
  }
  return {};
}

Status TextReader::ignore_string() {
  const std::size_t n = text_.size();
  for (;;) {
    while (index_ + 8 <= n && !scan::has_string_stop(scan::load8(text_.data() + index_))) index_ += 8;
    while (index_ < n) {
      const auto c = static_cast<unsigned char>(text_[index_]);
      if (c < 0x80 && kStringStop[c]) break;
      ++index_;
    }
    if (index_ == n) return error(ErrorCode::EofWhileParsingString);
    const char c = text_[index_];
    if (c == '"') {
      ++index_;
      return {};
    }
    if (c != '\\') return error(ErrorCode::ControlCharacterWhileParsingString);
    ++index_;
    const int e = next_byte();
    if (e < 0) return error(ErrorCode::EofWhileParsingString);
    switch (e) {
      case '"': case '\\': case '/': case 'b': case 'f': case 'n': case 'r': case 't':
        break;
      case 'u': {
        std::uint16_t ignored = 0;
        KV_JSON_TRY(decode_hex_escape(ignored));
        break;
      }
      default:
        return error(ErrorCode::InvalidEscape);
    }
  }
}

// Skips one complete value. enclosing is the innermost bracket open around the value about to be
// read, or 0 at the top level; frame is the bracket being worked on after that value; open holds
// the brackets further out. In [1,{"a":2}] the '[' moves to open when '{' is met and returns to
// frame when '}' closes.
Status TextReader::ignore_value() {
  // Iterative, with the open brackets kept on a byte stack, so any depth is skipped safely.
  std::string open;
  int enclosing = 0;
  for (;;) {
    const int c = parse_whitespace();
    if (c < 0) return peek_error(ErrorCode::EofWhileParsingValue);
    int frame = 0;
    switch (c) {
      case 'n': eat(); KV_JSON_TRY(parse_ident("ull")); break;
      case 't': eat(); KV_JSON_TRY(parse_ident("rue")); break;
      case 'f': eat(); KV_JSON_TRY(parse_ident("alse")); break;
      case '-': eat(); KV_JSON_TRY(ignore_integer()); break;
      case '"': eat(); KV_JSON_TRY(ignore_string()); break;
      case '[':
      case '{':
        if (enclosing != 0) open.push_back(static_cast<char>(enclosing));
        enclosing = 0;
        eat();
        frame = c;
        break;
      default:
        if (!is_digit(c)) return peek_error(ErrorCode::ExpectedSomeValue);
        KV_JSON_TRY(ignore_integer());
    }
    // False only directly behind an opening bracket, where a close is allowed but a comma is not.
    // After a value or a closed container either may follow.
    bool accept_comma = false;
    if (frame == 0) {
      // A scalar has just ended, so the container around it becomes the frame again. With no
      // container left, that scalar was the whole value.
      if (enclosing != 0) {
        frame = enclosing;
        enclosing = 0;
      } else if (!open.empty()) {
        frame = static_cast<unsigned char>(open.back());
        open.pop_back();
      } else {
        return {};
      }
      accept_comma = true;
    }
    for (;;) {
      const int next = parse_whitespace();
      if (next == ',' && accept_comma) {
        eat();
        break;
      }
      const bool closes = (next == ']' && frame == '[') || (next == '}' && frame == '{');
      if (!closes) {
        if (next < 0) {
          return peek_error(frame == '[' ? ErrorCode::EofWhileParsingList : ErrorCode::EofWhileParsingObject);
        }
        if (accept_comma) {
          return peek_error(frame == '[' ? ErrorCode::ExpectedListCommaOrEnd : ErrorCode::ExpectedObjectCommaOrEnd);
        }
        break;
      }
      eat();
      // The bracket just closed was the outermost one. Otherwise its parent becomes the frame, and
      // the loop goes on because several brackets may close in a row, as in "]]}".
      if (open.empty()) return {};
      frame = static_cast<unsigned char>(open.back());
      open.pop_back();
      accept_comma = true;
    }
    // In an object the next value is preceded by its key and colon. They are skipped here, so the
    // top of the loop always starts at a value.
    if (frame == '{') {
      int next = parse_whitespace();
      if (next == '"') {
        eat();
      } else {
        return peek_error(next < 0 ? ErrorCode::EofWhileParsingObject : ErrorCode::KeyMustBeAString);
      }
      KV_JSON_TRY(ignore_string());
      next = parse_whitespace();
      if (next == ':') {
        eat();
      } else {
        return peek_error(next < 0 ? ErrorCode::EofWhileParsingObject : ErrorCode::ExpectedColon);
      }
    }
    if (enclosing != 0) open.push_back(static_cast<char>(enclosing));
    enclosing = frame;
  }
}

// Builds the refusal for a value of the wrong type, naming what was found. Blanks must have been
// skipped already. Scalars are read in full, so a malformed one such as "nul" reports its own
// syntax error instead; for '[' and '{' the bracket alone is enough and nothing is consumed.
Status TextReader::peek_invalid_type(std::string_view expected) {
  Unexpected found;
  std::string text;
  const int c = peek();
  switch (c) {
    case 'n':
      eat();
      KV_JSON_TRY(parse_ident("ull"));
      found = Unexpected::null();
      break;
    case 't':
      eat();
      KV_JSON_TRY(parse_ident("rue"));
      found = Unexpected::of_bool(true);
      break;
    case 'f':
      eat();
      KV_JSON_TRY(parse_ident("alse"));
      found = Unexpected::of_bool(false);
      break;
    case '-': {
      eat();
      Number n;
      KV_JSON_TRY(parse_integer(false, n));
      found = n.unexpected();
      break;
    }
    case '"':
      eat();
      KV_JSON_TRY(parse_string(text));
      found = Unexpected::of_str(text);
      break;
    case '[': found = Unexpected::seq(); break;
    case '{': found = Unexpected::map(); break;
    default: {
      if (!is_digit(c)) return peek_error(ErrorCode::ExpectedSomeValue);
      Number n;
      KV_JSON_TRY(parse_integer(true, n));
      found = n.unexpected();
    }
  }
  return fix_position(invalid_type(found, expected));
}

// Advances to the next key of an object. The caller sets first to true before the first call and
// passes the same variable each time. found stays false, without an error, at the closing brace,
// which is not consumed.
Status TextReader::next_key(bool& first, std::string& key, bool& found) {
  found = false;
  int c = parse_whitespace();
  if (c == '}') return {};
  // A comma separates only once a member has been read. In "{,", it falls to the next branch and
  // is refused as a key that is not a string.
  if (c == ',' && !first) {
    eat();
    c = parse_whitespace();
  } else if (c >= 0) {
    if (!first) return peek_error(ErrorCode::ExpectedObjectCommaOrEnd);
    first = false;
  } else {
    return peek_error(ErrorCode::EofWhileParsingObject);
  }
  if (c == '"') {
    eat();
    KV_JSON_TRY(parse_string(key));
    found = true;
    return {};
  }
  // Only reachable behind a comma, because a brace in the first position has returned above:
  // {"a":1,} ends here.
  if (c == '}') return peek_error(ErrorCode::TrailingComma);
  if (c >= 0) return peek_error(ErrorCode::KeyMustBeAString);
  return peek_error(ErrorCode::EofWhileParsingValue);
}

Status TextReader::parse_object_colon() {
  const int c = parse_whitespace();
  if (c == ':') {
    eat();
    return {};
  }
  return peek_error(c < 0 ? ErrorCode::EofWhileParsingObject : ErrorCode::ExpectedColon);
}

// The array counterpart of next_key. When found is true the cursor stands on the first byte of the
// element, which the caller must then read. That byte is not judged here, so the comma in "[,1]"
// is left for the value parser to refuse.
Status TextReader::next_element(bool& first, bool& found) {
  found = false;
  int c = parse_whitespace();
  if (c == ']') return {};
  if (c == ',' && !first) {
    eat();
    c = parse_whitespace();
  } else if (c >= 0) {
    if (!first) return peek_error(ErrorCode::ExpectedListCommaOrEnd);
    first = false;
  } else {
    return peek_error(ErrorCode::EofWhileParsingList);
  }
  if (c == ']') return peek_error(ErrorCode::TrailingComma);
  if (c < 0) return peek_error(ErrorCode::EofWhileParsingValue);
  found = true;
  return {};
}

// Closes an object after its walk, whether that succeeded or not. A failure that already has a
// position is returned untouched. One without a position still lets the brace be consumed, so a
// position taken from the cursor afterwards lies behind the object.
Status TextReader::end_map(Status walk) {
  if (walk.positioned()) return walk;
  const int c = parse_whitespace();
  if (c == '}') {
    eat();
    return walk;
  }
  // The walk's own failure wins over any complaint about the missing brace.
  if (walk.failed()) return walk;
  if (c == ',') return peek_error(ErrorCode::TrailingComma);
  return peek_error(c < 0 ? ErrorCode::EofWhileParsingObject : ErrorCode::TrailingCharacters);
}

// Does for arrays what end_map does for objects. A caller may stop before the last element, so a
// comma can still be waiting here.
Status TextReader::end_seq(Status walk) {
  if (walk.positioned()) return walk;
  const int c = parse_whitespace();
  if (c == ']') {
    eat();
    return walk;
  }
  if (c == ',') {
    eat();
    // Looks past the comma to tell "[1,]", a trailing comma, from "[1,2]" read by a caller that
    // wanted one element, which is reported as trailing characters.
    const int next = parse_whitespace();
    if (walk.failed()) return walk;
    return peek_error(next == ']' ? ErrorCode::TrailingComma : ErrorCode::TrailingCharacters);
  }
  if (walk.failed()) return walk;
  return peek_error(c < 0 ? ErrorCode::EofWhileParsingList : ErrorCode::TrailingCharacters);
}

// To be called after the top-level value: blanks may follow it, anything else is refused.
Status TextReader::end() {
  if (parse_whitespace() >= 0) return peek_error(ErrorCode::TrailingCharacters);
  return {};
}

void TextReader::position_of(std::size_t offset, std::size_t& line, std::size_t& column) const {
  offset = std::min(offset, text_.size());
  const std::string_view before = text_.substr(0, offset);
  const std::size_t last_break = before.rfind('\n');
  const std::size_t start_of_line = last_break == std::string_view::npos ? 0 : last_break + 1;
  line = 1 + static_cast<std::size_t>(std::count(text_.begin(), text_.begin() + start_of_line, '\n'));
  column = offset - start_of_line;
}

// A status without a position is placed at the cursor, so the conversion has to happen before
// anything more is read.
Error TextReader::to_error(const Status& status) const {
  Error error;
  error.message = status.message();
  position_of(status.positioned() ? status.offset() : index_, error.line, error.column);
  return error;
}

}  // namespace korvane::json
