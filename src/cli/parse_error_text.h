#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/styled_text.h"

namespace korvane::cli {

// The parser's error message: "error: " and the problem, then suggestions, the usage line of
// the command concerned, and the pointer to its help.
class ParseErrorText {
 public:
  ParseErrorText& say(std::string_view text, TextStyle style = TextStyle::Plain);
  // "tip: a similar <kind> exists: 'x'" (or "some similar <kind>s exist: 'x', 'y'").
  ParseErrorText& similar(std::string_view kind, std::vector<std::string> names);
  // A free-form "tip: ..." line.
  ParseErrorText& tip(StyledText text);
  ParseErrorText& usage(StyledText usage_with_title);
  StyledText finish() const;

 private:
  StyledText body_;
  std::string similar_kind_;
  std::vector<std::string> similar_names_;
  std::vector<StyledText> tips_;
  std::optional<StyledText> usage_;
};

}  // namespace korvane::cli
