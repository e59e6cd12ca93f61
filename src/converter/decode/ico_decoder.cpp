/*
 * Chooses one image out of an icon or cursor file and builds the decoder for it. The directory is
 * used only for where each entry's bytes lie; probe_entry reads the start of those bytes and turns
 * them into a Candidate that can be compared with the others. The winner's byte range then becomes
 * the window of the same reader, which is handed on to the PNG or icon bitmap decoder. Entries
 * that cannot be probed are passed over, so one damaged entry does not fail the whole file.
 */
#include "converter/decode/ico_decoder.h"

#include <cstring>
#include <vector>

#include "converter/decode/bmp_decoder.h"
#include "converter/decode/decoder_errors.h"
#include "converter/decode/png_decoder.h"

namespace korvane {

namespace {

std::uint32_t le32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[3]} << 24);
}
std::uint32_t be32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | std::uint32_t{p[3]};
}

struct Candidate {
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
  bool png = false;
  std::uint64_t area = 0;
  std::uint32_t depth = 0;
};

// The real size and depth of one entry, from the PNG header or the bitmap header it holds.
std::optional<Candidate> probe_entry(FileReader& file, std::uint64_t offset, std::uint64_t size) {
  std::uint8_t head[33];
  // Sixteen bytes reach through the bitmap header's depth field at offsets 14 and 15, the last one
  // read below.
  if (size < 16 || !file.seek(offset)) return std::nullopt;
  const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(size, sizeof head));
  if (!file.read_exact(head, want).ok()) return std::nullopt;
  Candidate c{offset, size};
  // The signature (8), the chunk's length and name (8) and the IHDR data (13) make up the 29
  // bytes.
  if (want >= 29 && std::memcmp(head, "\x89PNG\r\n\x1a\n", 8) == 0 && std::memcmp(head + 12, "IHDR", 4) == 0) {
    c.png = true;
    c.area = std::uint64_t{be32(head + 16)} * be32(head + 20);
    static constexpr std::uint32_t kChannels[] = {1, 0, 3, 1, 2, 0, 4};
    const std::uint32_t colour_type = head[25];
    // Bits per sample times channels gives bits per pixel, comparable with a bitmap's: 8-bit RGBA
    // is 8 * 4 = 32. Undefined colour types count as 0.
    c.depth = head[24] * (colour_type < 7 ? kChannels[colour_type] : 0);
    return c;
  }
  const std::uint32_t header = le32(head);
  if (header < 40 || want < 16) return std::nullopt;
  const auto w = static_cast<std::int32_t>(le32(head + 4));
  const auto h = static_cast<std::int32_t>(le32(head + 8));
  if (w <= 0 || h == 0 || h == INT32_MIN) return std::nullopt;
  // The stored height covers colour rows and mask rows together: 32 by 64 in the header is an area
  // of 32 * 32 = 1024.
  c.area = std::uint64_t(w) * (static_cast<std::uint64_t>(h < 0 ? -std::int64_t{h} : h) / 2);
  c.depth = static_cast<std::uint32_t>(head[14] | (head[15] << 8));
  return c;
}

}  // namespace

DecoderBuild open_ico_decoder(FileReader file) {
  std::uint8_t dir[6];
  if (!file.read_exact(dir, sizeof dir).ok()) return DecoderBuild{nullptr, format_error(InputFormat::Ico, "directory is cut off")};
  const std::uint32_t type = dir[2] | (dir[3] << 8);
  const std::uint32_t count = dir[4] | (dir[5] << 8);
  if (dir[0] != 0 || dir[1] != 0 || (type != 1 && type != 2)) {
    return DecoderBuild{nullptr, format_error(InputFormat::Ico, "not an icon file")};
  }
  if (count == 0) return DecoderBuild{nullptr, format_error(InputFormat::Ico, "icon holds no image")};
  std::vector<std::uint8_t> entries(std::size_t{count} * 16);
  if (!file.read_exact(entries.data(), entries.size()).ok()) {
    return DecoderBuild{nullptr, format_error(InputFormat::Ico, "directory is cut off")};
  }
  const std::uint64_t end = file.window_end();
  std::optional<Candidate> best;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint8_t* e = entries.data() + std::size_t{i} * 16;
    const std::uint64_t size = le32(e + 8);
    const std::uint64_t offset = le32(e + 12);
    // Both values come from 32-bit fields, so their 64-bit sum cannot wrap.
    if (offset + size > end) continue;  // an entry that reaches past the file is skipped
    const auto c = probe_entry(file, offset, size);
    if (!c) continue;
    // On a full tie the earlier entry stays.
    if (!best || c->area > best->area || (c->area == best->area && c->depth > best->depth)) best = c;
  }
  if (!best) return DecoderBuild{nullptr, format_error(InputFormat::Ico, "no readable image entry")};
  file.limit_to(best->offset + best->size);
  // Probing left the reader inside whichever entry came last.
  file.seek(best->offset);
  DecoderBuild build = best->png ? open_png_decoder(std::move(file)) : open_icon_bmp_decoder(std::move(file));
  build.multi_frame = false;
  return build;
}

}  // namespace korvane
