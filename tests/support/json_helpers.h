#pragma once

// Reading the JSON that commands and tools answer, in tests (header-only: suites that use it
// link the JSON module through the code they test).

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "json/parse.h"
#include "json/value.h"

namespace korvane::test {

// The text parsed (a test failure, and null, when it is not JSON).
inline json::Value parse_json(const std::string& text) {
  json::ReadResult<json::Value> value = json::parse(text);
  EXPECT_TRUE(value.ok()) << text;
  return value.ok() ? std::move(value).value() : json::Value();
}

// A member of an object (a test failure, and null, when it is missing).
inline const json::Value& member(const json::Value& object, const char* key) {
  static const json::Value missing;
  const json::Value* value = object.find(key);
  EXPECT_NE(value, nullptr) << key;
  return value != nullptr ? *value : missing;
}

// The texts under `key` of each object in a list.
inline std::vector<std::string> texts_of(const json::Value& list, const char* key) {
  std::vector<std::string> texts;
  if (!list.is_array()) return texts;
  for (const json::Value& item : list.as_array()) texts.push_back(member(item, key).as_string());
  return texts;
}

}  // namespace korvane::test
