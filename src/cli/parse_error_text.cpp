/*
 * Collects the parts of a parser error and renders them in a fixed order, whatever order they were
 * given in. The setters return the object for chaining; message text and free tips accumulate,
 * while similar names and usage keep the last value given. Rendering changes nothing, so it can be
 * repeated.
 */
#include "cli/parse_error_text.h"

namespace korvane::cli {

ParseErrorText& ParseErrorText::say(std::string_view text, TextStyle style) {
  body_.add(text, style);
  return *this;
}

ParseErrorText& ParseErrorText::similar(std::string_view kind, std::vector<std::string> names) {
  similar_kind_ = kind;
  similar_names_ = std::move(names);
  return *this;
}

ParseErrorText& ParseErrorText::tip(StyledText text) {
  tips_.push_back(std::move(text));
  return *this;
}

ParseErrorText& ParseErrorText::usage(StyledText usage_with_title) {
  usage_ = std::move(usage_with_title);
  return *this;
}

StyledText ParseErrorText::finish() const {
  StyledText out;
  out.add("error:", TextStyle::Error);
  out.add(" ");
  out.add(body_);
  bool suggested = false;
  if (!similar_names_.empty()) {
    suggested = true;
    out.add("\n\n  ");
    out.add("tip:", TextStyle::Valid);
    if (similar_names_.size() == 1) {
      out.add(" a similar " + similar_kind_ + " exists: ");
    } else {
      out.add(" some similar " + similar_kind_ + "s exist: ");
    }
    for (std::size_t i = 0; i < similar_names_.size(); ++i) {
      if (i != 0) out.add(", ");
      out.add("'");
      out.add(similar_names_[i], TextStyle::Valid);
      out.add("'");
    }
  }
  // Each tip below begins with one line feed, so this extra one leaves a blank line after the
  // message. After a similar-name tip it is left out, and the tips follow on the next line.
  if (!tips_.empty() && !suggested) out.add("\n");
  for (const StyledText& tip : tips_) {
    out.add("\n  ");
    out.add("tip:", TextStyle::Valid);
    out.add(" ");
    out.add(tip);
  }
  if (usage_) {
    out.add("\n\n");
    out.add(*usage_);
  }
  out.add("\n\nFor more information, try '");
  out.add("--help", TextStyle::Literal);
  out.add("'.\n");
  return out;
}

}  // namespace korvane::cli
