// The JPEG fast path: a walk over the markers up to the start of scan.
#include <array>
#include <cstring>

#include "converter/decode/exif_orientation.h"
#include "converter/decode/file_reader.h"
#include "converter/decode/orientation.h"
#include "converter/info/picture_facts.h"

namespace korvane {
namespace {

constexpr std::uint8_t kStartOfImage = 0xD8;
constexpr std::uint8_t kEndOfImage = 0xD9;
constexpr std::uint8_t kStartOfScan = 0xDA;
constexpr std::uint8_t kApp1 = 0xE1;

bool is_frame_header(std::uint8_t marker) {
  return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

bool has_no_length(std::uint8_t marker) { return marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8); }

std::uint16_t big16(const std::uint8_t* p) { return static_cast<std::uint16_t>((p[0] << 8) | p[1]); }

// The frame header, and the orientation of the first EXIF block before the scan: the
// decoder takes its orientation from that block wherever it lies before the scan, so the
// walk goes on past the frame header until it has seen one (or the scan starts).
struct MarkerWalk {
  std::optional<PictureFacts> frame;
  bool exif_seen = false;
  std::uint8_t orientation = 0;  // 0: none

  std::optional<PictureFacts> answer() const {
    if (!frame) return std::nullopt;
    PictureFacts facts = *frame;
    if (orientation_swaps_sides(orientation)) std::swap(facts.width, facts.height);
    return facts;
  }
};

// Reads the next marker as libjpeg finds it: stray bytes before the FF are skipped, then any
// FF fill bytes; FF 00 is a stuffed data byte, not a marker, and the search goes on. None
// when the file ends first.
std::optional<std::uint8_t> next_marker(FileReader& reader) {
  for (;;) {
    auto byte = reader.read_byte();
    while (byte && *byte != 0xFF) byte = reader.read_byte();
    if (!byte) return std::nullopt;
    do {
      byte = reader.read_byte();
      if (!byte) return std::nullopt;
    } while (*byte == 0xFF);
    if (*byte != 0x00) return byte;
  }
}

// Steps over a segment's payload without reading it.
bool skip_bytes(FileReader& reader, std::uint64_t n) { return reader.seek(reader.tell() + n); }

void walk_markers(FileReader& reader, MarkerWalk& walk) {
  std::array<std::uint8_t, 2> soi{};
  if (!reader.read_exact(soi.data(), soi.size()).ok() || soi[0] != 0xFF || soi[1] != kStartOfImage) return;
  for (;;) {
    const auto marker = next_marker(reader);
    if (!marker || *marker == kEndOfImage || *marker == kStartOfScan) return;
    if (has_no_length(*marker)) continue;
    std::array<std::uint8_t, 2> length_bytes{};
    if (!reader.read_exact(length_bytes.data(), length_bytes.size()).ok()) return;
    const std::uint16_t length = big16(length_bytes.data());
    if (length < 2) return;
    const std::uint32_t payload = length - 2u;

    if (is_frame_header(*marker) && !walk.frame) {
      std::array<std::uint8_t, 6> header{};
      if (payload < header.size() || !reader.read_exact(header.data(), header.size()).ok()) return;
      const std::uint16_t height = big16(header.data() + 1);
      const std::uint16_t width = big16(header.data() + 3);
      // A zero side is defined later in the stream (DNL): only a decode can tell.
      if (width == 0 || height == 0) return;
      walk.frame = PictureFacts{width, height, false, header[0]};
      if (walk.exif_seen) return;
      if (!skip_bytes(reader, payload - header.size())) return;
      continue;
    }
    if (*marker == kApp1 && !walk.exif_seen) {
      ByteBlock segment(payload);
      if (!reader.read_exact(segment.data(), segment.size()).ok()) return;
      if (segment.size() >= 6 && std::memcmp(segment.data(), "Exif\0\0", 6) == 0) {
        walk.exif_seen = true;
        walk.orientation = exif_orientation(std::span<const std::uint8_t>(segment).subspan(6));
        if (walk.frame) return;
      }
      continue;
    }
    if (!skip_bytes(reader, payload)) return;
  }
}

}  // namespace

std::optional<PictureFacts> read_jpeg_facts(const std::filesystem::path& path) {
  auto reader = FileReader::try_open(path);
  if (!reader) return std::nullopt;
  MarkerWalk walk;
  walk_markers(*reader, walk);
  return walk.answer();
}

}  // namespace korvane
