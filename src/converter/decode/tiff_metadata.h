#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "converter/decode/file_reader.h"
#include "converter/picture/picture.h"

namespace korvane {

// One kept directory entry; `value` holds count × type-size bytes in the file's byte order.
struct TiffEntry {
  std::uint16_t tag = 0;
  std::uint16_t fieldType = 0;
  std::uint32_t count = 0;
  ByteBlock value;
};

enum class TiffExifPointer : std::uint8_t { Absent = 0, Present = 1, Unreadable = 2 };

struct TiffMetadataProbe {
  TiffExifPointer exifPointer = TiffExifPointer::Unreadable;
  bool hasIptc = false;  // meaningful unless the pointer is unreadable
};

// Bytes of one value of a TIFF field type (0 for unknown types).
std::uint32_t tiff_type_size(std::uint16_t field_type);

bool keep_ifd0_tag(std::uint16_t tag);
bool keep_exif_ifd_tag(std::uint16_t tag);
bool keep_gps_tag(std::uint16_t tag);

// The most entries a directory may have before it is refused, and the most bytes one value may
// have before it is dropped.
inline constexpr std::uint32_t kMaxTiffDirectoryEntries = 2000;
inline constexpr std::uint64_t kMaxTiffValueBytes = 65536;
// The most value bytes a whole rebuild keeps: directories may point many entries at the same
// large region, which would otherwise multiply a small file into hundreds of megabytes.
inline constexpr std::uint64_t kMaxTiffExifValueTotal = 16u << 20;

// Reads one directory's kept entries in directory order; nothing when the directory itself
// cannot be read. `budget` (when given) is the number of value bytes still allowed; entries
// whose value would exceed it are dropped and it is reduced by what is kept.
std::optional<std::vector<TiffEntry>> read_tiff_ifd(FileReader& reader, bool little_endian, std::uint64_t offset,
                                                    const std::function<bool(std::uint16_t)>& keep,
                                                    std::uint64_t* budget = nullptr);

// Appends one directory with its out-of-line values at the block's current end.
void write_tiff_ifd(ByteBlock& block, bool little_endian, const std::vector<TiffEntry>& entries);

// A standalone EXIF block rebuilt from a TIFF's first directory, its Exif directory and its GPS
// directory; nothing when there is nothing worth carrying. Takes the opened file (or nothing
// when opening failed) and closes it.
std::optional<ByteBlock> read_tiff_exif(std::optional<FileReader> file);

// Whether the first directory points to Exif or GPS data and holds IPTC-NAA data.
TiffMetadataProbe probe_tiff_metadata_tags(std::optional<FileReader> file);

}  // namespace korvane
