/*
 * Walks the text of an internally tagged union, taking the variant index from the tag and parsing
 * the rest into Values that are decoded after the variant is known. Both walks begin behind the
 * opening bracket and leave the closing one for the caller's end_map or end_seq. The string
 * builders supply the wording for type and length refusals.
 */
#include "json/tagged_union.h"

namespace korvane::json {

Status walk_tagged_object_text(TextReader& r, std::string_view tag, std::span<const std::string_view> tag_texts,
                               std::size_t& variant, std::vector<std::pair<std::string, Value>>& held) {
  bool tagged = false;
  bool first = true;
  std::string key;
  for (;;) {
    bool found = false;
    KV_JSON_TRY(r.next_key(first, key, found));
    if (!found) break;
    if (key == tag) {
      // A second tag is refused as soon as its key is read, whichever variant it names.
      if (tagged) return duplicate_field(tag);
      KV_JSON_TRY(r.parse_object_colon());
      KV_JSON_TRY(read_identifier_text(r, tag_texts, variant));
      tagged = true;
      continue;
    }
    KV_JSON_TRY(r.parse_object_colon());
    Value value;
    KV_JSON_TRY(r.parse_value(value));
    // Repeated keys are kept here; read_variant_members refuses them if the chosen variant knows
    // the key. next_key refills the moved-from key.
    held.emplace_back(std::move(key), std::move(value));
  }
  if (!tagged) return missing_field(tag);
  return {};
}

Status walk_tagged_array_text(TextReader& r, std::string_view tag, std::span<const std::string_view> tag_texts,
                              std::size_t& variant, std::vector<Value>& elements) {
  bool first = true;
  bool found = false;
  KV_JSON_TRY(r.next_element(first, found));
  if (!found) return missing_field(tag);
  KV_JSON_TRY(read_identifier_text(r, tag_texts, variant));
  for (;;) {
    KV_JSON_TRY(r.next_element(first, found));
    if (!found) return {};
    elements.emplace_back();
    KV_JSON_TRY(r.parse_value(elements.back()));
  }
}

std::string union_expected(std::string_view name) {
  std::string out = "internally tagged enum ";
  out += name;
  return out;
}

std::string variant_length_expected(std::string_view union_name, std::string_view type_name, std::size_t count) {
  std::string out = "struct variant ";
  out += union_name;
  out += "::";
  out += type_name;
  out += " with " + std::to_string(count) + (count == 1 ? " element" : " elements");
  return out;
}

std::string sequence_length_expected(std::size_t count) {
  return std::to_string(count) + (count == 1 ? " element in sequence" : " elements in sequence");
}

}  // namespace korvane::json
