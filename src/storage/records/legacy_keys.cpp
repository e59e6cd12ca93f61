#include "storage/records/legacy_keys.h"

#include <string_view>

namespace korvane {

namespace {

struct KeyPair {
  std::string_view snake;
  std::string_view camel;
};
constexpr KeyPair kLegacyKeys[] = {{"max_width", "maxWidth"}, {"max_height", "maxHeight"}};

std::string_view renamed(std::string_view key, bool to_camel) {
  for (const KeyPair& k : kLegacyKeys) {
    if (to_camel && key == k.snake) return k.camel;
    if (!to_camel && key == k.camel) return k.snake;
  }
  return key;
}

}  // namespace

json::Value rewrite_legacy_keys(const json::Value& value, bool to_camel) {
  if (value.is_array()) {
    json::Array out;
    out.reserve(value.as_array().size());
    for (const json::Value& element : value.as_array()) out.push_back(rewrite_legacy_keys(element, to_camel));
    return json::Value(std::move(out));
  }
  if (value.is_object()) {
    // Members are visited in key order and a later one replaces an earlier one with the
    // same new key: the snake_case key sorts after its camelCase twin in both directions.
    json::Object out;
    for (const auto& [key, member] : value.as_object()) {
      out.insert_or_assign(std::string(renamed(key, to_camel)), rewrite_legacy_keys(member, to_camel));
    }
    return json::Value(std::move(out));
  }
  return value;
}

}  // namespace korvane
