#pragma once

// Builds ISOBMFF boxes byte by byte for the container tests.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace korvane::test {

using Bytes = std::vector<std::uint8_t>;

inline void put_u8(Bytes& b, std::uint32_t v) { b.push_back(static_cast<std::uint8_t>(v)); }
inline void put_u16(Bytes& b, std::uint32_t v) {
  put_u8(b, v >> 8);
  put_u8(b, v);
}
inline void put_u32(Bytes& b, std::uint32_t v) {
  put_u16(b, v >> 16);
  put_u16(b, v & 0xFFFF);
}
inline void put_u64(Bytes& b, std::uint64_t v) {
  put_u32(b, static_cast<std::uint32_t>(v >> 32));
  put_u32(b, static_cast<std::uint32_t>(v));
}
inline void put_text(Bytes& b, const std::string& s) { b.insert(b.end(), s.begin(), s.end()); }
inline void put_bytes(Bytes& b, const Bytes& more) { b.insert(b.end(), more.begin(), more.end()); }

inline Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) put_bytes(out, p);
  return out;
}

inline Bytes box(const std::string& type, const Bytes& payload) {
  Bytes b;
  put_u32(b, static_cast<std::uint32_t>(payload.size() + 8));
  put_text(b, type);
  put_bytes(b, payload);
  return b;
}

inline Bytes full_box(const std::string& type, std::uint8_t version, std::uint32_t flags, const Bytes& body) {
  Bytes payload;
  put_u8(payload, version);
  put_u8(payload, flags >> 16);
  put_u16(payload, flags & 0xFFFF);
  put_bytes(payload, body);
  return box(type, payload);
}

// An `infe` of version 2 with an empty name, and a content type for `mime` items.
inline Bytes infe(std::uint16_t id, const std::string& type, const std::string& content_type = {}) {
  Bytes body;
  put_u16(body, id);
  put_u16(body, 0);
  put_text(body, type);
  put_u8(body, 0);
  if (type == "mime") {
    put_text(body, content_type);
    put_u8(body, 0);
  }
  return full_box("infe", 2, 0, body);
}

inline Bytes iinf(std::initializer_list<Bytes> entries) {
  Bytes body;
  put_u16(body, static_cast<std::uint32_t>(entries.size()));
  for (const auto& e : entries) put_bytes(body, e);
  return full_box("iinf", 0, 0, body);
}

struct TestExtent {
  std::uint32_t id;
  std::uint32_t offset;
  std::uint32_t length;
  std::uint8_t method = 0;
};

// A version-1 `iloc` with 4-byte offsets and lengths, one extent per item.
inline Bytes iloc(std::initializer_list<TestExtent> items) {
  Bytes body;
  put_u8(body, 0x44);
  put_u8(body, 0x00);
  put_u16(body, static_cast<std::uint32_t>(items.size()));
  for (const auto& it : items) {
    put_u16(body, it.id);
    put_u16(body, it.method);
    put_u16(body, 0);  // data reference index
    put_u16(body, 1);  // extent count
    put_u32(body, it.offset);
    put_u32(body, it.length);
  }
  return full_box("iloc", 1, 0, body);
}

inline Bytes ispe(std::uint32_t w, std::uint32_t h) {
  Bytes body;
  put_u32(body, w);
  put_u32(body, h);
  return full_box("ispe", 0, 0, body);
}

inline Bytes colr(const std::string& colour_type, const Bytes& data) {
  Bytes payload;
  put_text(payload, colour_type);
  put_bytes(payload, data);
  return box("colr", payload);
}

inline Bytes meta(std::initializer_list<Bytes> children) {
  Bytes body;
  for (const auto& c : children) put_bytes(body, c);
  return full_box("meta", 0, 0, body);
}

inline Bytes iprp(std::initializer_list<Bytes> properties, const Bytes& ipma = {}) {
  Bytes ipco_payload;
  for (const auto& p : properties) put_bytes(ipco_payload, p);
  return box("iprp", cat({box("ipco", ipco_payload), ipma}));
}

inline Bytes ftyp_avif() {
  Bytes payload;
  put_text(payload, "avif");
  put_u32(payload, 0);
  put_text(payload, "avifmif1miaf");
  return box("ftyp", payload);
}

// A TIFF header and an empty first directory.
inline Bytes tiny_tiff() { return Bytes{0x4D, 0x4D, 0x00, 0x2A, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0}; }

}  // namespace korvane::test
