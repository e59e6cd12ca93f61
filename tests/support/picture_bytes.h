#pragma once

// Picture files built byte by byte, for tests that need headers no encoder would write
// (sizes at the edge of what a format allows, chunks longer than the file, and the like).

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace korvane::test::bytes {

using Bytes = std::vector<std::uint8_t>;

inline void put_be16(Bytes& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v >> 8));
  out.push_back(static_cast<std::uint8_t>(v));
}
inline void put_be32(Bytes& out, std::uint32_t v) {
  put_be16(out, v >> 16);
  put_be16(out, v & 0xFFFF);
}
inline void put_le16(Bytes& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}
inline void put_le32(Bytes& out, std::uint32_t v) {
  put_le16(out, v & 0xFFFF);
  put_le16(out, v >> 16);
}
inline void put_text(Bytes& out, const std::string& text) { out.insert(out.end(), text.begin(), text.end()); }
inline Bytes joined(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// --- PNG ---

inline std::uint32_t crc32(const Bytes& data) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::uint8_t b : data) {
    crc ^= b;
    for (int k = 0; k < 8; ++k) crc = (crc & 1) != 0 ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
  }
  return crc ^ 0xFFFFFFFFu;
}

// One chunk with its length and CRC; `declared` replaces the length field when given.
inline Bytes png_chunk(const std::string& type, const Bytes& data, bool good_crc = true, std::int64_t declared = -1) {
  Bytes out;
  put_be32(out, declared >= 0 ? static_cast<std::uint32_t>(declared) : static_cast<std::uint32_t>(data.size()));
  Bytes typed(type.begin(), type.end());
  typed.insert(typed.end(), data.begin(), data.end());
  out.insert(out.end(), typed.begin(), typed.end());
  put_be32(out, crc32(typed) ^ (good_crc ? 0u : 1u));
  return out;
}

inline Bytes png_signature() { return {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}; }

inline Bytes png_ihdr(std::uint32_t width, std::uint32_t height, std::uint8_t depth, std::uint8_t colour_type) {
  Bytes data;
  put_be32(data, width);
  put_be32(data, height);
  data.insert(data.end(), {depth, colour_type, 0, 0, 0});
  return png_chunk("IHDR", data);
}

