#pragma once

#include "converter/decode/file_reader.h"
#include "converter/decode/format_decoder.h"

namespace korvane {

// JPEG through libjpeg-turbo: reads the whole file, then parses the headers. Grey pictures
// decode to L8, everything else (CMYK and YCCK included) to Rgb8. Metadata: the ICC profile of
// the APP2 chunks, EXIF (APP1 "Exif"), XMP (APP1 Adobe namespace), Photoshop resources (APP13).
DecoderBuild open_jpeg_decoder(FileReader file);

}  // namespace korvane
