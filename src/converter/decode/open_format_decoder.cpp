/*
 * Maps a format code to its decoder and turns the two ways of failing, opening the file and
 * building the decoder, into one Result. The file is opened once here and the reader is moved into
 * the chosen decoder, except for AVIF, which works from the path.
 */
#include "converter/decode/open_format_decoder.h"

#include "converter/decode/avif/avif_decoder.h"
#include "converter/decode/bmp_decoder.h"
#include "converter/decode/file_reader.h"
#include "converter/decode/format_detection.h"
#include "converter/decode/gif_decoder.h"
#include "converter/decode/ico_decoder.h"
#include "converter/decode/jpeg_decoder.h"
#include "converter/decode/png_decoder.h"
#include "converter/decode/tiff_decoder.h"
#include "converter/decode/webp_decoder.h"

namespace korvane {

Result<OpenedDecoder> open_format_decoder(const std::filesystem::path& path, InputFormat format,
                                          unsigned max_threads) {
  // Formats without a decoder are refused before the file is touched, so they give this error even
  // when the path does not exist. A new format needs a case here and in the second switch; with
  // only this one, it would reach the end with no decoder built.
  switch (format) {
    case InputFormat::Png: case InputFormat::Jpeg: case InputFormat::Gif: case InputFormat::WebP:
    case InputFormat::Tiff: case InputFormat::Bmp: case InputFormat::Ico: case InputFormat::Avif:
      break;
    default:
      return error_from_format_args("Unsupported input format: {}", format_code_name(format));
  }
  IoError open_error;
  auto file = FileReader::try_open(path, &open_error);
  if (!file) return io_error_context(std::move(open_error), "Failed to open input file");

  DecoderBuild build;
  switch (format) {
    case InputFormat::Png: build = open_png_decoder(std::move(*file)); break;
    case InputFormat::Jpeg: build = open_jpeg_decoder(std::move(*file)); break;
    case InputFormat::Gif: build = open_gif_decoder(std::move(*file)); break;
    case InputFormat::WebP: build = open_webp_decoder(std::move(*file)); break;
    case InputFormat::Tiff: build = open_tiff_decoder(std::move(*file)); break;
    case InputFormat::Bmp: build = open_bmp_decoder(std::move(*file)); break;
    case InputFormat::Ico: build = open_ico_decoder(std::move(*file)); break;
    case InputFormat::Avif:
      // The AVIF decoder reads the container by its path and decodes at once; the file
      // opened above only proved it can be opened.
      file.reset();
      build = open_avif_decoder(path, max_threads);
      break;
    default: break;
  }
  // A null decoder is what marks failure; the error is read only in that case.
  if (!build.decoder) return decode_error_to_error(std::move(build.error));
  return OpenedDecoder{std::move(build.decoder), build.multi_frame};
}

}  // namespace korvane
