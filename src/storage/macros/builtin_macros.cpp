/*
 * Builds the fixed macros and decides when two macro names count as one. Names are compared by a
 * derived key, so " web 1920 " matches "Web 1920".
 */
#include "storage/macros/builtin_macros.h"

#include "converter/paths/key_text.h"
#include "storage/presets/builtin_presets.h"
#include "text/unicode.h"

namespace korvane {
namespace {

// The std::nullopt is the output folder, so running such a macro writes beside the input picture;
// the closing true is isBuiltin.
Macro macro(const char* name, const char* description, OutputFormat format, std::uint8_t quality,
            std::uint8_t speed, bool lossless, bool strip_metadata, ResizeMode resize, const char* suffix) {
  return Macro{name, description, builtin_options(format, quality, speed, lossless, strip_metadata, resize),
               std::nullopt, suffix, true};
}

// Trimming affects the ends only: a name with two spaces between its words differs from one with a
// single space.
std::string name_key(std::string_view name) { return lowercase_key_text(text::trim_white_space(name)); }

}  // namespace

std::vector<Macro> builtin_macros() {
  return {
      macro("Web 1920", "Cap to 1920px on longest dim, AVIF q=80, suffix _web", OutputFormat::Avif, 80, 6, false,
            true, ResizeMode::fit_within(1920, 1920), "_web"),
      macro("Thumbnail 400", "Resize to 400px wide, WebP q=75, suffix _thumb", OutputFormat::Webp, 75, 4, false, true,
            ResizeMode::width(400), "_thumb"),
      macro("Lossless PNG", "Re-encode as lossless PNG, preserve metadata, suffix _lossless", OutputFormat::Png, 100,
            4, true, false, ResizeMode::none(), "_lossless"),
  };
}

bool names_equal_ignoring_case(std::string_view a, std::string_view b) { return name_key(a) == name_key(b); }

}  // namespace korvane
