#pragma once

// Records: plain structs whose JSON form is an object of named fields (or an array of the
// fields in declaration order). Each record states its fields once, in a table:
//
//   constexpr json::Field<Macro> kMacroFields[] = {
//       json::field<&Macro::name>("name", json::Missing::Required),
//       json::field<&Macro::outputDir>("outputDir", json::Missing::ObjectOptional), ...};
//   constexpr json::RecordSpec<Macro> kMacroSpec{"Macro", kMacroFields};
//
// and gets every reader path and the writer from it (KV_JSON_DEFINE_RECORD_CODEC).
// A record starts from its default-constructed value, so a missing field with a default
// keeps the record's own default.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "json/codec.h"

namespace korvane::json {

enum class Missing : std::uint8_t {
  Required,        // "missing field" in an object; "invalid length" when an array ends before it
  Default,         // keeps the default, in both forms
  ObjectOptional,  // an optional field: absent when missing from an object, but the array
                   // form must hold it (null for absent)
};

template <class R>
struct Field {
  std::string_view key;
  Missing missing = Missing::Default;
  Status (*read_text)(TextReader&, R&) = nullptr;
  Status (*read_value)(const Value&, R&) = nullptr;
  Status (*read_owned)(Value&, R&) = nullptr;
  void (*write)(Writer&, const R&) = nullptr;
  // When set, the writer leaves the member out while this says the value is absent.
  bool (*omit)(const R&) = nullptr;
  // Moves this field's value from one record into another.
  void (*take)(R& to, R& from) = nullptr;
};

template <class R>
struct RecordSpec {  // at most 64 fields
  std::string_view name;  // the record word of the messages: "struct <name>"
  std::span<const Field<R>> fields;
  bool deny_unknown_fields = false;  // an unknown key refuses the record
  bool object_only = false;          // the array form is refused
};

template <class C, class T>
C member_record(T C::*);
template <class C, class T>
T member_type(T C::*);

// One field of a record, read and written with the codec of the member's type.
template <auto Member>
constexpr Field<decltype(member_record(Member))> field(std::string_view key, Missing missing = Missing::Default) {
  using R = decltype(member_record(Member));
  using T = decltype(member_type(Member));
  Field<R> f;
  f.key = key;
  f.missing = missing;
  f.read_text = [](TextReader& r, R& out) { return Codec<T>::read_text(r, out.*Member); };
  f.read_value = [](const Value& v, R& out) { return Codec<T>::read_value(v, out.*Member); };
  f.read_owned = [](Value& v, R& out) { return Codec<T>::read_owned(v, out.*Member); };
  f.write = [](Writer& w, const R& in) { Codec<T>::write(w, in.*Member); };
  f.take = [](R& to, R& from) { to.*Member = std::move(from.*Member); };
  return f;
}

// An optional field that the writer leaves out entirely when absent.
template <auto Member>
constexpr Field<decltype(member_record(Member))> omitted_when_absent(Field<decltype(member_record(Member))> f) {
  using R = decltype(member_record(Member));
  f.omit = [](const R& in) { return !(in.*Member).has_value(); };
  return f;
}

// --- the generic readers (helpers in record.cpp) ---

std::string record_expected(std::string_view name);  // "struct <name>"
std::string record_length_expected(std::string_view name, std::size_t count);  // "struct <name> with k elements"
Status refuse_unknown_field(std::string_view key, std::span<const std::string_view> keys);

template <class R>
int find_field(const RecordSpec<R>& spec, std::string_view key) {
  for (std::size_t i = 0; i < spec.fields.size(); ++i) {
    if (spec.fields[i].key == key) return static_cast<int>(i);
  }
  return -1;
}

template <class R>
Status unknown_field_of(const RecordSpec<R>& spec, std::string_view key) {
  std::vector<std::string_view> keys;
  for (const Field<R>& f : spec.fields) keys.push_back(f.key);
  return refuse_unknown_field(key, keys);
}

// After the last member: the first required field not met, in declaration order.
template <class R>
Status settle_missing(const RecordSpec<R>& spec, std::uint64_t seen) {
  for (std::size_t i = 0; i < spec.fields.size(); ++i) {
    if ((seen & (std::uint64_t{1} << i)) == 0 && spec.fields[i].missing == Missing::Required) return missing_field(spec.fields[i].key);
  }
  return {};
}

template <class R>
Status read_record_members_text(const RecordSpec<R>& spec, TextReader& r, R& out) {
  std::uint64_t seen = 0;
  bool first = true;
  std::string key;
  for (;;) {
    bool found = false;
    KV_JSON_TRY(r.next_key(first, key, found));
    if (!found) break;
    const int index = find_field(spec, key);
    if (index < 0) {
      if (spec.deny_unknown_fields) return unknown_field_of(spec, key);
      KV_JSON_TRY(r.parse_object_colon());
      KV_JSON_TRY(r.ignore_value());
      continue;
    }
    const auto i = static_cast<std::size_t>(index);
    if ((seen & (std::uint64_t{1} << i)) != 0) return duplicate_field(spec.fields[i].key);
    seen |= std::uint64_t{1} << i;
    KV_JSON_TRY(r.parse_object_colon());
    KV_JSON_TRY(spec.fields[i].read_text(r, out));
  }
  return settle_missing(spec, seen);
}

template <class R>
Status read_record_elements_text(const RecordSpec<R>& spec, TextReader& r, R& out) {
  bool first = true;
  for (std::size_t i = 0; i < spec.fields.size(); ++i) {
    bool found = false;
    KV_JSON_TRY(r.next_element(first, found));
    if (!found) {
      if (spec.fields[i].missing == Missing::Default) continue;
      return invalid_length(i, record_length_expected(spec.name, spec.fields.size()));
    }
    KV_JSON_TRY(spec.fields[i].read_text(r, out));
  }
  return {};
}

template <class R>
Status read_record_text(const RecordSpec<R>& spec, TextReader& r, R& out) {
  out = R{};
  const int c = r.parse_whitespace();
  if (c < 0) return r.peek_error(ErrorCode::EofWhileParsingValue);
  Status status;
  if (c == '{') {
    KV_JSON_TRY(r.enter_nested());
    r.eat();
    status = read_record_members_text(spec, r, out);
    r.leave_nested();
    status = r.end_map(std::move(status));
  } else if (c == '[' && !spec.object_only) {
    KV_JSON_TRY(r.enter_nested());
    r.eat();
    status = read_record_elements_text(spec, r, out);
    r.leave_nested();
    status = r.end_seq(std::move(status));
  } else {
    status = r.peek_invalid_type(record_expected(spec.name));
  }
  return r.fix_position(std::move(status));
}

// The parsed-value paths; V is `const Value` (read in place) or `Value` (given up).
template <class R, class V>
Status read_field_value(const Field<R>& f, V& v, R& out) {
  if constexpr (std::is_const_v<V>) {
    return f.read_value(v, out);
  } else {
    return f.read_owned(v, out);
  }
}

template <class R, class V>
Status read_record_value(const RecordSpec<R>& spec, V& v, R& out) {
  out = R{};
  if (v.is_object()) {
    std::uint64_t seen = 0;
    for (auto& [key, member] : v.as_object()) {
      const int index = find_field(spec, key);
      if (index < 0) {
        if (spec.deny_unknown_fields) return unknown_field_of(spec, key);
        continue;
      }
      const auto i = static_cast<std::size_t>(index);
      seen |= std::uint64_t{1} << i;
      KV_JSON_TRY(read_field_value(spec.fields[i], member, out));
    }
    return settle_missing(spec, seen);
  }
  if (v.is_array() && !spec.object_only) {
    auto& elements = v.as_array();
    for (std::size_t i = 0; i < spec.fields.size(); ++i) {
      if (i < elements.size()) {
        KV_JSON_TRY(read_field_value(spec.fields[i], elements[i], out));
      } else if (spec.fields[i].missing != Missing::Default) {
        return invalid_length(i, record_length_expected(spec.name, spec.fields.size()));
      }
    }
    if (elements.size() > spec.fields.size()) return invalid_length(elements.size(), "fewer elements in array");
    return {};
  }
  return invalid_type(Unexpected::of(v), record_expected(spec.name));
}

template <class R>
void write_record(const RecordSpec<R>& spec, Writer& w, const R& in) {
  w.begin_object();
  for (const Field<R>& f : spec.fields) {
    if (f.omit != nullptr && f.omit(in)) continue;
    w.key(f.key);
    f.write(w, in);
  }
  w.end_object();
}

}  // namespace korvane::json

// Declares the codec of a record or union type (at global scope, in its header).
#define KV_JSON_DECLARE_CODEC(Type)                                               \
  namespace korvane::json {                                                      \
  template <>                                                                    \
  struct Codec<Type> {                                                           \
    static Status read_text(TextReader& r, Type& out);                           \
    static Status read_value(const Value& v, Type& out);                         \
    static Status read_owned(Value& v, Type& out);                               \
    static void write(Writer& w, const Type& in);                                \
  };                                                                             \
  }

// Defines a declared record codec from its RecordSpec (at global scope, in its .cpp).
#define KV_JSON_DEFINE_RECORD_CODEC(Type, spec)                                                                 \
  namespace korvane::json {                                                                                    \
  Status Codec<Type>::read_text(TextReader& r, Type& out) { return read_record_text(spec, r, out); }           \
  Status Codec<Type>::read_value(const Value& v, Type& out) { return read_record_value(spec, v, out); }        \
  Status Codec<Type>::read_owned(Value& v, Type& out) { return read_record_value(spec, v, out); }              \
  void Codec<Type>::write(Writer& w, const Type& in) { write_record(spec, w, in); }                            \
  }
