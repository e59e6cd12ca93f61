#pragma once

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "converter/info/image_info_cache.h"
#include "converter/info/read_image_info.h"
#include "support/test_support.h"

namespace korvane::test {

// A picture made by the fixture recipe for these tests.
inline std::filesystem::path info_fixture(const std::string& name) { return fixture_path("info/" + name); }

// Copies a fixture into a folder the test may change.
inline std::filesystem::path copy_fixture(const std::string& name, const std::filesystem::path& folder,
                                          const std::string& as = {}) {
  const std::filesystem::path target = folder / (as.empty() ? name : as);
  std::filesystem::copy_file(info_fixture(name), target, std::filesystem::copy_options::overwrite_existing);
  return target;
}

inline void clear_info_cache() { clear_image_info_entries(lock_image_info_cache().table()); }
inline std::size_t info_cache_size() { return lock_image_info_cache().table().size(); }

inline std::uint64_t content_reads() { return image_info_counters().content_reads.load(); }
inline std::uint64_t full_decodes() { return image_info_counters().full_decodes.load(); }

// Sets a file's modification time exactly.
inline void set_mtime(const std::filesystem::path& path, std::int64_t seconds, long nanos) {
  const timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(seconds), nanos}};
  if (::utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) throw std::runtime_error("utimensat failed");
}

// A JPEG built from marker segments: each entry is a marker and its payload (the length
// field is added), or a raw byte run when the marker is 0.
struct JpegPart {
  std::uint8_t marker = 0;
  std::vector<std::uint8_t> bytes;
};

inline std::vector<std::uint8_t> jpeg_bytes(std::initializer_list<JpegPart> parts, bool with_soi = true) {
  std::vector<std::uint8_t> out;
  if (with_soi) out = {0xFF, 0xD8};
  for (const JpegPart& part : parts) {
    if (part.marker == 0) {
      out.insert(out.end(), part.bytes.begin(), part.bytes.end());
      continue;
    }
    const std::size_t length = part.bytes.size() + 2;
    out.insert(out.end(), {0xFF, part.marker, static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length)});
    out.insert(out.end(), part.bytes.begin(), part.bytes.end());
  }
  return out;
}

// A frame header payload: precision, height, width, one component.
inline std::vector<std::uint8_t> sof_payload(std::uint16_t width, std::uint16_t height, std::uint8_t precision = 8) {
  return {precision, static_cast<std::uint8_t>(height >> 8), static_cast<std::uint8_t>(height),
          static_cast<std::uint8_t>(width >> 8), static_cast<std::uint8_t>(width), 1, 1, 0x11, 0};
}

// An APP1 payload "Exif\0\0" + a little-endian TIFF block whose first directory holds the
// orientation (none when 0).
inline std::vector<std::uint8_t> exif_payload(std::uint16_t orientation) {
  std::vector<std::uint8_t> out = {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 0x2A, 0, 8, 0, 0, 0};
  if (orientation == 0) {
    out.insert(out.end(), {0, 0, 0, 0, 0, 0});
    return out;
  }
  out.insert(out.end(), {1, 0, 0x12, 0x01, 3, 0, 1, 0, 0, 0, static_cast<std::uint8_t>(orientation),
                         static_cast<std::uint8_t>(orientation >> 8), 0, 0, 0, 0, 0, 0});
  return out;
}

}  // namespace korvane::test