// An IDAT holding one stored (uncompressed) zlib block of the given raw bytes.
inline Bytes png_stored_idat(const Bytes& raw) {
  Bytes z = {0x78, 0x01, 0x01};
  put_le16(z, static_cast<std::uint32_t>(raw.size()));
  put_le16(z, static_cast<std::uint32_t>(~raw.size() & 0xFFFF));
  z.insert(z.end(), raw.begin(), raw.end());
  std::uint32_t a = 1, b = 0;
  for (std::uint8_t c : raw) {
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  put_be32(z, (b << 16) | a);
  return png_chunk("IDAT", z);
}

// A PNG of the given header whose image data is one filter byte and a few zero samples
// (enough for a 1 × 1 picture; a larger one runs out of data).
inline Bytes png_file(std::uint32_t width, std::uint32_t height, std::uint8_t depth, std::uint8_t colour_type,
                      const Bytes& before_idat = {}, const Bytes& after_idat = {}) {
  return joined({png_signature(), png_ihdr(width, height, depth, colour_type), before_idat,
                 png_stored_idat(Bytes(9, 0)), after_idat, png_chunk("IEND", {})});
}

// --- TIFF (little-endian, one directory) ---

struct TiffEntry {
  std::uint16_t tag;
  std::uint16_t type;  // 3 SHORT, 4 LONG
  std::uint32_t value;
};

// A header and one directory of single-valued entries, then `tail` (pixel data starts at
// tiff_data_offset(entries)).
inline Bytes tiff_file(std::vector<TiffEntry> entries, const Bytes& tail = {}) {
  Bytes out = {'I', 'I', 0x2A, 0};
  put_le32(out, 8);
  put_le16(out, static_cast<std::uint32_t>(entries.size()));
  for (const TiffEntry& e : entries) {
    put_le16(out, e.tag);
    put_le16(out, e.type);
    put_le32(out, 1);
    if (e.type == 3) {
      put_le16(out, e.value);
      put_le16(out, 0);
    } else {
      put_le32(out, e.value);
    }
  }
  put_le32(out, 0);
  out.insert(out.end(), tail.begin(), tail.end());
  return out;
}
inline std::uint32_t tiff_data_offset(std::size_t entry_count) {
  return static_cast<std::uint32_t>(8 + 2 + 12 * entry_count + 4);
}

// A 1-bit TIFF of 8399 × 25628 whose first strip holds too little data and whose other 800
// strips have no data at all.
inline Bytes tiff_without_readable_pixels() {
  std::vector<TiffEntry> entries = {{256, 4, 8399}, {257, 4, 25628}, {258, 3, 1}, {259, 3, 1}, {262, 3, 1},
                                    {273, 4, 0},    {277, 3, 1},     {278, 4, 32}, {279, 4, 100}};
  entries[5].value = tiff_data_offset(entries.size());
  return tiff_file(entries, Bytes(195, 0x55));
}

// --- BMP, ICO, GIF, WebP ---

// A BMP with a 40-byte header; negative height is top-down. Palettes are all black.
inline Bytes bmp_file(std::int32_t width, std::int32_t height, std::uint16_t bpp, std::uint32_t compression,
                      const Bytes& data) {
  Bytes header;
  put_le32(header, 40);
  put_le32(header, static_cast<std::uint32_t>(width));
  put_le32(header, static_cast<std::uint32_t>(height));
  put_le16(header, 1);
  put_le16(header, bpp);
  put_le32(header, compression);
  for (int i = 0; i < 5; ++i) put_le32(header, 0);
  const Bytes palette(bpp <= 8 ? 4u << bpp : 0u, 0);
  const std::uint32_t offset = static_cast<std::uint32_t>(14 + header.size() + palette.size());
  Bytes out = {'B', 'M'};
  put_le32(out, static_cast<std::uint32_t>(offset + data.size()));
  put_le32(out, 0);
  put_le32(out, offset);
  return joined({out, header, palette, data});
}

// An icon directory whose entries hold the given images (PNG files or icon bitmaps).
inline Bytes ico_file(const std::vector<Bytes>& images) {
  Bytes out;
  put_le16(out, 0);
  put_le16(out, 1);
  put_le16(out, static_cast<std::uint32_t>(images.size()));
  std::uint32_t offset = static_cast<std::uint32_t>(6 + 16 * images.size());
  for (const Bytes& image : images) {
    out.insert(out.end(), {0, 0, 0, 0});
    put_le16(out, 1);
    put_le16(out, 32);
    put_le32(out, static_cast<std::uint32_t>(image.size()));
    put_le32(out, offset);
    offset += static_cast<std::uint32_t>(image.size());
  }
  for (const Bytes& image : images) out.insert(out.end(), image.begin(), image.end());
  return out;
}

// A GIF whose screen and one image have the given size, with a two-colour palette and a
// single LZW clear code as its data.
inline Bytes gif_file(std::uint16_t width, std::uint16_t height) {
  Bytes out;
  put_text(out, "GIF89a");
  put_le16(out, width);
  put_le16(out, height);
  out.insert(out.end(), {0x80, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, ','});
  put_le16(out, 0);
  put_le16(out, 0);
  put_le16(out, width);
  put_le16(out, height);
  out.insert(out.end(), {0, 0x02, 0x02, 0x4C, 0x01, 0x00, ';'});
  return out;
}

// A lossless WebP whose bitstream header declares the size (1 to 16384 per side).
inline Bytes webp_lossless_file(std::uint32_t width, std::uint32_t height) {
  Bytes chunk;
  put_text(chunk, "VP8L");
  Bytes data = {0x2F};
  put_le32(data, (width - 1) | ((height - 1) << 14));
  data.insert(data.end(), 8, 0);
  put_le32(chunk, static_cast<std::uint32_t>(data.size()));
  chunk.insert(chunk.end(), data.begin(), data.end());
  if (data.size() % 2 != 0) chunk.push_back(0);
  Bytes out;
  put_text(out, "RIFF");
  put_le32(out, static_cast<std::uint32_t>(4 + chunk.size()));
  put_text(out, "WEBP");
  out.insert(out.end(), chunk.begin(), chunk.end());
  return out;
}

// --- JPEG ---

// One marker segment (the length field is added).
inline Bytes jpeg_segment(std::uint8_t marker, const Bytes& payload) {
  Bytes out = {0xFF, marker};
  put_be16(out, static_cast<std::uint32_t>(payload.size() + 2));
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

// A frame header of the given marker (C0 baseline, C2 progressive) with one grey component.
inline Bytes jpeg_frame(std::uint8_t marker, std::uint16_t width, std::uint16_t height) {
  Bytes payload = {8};
  put_be16(payload, height);
  put_be16(payload, width);
  payload.insert(payload.end(), {1, 1, 0x11, 0});
  return jpeg_segment(marker, payload);
}

// Quantisation and Huffman tables good enough for libjpeg to start a scan.
inline Bytes jpeg_tables() {
  Bytes dqt = {0};
  dqt.insert(dqt.end(), 64, 1);
  Bytes dc = {0x00, 0, 1};
  dc.insert(dc.end(), 14, 0);
  dc.push_back(0);
  Bytes ac = dc;
  ac[0] = 0x10;
  return joined({jpeg_segment(0xDB, dqt), jpeg_segment(0xC4, dc), jpeg_segment(0xC4, ac)});
}

}  // namespace korvane::test::bytes
