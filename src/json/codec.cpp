/*
 * Holds the readers that the codec templates share, so that this code is not instantiated per
 * type. The text readers skip whitespace, look at the next character without consuming it and
 * refuse a wrong kind before eating anything. The value readers apply matching rules to a parsed
 * Value. Callers may use an output only when the returned Status is a success.
 */
#include "json/codec.h"

namespace korvane::json {

namespace {

// Takes an int because parse_whitespace answers a negative number at the end of the text.
bool is_digit(int c) { return c >= '0' && c <= '9'; }

// Exact, case-sensitive comparison. The index found becomes the enumeration's code in Codec<E>, so
// the order of `texts` must match the enumerators.
Status find_text(std::string_view text, std::span<const std::string_view> texts, std::size_t& index) {
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (texts[i] == text) {
      index = i;
      return {};
    }
  }
  return unknown_variant(text, texts);
}

// The unit value that follows an enumeration's name in its one-member object form.
Status read_unit_text(TextReader& r) {
  const int c = r.parse_whitespace();
  if (c < 0) return r.peek_error(ErrorCode::EofWhileParsingValue);
  if (c != 'n') return r.peek_invalid_type("unit");
  r.eat();
  return r.parse_ident("ull");
}

}  // namespace

Status read_number_text(TextReader& r, std::string_view expected, Number& out) {
  const int c = r.parse_whitespace();
  if (c < 0) return r.peek_error(ErrorCode::EofWhileParsingValue);
  // The sign is consumed here and passed on as false: for "-5", parse_integer starts at the 5. A
  // leading "+" or "." is refused as a wrong type.
  if (c == '-') {
    r.eat();
    return r.parse_integer(false, out);
  }
  if (is_digit(c)) return r.parse_integer(true, out);
  return r.peek_invalid_type(expected);
}

Number number_of(const Value& v) {
  Number n;
  switch (v.kind()) {
    case Value::Kind::U64: n.kind = Number::Kind::U64; n.u = v.as_u64(); break;
    case Value::Kind::I64: n.kind = Number::Kind::I64; n.i = v.as_i64(); break;
    // Every kind other than U64 and I64 lands here, which is why the caller must have tested
    // is_number() first.
    default: n.kind = Number::Kind::F64; n.f = v.as_f64(); break;
  }
  return n;
}

Status read_bool_text(TextReader& r, bool& out) {
  const int c = r.parse_whitespace();
  if (c < 0) return r.peek_error(ErrorCode::EofWhileParsingValue);
  if (c == 't') {
    r.eat();
    // The first letter is already eaten, so only the rest is matched; "trap" fails here and leaves
    // `out` unchanged.
    KV_JSON_TRY(r.parse_ident("rue"));
    out = true;
    return {};
  }
  if (c == 'f') {
    r.eat();
    KV_JSON_TRY(r.parse_ident("alse"));
    out = false;
    return {};
  }
  return r.peek_invalid_type("a boolean");
}

Status read_string_text(TextReader& r, std::string& out) {
  const int c = r.parse_whitespace();
  if (c < 0) return r.peek_error(ErrorCode::EofWhileParsingValue);
  if (c != '"') return r.peek_invalid_type("a string");
  r.eat();
  return r.parse_string(out);
}

Status read_identifier_text(TextReader& r, std::span<const std::string_view> texts, std::size_t& index) {
  const int c = r.parse_whitespace();
  if (c < 0) return r.peek_error(ErrorCode::EofWhileParsingValue);
  if (c != '"') return r.peek_invalid_type("variant identifier");
  r.eat();
  std::string text;
  KV_JSON_TRY(r.parse_string(text));
  // find_text knows nothing of the text's position, so its refusal gets one here.
  return r.fix_position(find_text(text, texts, index));
}

Status read_identifier_value(const Value& v, std::span<const std::string_view> texts, std::size_t& index) {
  if (!v.is_string()) return invalid_type(Unexpected::of(v), "variant identifier");
  return find_text(v.as_string(), texts, index);
}

Status read_enum_text(TextReader& r, std::span<const std::string_view> texts, std::size_t& index) {
  const int c = r.parse_whitespace();
  // The quote is left unconsumed, since read_identifier_text looks for it itself.
  if (c == '"') return read_identifier_text(r, texts, index);
  if (c == '{') {
    KV_JSON_TRY(r.enter_nested());
    r.eat();
    KV_JSON_TRY(read_identifier_text(r, texts, index));
    KV_JSON_TRY(r.parse_object_colon());
    KV_JSON_TRY(read_unit_text(r));
    r.leave_nested();
    const int next = r.parse_whitespace();
    if (next == '}') {
      r.eat();
      return {};
    }
    // Reached when the object does not close after its one member: {"a": null, "b": null} stops at
    // the comma with ExpectedSomeValue, and a text that ends there gives EofWhileParsingObject.
    return r.error(next < 0 ? ErrorCode::EofWhileParsingObject : ErrorCode::ExpectedSomeValue);
  }
  return r.peek_error(c < 0 ? ErrorCode::EofWhileParsingValue : ErrorCode::ExpectedSomeValue);
}

Status read_enum_value(const Value& v, std::span<const std::string_view> texts, std::size_t& index) {
  if (v.is_string()) return find_text(v.as_string(), texts, index);
  if (v.is_object()) {
    const Object& object = v.as_object();
    // Refuses empty objects too, so begin() below is valid to dereference.
    if (object.size() != 1) return invalid_value(Unexpected::map(), "map with a single key");
    const auto& [name, unit] = *object.begin();
    KV_JSON_TRY(find_text(name, texts, index));
    // Tested after the name, so an unknown name is reported first even if its value is also wrong.
    if (!unit.is_null()) return invalid_type(Unexpected::of(unit), "unit");
    return {};
  }
  return invalid_type(Unexpected::of(v), "string or map");
}

// After a success the caller owes one leave_nested(), whether or not its elements then read well,
// as the list and pair codecs do.
Status open_seq_text(TextReader& r, std::string_view expected) {
  const int c = r.parse_whitespace();
  if (c < 0) return r.peek_error(ErrorCode::EofWhileParsingValue);
  if (c != '[') return r.peek_invalid_type(expected);
  KV_JSON_TRY(r.enter_nested());
  r.eat();
  return {};
}

}  // namespace korvane::json
