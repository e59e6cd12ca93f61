#pragma once

#include "converter/errors/result.h"
#include "converter/picture/picture.h"
#include "converter/records/conversion_options.h"

namespace korvane::pixels {

// Fills `dst` (same kind as `src`, any size of at least 1×1) from the whole of `src` by
// separable convolution with the algorithm's filter, alpha premultiplied. Output rows are
// split across `threads` threads when the picture is big enough to gain from it.
Status convolve_resize(const Picture& src, Picture& dst, ResizeAlgorithm algorithm, unsigned threads);

// Fills `dst` from `src` with the nearest source pixel of every destination pixel.
void nearest_resize(const Picture& src, Picture& dst);

}  // namespace korvane::pixels
