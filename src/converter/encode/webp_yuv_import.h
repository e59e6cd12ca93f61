#pragma once

#include <cstddef>
#include <cstdint>

struct WebPPicture;

namespace korvane {

// Fills a WebPPicture's own Y, U and V planes (and the alpha plane when `alpha`: the caller
// has found some alpha sample below 255, as image_has_transparency answers for these 8-bit
// samples) from 8-bit RGB (channels 3) or RGBA (channels 4) rows, with exactly the
// samples libwebp's WebPPictureImportRGB / WebPPictureImportRGBA give for a picture that
// does not use ARGB: BT.601 luma per pixel, chroma from each 2×2 block averaged in libwebp's
// gamma-compressed light (alpha-weighted where the block is partly transparent). The rows
// are split among up to `threads` threads. The picture's width and height must be set and
// at least 1; it is switched to YUV and its planes are (re)allocated by libwebp. Answers
// false when libwebp cannot allocate the planes (the picture then holds the error code).
bool import_rgb_to_webp_yuv(WebPPicture& picture, const std::uint8_t* samples, unsigned channels,
                            std::size_t row_stride, bool alpha, unsigned threads);

// The second half of the import: writes every sample of a YUV picture's planes, already
// allocated for its width, height and colour space (with an alpha plane exactly when some
// alpha sample is below 255).
void write_webp_yuv_planes(WebPPicture& picture, const std::uint8_t* samples, unsigned channels,
                           std::size_t row_stride, unsigned threads);

}  // namespace korvane
