#pragma once

// Tagged unions: a JSON object whose tag member (`type`, `kind`) names the variant, the
// variant's members beside it; or an array of the tag followed by the members in order.
// The tag may stand anywhere in the object. Members are held back until the tag is known
// and then read like required record fields (in the order met; unknown ones ignored), so
// their refusals carry no position of their own: on the text path they are placed where
// the enclosing record stops reading.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "json/codec.h"

namespace korvane::json {

template <class U>
struct UnionMember {
  std::string_view key;
  std::string_view alias;  // a second accepted name, or empty
  Status (*read)(const Value&, U&) = nullptr;
  void (*write)(Writer&, const U&) = nullptr;
};

template <class U>
struct UnionVariant {
  std::string_view tag_text;   // "fitWithin"
  std::string_view type_name;  // "FitWithin", for the messages
  std::span<const UnionMember<U>> members;
};

template <class U>
struct UnionSpec {
  std::string_view name;  // "ResizeMode"
  std::string_view tag;   // "type"
  std::span<const std::string_view> tag_texts;  // in variant order
  std::span<const UnionVariant<U>> variants;
  std::size_t (*variant_of)(const U&) = nullptr;
  void (*select)(U&, std::size_t) = nullptr;  // makes `U` that variant, members zero/empty
};

// A member held back while looking for the tag.
struct HeldMember {
  std::string_view key;
  const Value* value;
};

// The object or array walk of the text path (tagged_union.cpp): the tag's variant index and
// the other members (or elements) parsed as values, in text order.
Status walk_tagged_object_text(TextReader& r, std::string_view tag, std::span<const std::string_view> tag_texts,
                               std::size_t& variant, std::vector<std::pair<std::string, Value>>& held);
Status walk_tagged_array_text(TextReader& r, std::string_view tag, std::span<const std::string_view> tag_texts,
                              std::size_t& variant, std::vector<Value>& elements);
std::string union_expected(std::string_view name);  // "internally tagged enum <name>"
std::string variant_length_expected(std::string_view union_name, std::string_view type_name, std::size_t count);
std::string sequence_length_expected(std::size_t count);  // "1 element in sequence", "k elements in sequence"

template <class U>
Status read_variant_members(const UnionVariant<U>& variant, std::span<const HeldMember> held, U& out) {
  if (variant.members.empty()) return {};
  std::uint64_t seen = 0;
  for (const HeldMember& h : held) {
    for (std::size_t j = 0; j < variant.members.size(); ++j) {
      const UnionMember<U>& m = variant.members[j];
      if (h.key != m.key && (m.alias.empty() || h.key != m.alias)) continue;
      if ((seen & (std::uint64_t{1} << j)) != 0) return duplicate_field(m.key);
      seen |= std::uint64_t{1} << j;
      KV_JSON_TRY(m.read(*h.value, out));
      break;
    }
  }
  for (std::size_t j = 0; j < variant.members.size(); ++j) {
    if ((seen & (std::uint64_t{1} << j)) == 0) return missing_field(variant.members[j].key);
  }
  return {};
}

template <class U>
Status read_variant_elements(const UnionSpec<U>& spec, const UnionVariant<U>& variant, std::span<const Value> elements,
                             U& out) {
  const std::size_t count = variant.members.size();
  if (count > 0) {
    for (std::size_t j = 0; j < count; ++j) {
      if (j >= elements.size()) {
        return invalid_length(j, variant_length_expected(spec.name, variant.type_name, count));
      }
      KV_JSON_TRY(variant.members[j].read(elements[j], out));
    }
  }
  if (elements.size() > count) return invalid_length(elements.size(), sequence_length_expected(count));
  return {};
}

template <class U>
Status read_union_text(const UnionSpec<U>& spec, TextReader& r, U& out) {
  const int c = r.parse_whitespace();
  if (c < 0) return r.peek_error(ErrorCode::EofWhileParsingValue);
  std::size_t variant = 0;
  std::vector<std::pair<std::string, Value>> held;
  std::vector<Value> elements;
  Status status;
  if (c == '{') {
    KV_JSON_TRY(r.enter_nested());
    r.eat();
    status = walk_tagged_object_text(r, spec.tag, spec.tag_texts, variant, held);
    r.leave_nested();
    status = r.end_map(std::move(status));
  } else if (c == '[') {
    KV_JSON_TRY(r.enter_nested());
    r.eat();
    status = walk_tagged_array_text(r, spec.tag, spec.tag_texts, variant, elements);
    r.leave_nested();
    status = r.end_seq(std::move(status));
  } else {
    status = r.peek_invalid_type(union_expected(spec.name));
  }
  if (status.failed()) return r.fix_position(std::move(status));
  spec.select(out, variant);
  if (c == '[') return read_variant_elements(spec, spec.variants[variant], elements, out);
  std::vector<HeldMember> views;
  views.reserve(held.size());
  for (const auto& [key, value] : held) views.push_back({key, &value});
  return read_variant_members(spec.variants[variant], views, out);
}

template <class U>
Status read_union_value(const UnionSpec<U>& spec, const Value& v, U& out) {
  if (v.is_object()) {
    bool tagged = false;
    std::size_t variant = 0;
    std::vector<HeldMember> held;
    held.reserve(v.as_object().size());
    for (const auto& [key, member] : v.as_object()) {
      if (key == spec.tag) {
        KV_JSON_TRY(read_identifier_value(member, spec.tag_texts, variant));
        tagged = true;
      } else {
        held.push_back({key, &member});
      }
    }
    if (!tagged) return missing_field(spec.tag);
    spec.select(out, variant);
    return read_variant_members(spec.variants[variant], held, out);
  }
  if (v.is_array()) {
    const Array& a = v.as_array();
    if (a.empty()) return missing_field(spec.tag);
    std::size_t variant = 0;
    KV_JSON_TRY(read_identifier_value(a[0], spec.tag_texts, variant));
    spec.select(out, variant);
    return read_variant_elements(spec, spec.variants[variant], std::span<const Value>(a).subspan(1), out);
  }
  return invalid_type(Unexpected::of(v), union_expected(spec.name));
}

template <class U>
void write_union(const UnionSpec<U>& spec, Writer& w, const U& in) {
  const UnionVariant<U>& variant = spec.variants[spec.variant_of(in)];
  w.begin_object();
  w.key(spec.tag);
  w.string(variant.tag_text);
  for (const UnionMember<U>& m : variant.members) {
    w.key(m.key);
    m.write(w, in);
  }
  w.end_object();
}

}  // namespace korvane::json

// Defines a declared union codec from its UnionSpec (at global scope, in its .cpp).
#define KV_JSON_DEFINE_UNION_CODEC(Type, spec)                                                          \
  namespace korvane::json {                                                                            \
  Status Codec<Type>::read_text(TextReader& r, Type& out) { return read_union_text(spec, r, out); }    \
  Status Codec<Type>::read_value(const Value& v, Type& out) { return read_union_value(spec, v, out); } \
  Status Codec<Type>::read_owned(Value& v, Type& out) { return read_union_value(spec, v, out); }      \
  void Codec<Type>::write(Writer& w, const Type& in) { write_union(spec, w, in); }                     \
  }
