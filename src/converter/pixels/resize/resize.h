#pragma once

#include <cstdint>

#include "converter/errors/result.h"
#include "converter/picture/picture.h"
#include "converter/pixels/size/target_size.h"
#include "converter/records/conversion_options.h"

namespace korvane {

// Resamples a picture to exactly width × height with the algorithm's filter, keeping its
// pixel kind: nearest neighbour, or convolution with the triangle (bilinear), Catmull-Rom
// (bicubic) or Lanczos3 (lanczos) filter, widened by the reduction factor when shrinking,
// with colour weighted by alpha. The same size gives a copy. `threads` above 1 lets one big
// picture use that many threads (a single conversion); batch jobs pass 1.
Result<Picture> resize_image(const Picture& picture, std::uint32_t width, std::uint32_t height,
                             ResizeAlgorithm algorithm, unsigned threads = 1);

// A copy of the centred width × height rectangle (clamped to the picture); an odd remainder
// puts the extra pixel on the right or at the bottom.
Picture crop_picture(const Picture& picture, std::uint32_t width, std::uint32_t height);

// Carries out a target size: resample to its resize size when that differs from the
// picture's, then the centre crop when one is asked for and needed.
Result<Picture> apply_resize_mode(const Picture& picture, const TargetSize& target,
                                  ResizeAlgorithm algorithm, unsigned threads = 1);

}  // namespace korvane
