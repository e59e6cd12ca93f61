/*
 * Collects text as a list of styled pieces and turns it into one string, with or without ANSI
 * escape sequences. Styles are kept apart from the text until render, so the same content can
 * serve a terminal and a plain file.
 */
#include "cli/styled_text.h"

namespace korvane::cli {
namespace {

std::string_view ansi_start(TextStyle style) {
  switch (style) {
    case TextStyle::Plain: return {};
    case TextStyle::Header: return "\x1b[1m\x1b[4m";
    case TextStyle::Literal: return "\x1b[1m";
    case TextStyle::Error: return "\x1b[1m\x1b[31m";
    case TextStyle::Valid: return "\x1b[32m";
    case TextStyle::Invalid: return "\x1b[33m";
  }
  return {};
}

constexpr std::string_view kAnsiReset = "\x1b[0m";

}  // namespace

StyledText& StyledText::add(std::string_view text, TextStyle style) {
  if (text.empty()) return *this;
  // Neighbouring pieces of one style are merged, so they share a single start and reset sequence
  // when rendered.
  if (!pieces_.empty() && pieces_.back().style == style) {
    pieces_.back().text += text;
  } else {
    pieces_.push_back({std::string(text), style});
  }
  return *this;
}

StyledText& StyledText::add(const StyledText& other) {
  for (const Piece& piece : other.pieces_) add(piece.text, piece.style);
  return *this;
}

std::string StyledText::render(bool colour) const {
  std::string out;
  for (const Piece& piece : pieces_) {
    if (!colour || piece.style == TextStyle::Plain) {
      out += piece.text;
      continue;
    }
    out += ansi_start(piece.style);
    out += piece.text;
    // Ends the style after each piece; otherwise it would carry over into plain text that follows.
    out += kAnsiReset;
  }
  return out;
}

// Bytes of the form 10xxxxxx continue a character and are not counted, so "é" (C3 A9) has width 1.
std::size_t display_width(std::string_view text) {
  std::size_t width = 0;
  for (const char c : text) {
    // Count every byte that starts a UTF-8 sequence.
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++width;
  }
  return width;
}

}  // namespace korvane::cli
