#pragma once

// How each kind of field value is read on the three reader paths and written:
//   read_text(TextReader&, T&)   straight from a JSON text, messages placed in the text;
//   read_value(const Value&, T&) from a parsed value, read in place;
//   read_owned(Value&, T&)       from a parsed value given up to the reader (strings move);
//   write(Writer&, const T&).
// Records and tagged unions get their codecs from record.h and tagged_union.h.

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "json/error.h"
#include "json/text_reader.h"
#include "json/value.h"
#include "json/writer.h"

namespace korvane::json {

template <class T>
struct Codec;

// The value texts of an enumeration, in code order (code 0 first). Specialise per enum:
//   template <> struct EnumTraits<OutputFormat> { static constexpr std::array<std::string_view, 4> texts{...}; };
template <class E>
struct EnumTraits;

// --- helpers shared by the codecs (codec.cpp) ---

// A number on the text path; anything else is refused as an invalid type of `expected`.
Status read_number_text(TextReader& r, std::string_view expected, Number& out);
Number number_of(const Value& v);  // v must be a number
Status read_bool_text(TextReader& r, bool& out);
Status read_string_text(TextReader& r, std::string& out);
// An enumeration value: its text as a string, or a one-member object {"text": null}.
Status read_enum_text(TextReader& r, std::span<const std::string_view> texts, std::size_t& index);
Status read_enum_value(const Value& v, std::span<const std::string_view> texts, std::size_t& index);
// A variant name given as a string (enumerations, union tags).
Status read_identifier_text(TextReader& r, std::span<const std::string_view> texts, std::size_t& index);
Status read_identifier_value(const Value& v, std::span<const std::string_view> texts, std::size_t& index);
// Opens a sequence on the text path: '[' (nesting counted) or an invalid-type refusal.
Status open_seq_text(TextReader& r, std::string_view expected);

template <class I>
constexpr std::string_view integer_word() {
  if constexpr (std::is_same_v<I, std::uint8_t>) return "u8";
  else if constexpr (std::is_same_v<I, std::uint16_t>) return "u16";
  else if constexpr (std::is_same_v<I, std::uint32_t>) return "u32";
  else if constexpr (std::is_same_v<I, std::uint64_t>) return "u64";
  else if constexpr (std::is_same_v<I, std::int8_t>) return "i8";
  else if constexpr (std::is_same_v<I, std::int16_t>) return "i16";
  else if constexpr (std::is_same_v<I, std::int32_t>) return "i32";
  else return "i64";
}

template <class I>
Status integer_from_number(const Number& n, I& out) {
  constexpr std::string_view word = integer_word<I>();
  switch (n.kind) {
    case Number::Kind::U64:
      if (n.u <= static_cast<std::uint64_t>(std::numeric_limits<I>::max())) {
        out = static_cast<I>(n.u);
        return {};
      }
      return invalid_value(Unexpected::of_unsigned(n.u), word);
    case Number::Kind::I64:
      if constexpr (std::is_signed_v<I>) {
        if (n.i >= static_cast<std::int64_t>(std::numeric_limits<I>::min())) {
          out = static_cast<I>(n.i);
          return {};
        }
      }
      return invalid_value(Unexpected::of_signed(n.i), word);
    case Number::Kind::F64:
      break;
  }
  return invalid_type(Unexpected::of_float(n.f), word);
}

// Integers: a JSON integer within the type's range; floats and other kinds are refused.
template <class I>
  requires(std::is_integral_v<I> && !std::is_same_v<I, bool>)
struct Codec<I> {
  static Status read_text(TextReader& r, I& out) {
    Number n;
    KV_JSON_TRY(read_number_text(r, integer_word<I>(), n));
    return r.fix_position(integer_from_number(n, out));
  }
  static Status read_value(const Value& v, I& out) {
    if (!v.is_number()) return invalid_type(Unexpected::of(v), integer_word<I>());
    return integer_from_number(number_of(v), out);
  }
  static Status read_owned(Value& v, I& out) { return read_value(v, out); }
  static void write(Writer& w, I v) {
    if constexpr (std::is_signed_v<I>) {
      w.i64(v);
    } else {
      w.u64(v);
    }
  }
};

template <>
struct Codec<bool> {
  static Status read_text(TextReader& r, bool& out) { return read_bool_text(r, out); }
  static Status read_value(const Value& v, bool& out) {
    if (!v.is_bool()) return invalid_type(Unexpected::of(v), "a boolean");
    out = v.as_bool();
    return {};
  }
  static Status read_owned(Value& v, bool& out) { return read_value(v, out); }
  static void write(Writer& w, bool v) { w.boolean(v); }
};

template <>
struct Codec<std::string> {
  static Status read_text(TextReader& r, std::string& out) { return read_string_text(r, out); }
  static Status read_value(const Value& v, std::string& out) {
    if (!v.is_string()) return invalid_type(Unexpected::of(v), "a string");
    out = v.as_string();
    return {};
  }
  static Status read_owned(Value& v, std::string& out) {
    if (!v.is_string()) return invalid_type(Unexpected::of(v), "a string");
    out = std::move(v.as_string());
    return {};
  }
  static void write(Writer& w, const std::string& v) { w.string(v); }
};

// Any JSON value, kept as it is.
template <>
struct Codec<Value> {
  static Status read_text(TextReader& r, Value& out) { return r.parse_value(out); }
  static Status read_value(const Value& v, Value& out) {
    out = v;
    return {};
  }
  static Status read_owned(Value& v, Value& out) {
    out = std::move(v);
    return {};
  }
  static void write(Writer& w, const Value& v) { w.value(v); }
};

// Optional values: null is absent; anything else is read as the inner type. Absent is
// written as null.
template <class T>
struct Codec<std::optional<T>> {
  static Status read_text(TextReader& r, std::optional<T>& out) {
    if (r.parse_whitespace() == 'n') {
      r.eat();
      KV_JSON_TRY(r.parse_ident("ull"));
      out.reset();
      return {};
    }
    T inner{};
    KV_JSON_TRY(Codec<T>::read_text(r, inner));
    out = std::move(inner);
    return {};
  }
  template <class V>
  static Status read_any(V& v, std::optional<T>& out) {
    if (v.is_null()) {
      out.reset();
      return {};
    }
    T inner{};
    if constexpr (std::is_const_v<V>) {
      KV_JSON_TRY(Codec<T>::read_value(v, inner));
    } else {
      KV_JSON_TRY(Codec<T>::read_owned(v, inner));
    }
    out = std::move(inner);
    return {};
  }
  static Status read_value(const Value& v, std::optional<T>& out) { return read_any(v, out); }
  static Status read_owned(Value& v, std::optional<T>& out) { return read_any(v, out); }
  static void write(Writer& w, const std::optional<T>& v) {
    if (v) {
      Codec<T>::write(w, *v);
    } else {
      w.null();
    }
  }
};

// Lists: a JSON array, elements in order; the first refused element refuses the list.
template <class T>
struct Codec<std::vector<T>> {
  static Status read_text(TextReader& r, std::vector<T>& out) {
    KV_JSON_TRY(open_seq_text(r, "a sequence"));
    Status walk = [&]() -> Status {
      out.clear();
      bool first = true;
      for (;;) {
        bool found = false;
        KV_JSON_TRY(r.next_element(first, found));
        if (!found) return {};
        T element{};
        KV_JSON_TRY(Codec<T>::read_text(r, element));
        out.push_back(std::move(element));
      }
    }();
    r.leave_nested();
    return r.fix_position(r.end_seq(std::move(walk)));
  }
  template <class V>
  static Status read_any(V& v, std::vector<T>& out) {
    if (!v.is_array()) return invalid_type(Unexpected::of(v), "a sequence");
    out.clear();
    out.reserve(v.as_array().size());
    for (auto& element : v.as_array()) {
      T item{};
      if constexpr (std::is_const_v<V>) {
        KV_JSON_TRY(Codec<T>::read_value(element, item));
      } else {
        KV_JSON_TRY(Codec<T>::read_owned(element, item));
      }
      out.push_back(std::move(item));
    }
    return {};
  }
  static Status read_value(const Value& v, std::vector<T>& out) { return read_any(v, out); }
  static Status read_owned(Value& v, std::vector<T>& out) { return read_any(v, out); }
  static void write(Writer& w, const std::vector<T>& v) {
    w.begin_array();
    for (const T& element : v) Codec<T>::write(w, element);
    w.end_array();
  }
};

// Enumerations: written as their value text.
template <class E>
  requires std::is_enum_v<E>
struct Codec<E> {
  static constexpr std::span<const std::string_view> texts() { return EnumTraits<E>::texts; }
  static Status read_text(TextReader& r, E& out) {
    std::size_t index = 0;
    KV_JSON_TRY(read_enum_text(r, texts(), index));
    out = static_cast<E>(index);
    return {};
  }
  static Status read_value(const Value& v, E& out) {
    std::size_t index = 0;
    KV_JSON_TRY(read_enum_value(v, texts(), index));
    out = static_cast<E>(index);
    return {};
  }
  static Status read_owned(Value& v, E& out) { return read_value(v, out); }
  static void write(Writer& w, E v) {
    const auto index = static_cast<std::size_t>(v);
    w.string(index < texts().size() ? texts()[index] : texts()[0]);
  }
};

// The value text of an enumeration code.
template <class E>
std::string_view enum_text(E v) {
  const auto index = static_cast<std::size_t>(v);
  const auto texts = Codec<E>::texts();
  return index < texts.size() ? texts[index] : texts[0];
}

// A pair of values written as a two-element array ("a tuple of size 2").
template <class T>
struct PairCodec {
  static constexpr std::string_view kExpected = "a tuple of size 2";
  static Status read_text(TextReader& r, T& first, T& second) {
    KV_JSON_TRY(open_seq_text(r, kExpected));
    Status walk = [&]() -> Status {
      bool first_element = true;
      T* slots[2] = {&first, &second};
      for (std::size_t i = 0; i < 2; ++i) {
        bool found = false;
        KV_JSON_TRY(r.next_element(first_element, found));
        if (!found) return invalid_length(i, kExpected);
        KV_JSON_TRY(Codec<T>::read_text(r, *slots[i]));
      }
      return {};
    }();
    r.leave_nested();
    return r.fix_position(r.end_seq(std::move(walk)));
  }
  static Status read_value(const Value& v, T& first, T& second) {
    if (!v.is_array()) return invalid_type(Unexpected::of(v), kExpected);
    const Array& a = v.as_array();
    T* slots[2] = {&first, &second};
    for (std::size_t i = 0; i < 2; ++i) {
      if (i >= a.size()) return invalid_length(i, kExpected);
      KV_JSON_TRY(Codec<T>::read_value(a[i], *slots[i]));
    }
    if (a.size() > 2) return invalid_length(a.size(), "fewer elements in array");
    return {};
  }
  static void write(Writer& w, const T& first, const T& second) {
    w.begin_array();
    Codec<T>::write(w, first);
    Codec<T>::write(w, second);
    w.end_array();
  }
};

}  // namespace korvane::json
