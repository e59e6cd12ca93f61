/*
 * Builds the wording that the record reader templates put into their messages, kept apart from the
 * templates because none of it depends on the record type.
 */
#include "json/record.h"

namespace korvane::json {

std::string record_expected(std::string_view name) {
  std::string out = "struct ";
  out += name;
  return out;
}

std::string record_length_expected(std::string_view name, std::size_t count) {
  return record_expected(name) + " with " + std::to_string(count) + (count == 1 ? " element" : " elements");
}

Status refuse_unknown_field(std::string_view key, std::span<const std::string_view> keys) {
  return unknown_field(key, keys);
}

}  // namespace korvane::json
