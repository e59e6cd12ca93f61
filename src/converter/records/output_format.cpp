/*
 * Maps an output format to its lower-case text, falling back to "avif" for a value outside the
 * enumeration.
 */
#include "converter/records/conversion_options.h"

namespace korvane {

const char* output_format_text(OutputFormat format) {
  switch (format) {
    case OutputFormat::Avif: return "avif";
    case OutputFormat::Webp: return "webp";
    case OutputFormat::Png: return "png";
    case OutputFormat::Jpg: return "jpg";
  }
  return "avif";
}

}  // namespace korvane
