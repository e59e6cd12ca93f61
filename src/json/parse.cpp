/*
 * Reads one value, then requires the text to end, and converts the first failure into a positioned
 * Error.
 */
#include "json/parse.h"

#include "json/text_reader.h"

namespace korvane::json {

ReadResult<Value> parse(std::string_view text) {
  TextReader reader(text);
  Value value;
  Status status = reader.parse_value(value);
  if (status.ok()) status = reader.end();
  if (status.failed()) return reader.to_error(status);
  return value;
}

}  // namespace korvane::json
