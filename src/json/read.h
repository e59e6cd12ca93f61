#pragma once

// The public entry points for any type with a json::Codec (records, unions, lists, ...):
//   json::from_text<T>(text)          the text path: read straight from JSON text; messages
//                                     end with " at line L column C"
//   json::from_value<T>(value)        the value path: read a parsed value in place
//   json::from_owned_value<T>(value)  the owned-value path: the value is given up
//   json::to_text(record, layout)     compact or pretty text
//   json::to_value(record)            the written form as a parsed value (keys sorted)

#include <string>
#include <string_view>
#include <utility>

#include "json/codec.h"
#include "json/error.h"
#include "json/parse.h"
#include "json/text_reader.h"
#include "json/value.h"
#include "json/writer.h"

namespace korvane::json {

inline Error error_of(const Status& status) { return Error{status.message(), 0, 0}; }

template <class T>
ReadResult<T> from_text(std::string_view text) {
  TextReader reader(text);
  T out{};
  Status status = Codec<T>::read_text(reader, out);
  if (status.ok()) status = reader.end();
  if (status.failed()) return reader.to_error(status);
  return out;
}

template <class T>
ReadResult<T> from_value(const Value& value) {
  T out{};
  const Status status = Codec<T>::read_value(value, out);
  if (status.failed()) return error_of(status);
  return out;
}

template <class T>
ReadResult<T> from_owned_value(Value&& value) {
  T out{};
  Value owned = std::move(value);
  const Status status = Codec<T>::read_owned(owned, out);
  if (status.failed()) return error_of(status);
  return out;
}

template <class T>
void write(Writer& w, const T& value) {
  Codec<T>::write(w, value);
}

template <class T>
std::string to_text(const T& value, Layout layout = Layout::Compact) {
  Writer w(layout);
  Codec<T>::write(w, value);
  return w.take();
}

// The written form as a parsed value: what reading the compact text back would give.
template <class T>
Value to_value(const T& value) {
  ReadResult<Value> parsed = parse(to_text(value));
  return parsed.ok() ? std::move(parsed).value() : Value();
}

}  // namespace korvane::json
