#pragma once

#include "converter/encode/encoded_output.h"
#include "converter/encode/encoder_threads.h"
#include "converter/errors/result.h"
#include "converter/picture/picture.h"
#include "converter/records/conversion_options.h"

namespace korvane {

// Encodes the picture in the options' output format with the metadata that format can
// carry. Only AVIF reads `ten_bit` and `speed`, only WebP `lossless`, only JPEG
// `chromaSubsampling`; PNG ignores `quality`. `threads` says how many conversions run at
// once, so that each encoder takes its share of the machine.
Result<EncodedOutput> encode_image(const Picture& picture, const ConversionOptions& options,
                                   const EncodeMetadata& metadata, bool ten_bit,
                                   EncoderThreads threads = EncoderThreads::single_job());

}  // namespace korvane
