#pragma once

#include <gtest/gtest.h>

#include <string>

#include "json/read.h"

namespace korvane::test {

// Reads `text` on the text path: the record written compactly, or "error: <message>".
template <class T>
std::string via_text(const std::string& text) {
  const json::ReadResult<T> r = json::from_text<T>(text);
  return r.ok() ? json::to_text(r.value()) : "error: " + r.error().text();
}

// Parses `text` and reads the value on the value path (checking that the owned-value path
// agrees): the record written compactly, or "error: <message>".
template <class T>
std::string via_value(const std::string& text) {
  const json::ReadResult<json::Value> parsed = json::parse(text);
  if (!parsed.ok()) return "parse error: " + parsed.error().text();
  const json::ReadResult<T> r = json::from_value<T>(parsed.value());
  const json::ReadResult<T> owned = json::from_owned_value<T>(json::Value(parsed.value()));
  const std::string out = r.ok() ? json::to_text(r.value()) : "error: " + r.error().text();
  const std::string owned_out = owned.ok() ? json::to_text(owned.value()) : "error: " + owned.error().text();
  EXPECT_EQ(out, owned_out) << text;
  return out;
}

}  // namespace korvane::test
