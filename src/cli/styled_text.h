#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::cli {

// The parser's own output (help, usage, errors) is built as styled pieces and rendered
// plain, or with terminal colours when its stream is a terminal.
enum class TextStyle : std::uint8_t {
  Plain,
  Header,   // section headings: bold, underlined
  Literal,  // what the user types literally: bold
  Error,    // "error:": bold red
  Valid,    // suggestions: green
  Invalid,  // the offending text: yellow
};

class StyledText {
 public:
  StyledText& add(std::string_view text, TextStyle style = TextStyle::Plain);
  StyledText& add(const StyledText& other);

  std::string render(bool colour) const;
  std::string plain() const { return render(false); }
  bool empty() const { return pieces_.empty(); }

 private:
  struct Piece {
    std::string text;
    TextStyle style;
  };
  std::vector<Piece> pieces_;
};

// Width of a text in terminal columns (one per code point; our texts have no wide characters).
std::size_t display_width(std::string_view text);

}  // namespace korvane::cli
