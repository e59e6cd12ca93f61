#pragma once

#include <span>

#include "converter/errors/result.h"
#include "converter/decode/file_reader.h"

namespace korvane {

// Whether a JPEG's data breaks off before its end-of-image marker. Bytes that do not start
// like a JPEG give false (nothing to judge).
bool jpeg_bytes_are_truncated(std::span<const std::uint8_t> bytes);

// The same for the result of reading a whole file; a read error is passed back.
Result<bool> jpeg_is_truncated(Result<FileBytes> file);

}  // namespace korvane
