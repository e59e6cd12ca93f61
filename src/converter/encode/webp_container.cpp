/*
 * Rebuilds a finished WebP file so that it carries metadata, working on the bytes alone and never
 * decoding the image. A walk over the existing chunks notes which ones to carry over and whether
 * alpha is present. The new length is then computed and checked, and only after that is a new file
 * written: VP8X header, ICC, the carried chunks, EXIF, XMP. Until that writing starts, each
 * obstacle ends in returning the input bytes unchanged.
 */
#include "converter/encode/webp_container.h"

#include <optional>

#include "converter/encode/byte_writing.h"

namespace korvane {

namespace {

constexpr std::uint64_t kMaxIccOrExif = 4294967279u;  // largest payload a RIFF chunk can hold
constexpr std::uint64_t kMaxXmp = 16777216;           // 16 MiB
constexpr std::uint64_t kMaxRiffBody = 4294967295u;

constexpr std::uint8_t kFlagIcc = 0x20;
constexpr std::uint8_t kFlagAlpha = 0x10;
constexpr std::uint8_t kFlagExif = 0x08;
constexpr std::uint8_t kFlagXmp = 0x04;
constexpr std::uint8_t kFlagAnimation = 0x02;

// Holds an offset, not a copy, so it means something only while the walked buffer stays
// unmodified.
struct KeptChunk {
  std::size_t code_offset;  // where the chunk's code starts in libwebp's output
  std::uint32_t size;
};

struct ChunkWalk {
  std::vector<KeptChunk> kept;
  bool alpha = false;
};

// Walks libwebp's chunks; nothing when the layout is not one the metadata step can rewrite.
std::optional<ChunkWalk> walk_chunks(const std::vector<std::uint8_t>& file) {
  ChunkWalk walk;
  bool image_seen = false;
  std::size_t pos = 12;
  // `pos` can land one past the end when the last chunk has an odd size and no pad byte; testing
  // it first keeps the unsigned subtraction from wrapping. Fewer than 8 leftover bytes cannot hold
  // a chunk header and are dropped.
  while (pos <= file.size() && file.size() - pos >= 8) {
    const std::uint8_t* header = file.data() + pos;
    const std::uint32_t size = bytes::get_u32_le(header + 4);
    const std::size_t payload = pos + 8;
    if (size > file.size() - payload) return std::nullopt;
    const std::uint8_t* data = file.data() + payload;
    if (bytes::has_code(header, "VP8 ")) {
      walk.kept.push_back({pos, size});
      image_seen = true;
    } else if (bytes::has_code(header, "VP8L")) {
      walk.kept.push_back({pos, size});
      image_seen = true;
      // Signature byte 0x2F, then 14 + 14 bits of size and the alpha-is-used bit.
      if (size >= 5 && (data[4] & 0x10) != 0) walk.alpha = true;
    } else if (bytes::has_code(header, "ALPH")) {
      walk.kept.push_back({pos, size});
      walk.alpha = true;
    } else if (bytes::has_code(header, "VP8X")) {
      // The old VP8X is read for its alpha flag but not kept, since the rebuilt file gets its own.
      // The size test comes first because an empty payload has no flags byte.
      if (size == 0 || (data[0] & kFlagAnimation) != 0) return std::nullopt;
      if ((data[0] & kFlagAlpha) != 0) walk.alpha = true;
    } else if (bytes::has_code(header, "EXIF") || bytes::has_code(header, "ICCP") ||
               bytes::has_code(header, "XMP ")) {
      // Replaced by the blocks we were given.
    } else {
      walk.kept.push_back({pos, size});
    }
    // Chunks start at even offsets: a 5-byte payload advances 8 + 5 + 1 = 14 bytes.
    pos = payload + size + (size & 1u);
  }
  if (!image_seen) return std::nullopt;
  return walk;
}

}  // namespace

// The size is narrowed to 32 bits, so callers must bound the payload beforehand.
void write_webp_chunk(std::vector<std::uint8_t>& out, std::string_view code, ByteView payload) {
  bytes::put_text(out, code.substr(0, 4));
  bytes::put_u32_le(out, static_cast<std::uint32_t>(payload.size()));
  bytes::put_bytes(out, payload);
  if ((payload.size() & 1u) != 0) out.push_back(0);
}

EncodedOutput add_webp_metadata(std::vector<std::uint8_t> encoded, std::uint32_t width,
                                std::uint32_t height, const EncodeMetadata& metadata) {
  const auto exif = given(metadata.exif);
  const auto icc = given(metadata.icc);
  const auto xmp = given(metadata.xmp);
  // Moves `encoded` away, so it may only be called as the function returns.
  const auto plain = [&]() { return EncodedOutput{std::move(encoded)}; };
  if (!exif && !icc && !xmp) return plain();

  // 20 bytes are the 12-byte RIFF header plus one chunk header; the length test must precede the
  // reads of the codes.
  if (encoded.size() < 20 || !bytes::has_code(encoded.data(), "RIFF") ||
      !bytes::has_code(encoded.data() + 8, "WEBP")) {
    return plain();
  }
  if ((icc && icc->size() > kMaxIccOrExif) || (exif && exif->size() > kMaxIccOrExif) ||
      (xmp && xmp->size() > kMaxXmp)) {
    return plain();
  }
  const auto walk = walk_chunks(encoded);
  if (!walk) return plain();

  std::uint8_t flags = walk->alpha ? kFlagAlpha : 0;
  if (icc) flags |= kFlagIcc;
  if (exif) flags |= kFlagExif;
  if (xmp) flags |= kFlagXmp;

  // The exact length first, so nothing is built that a RIFF size could not describe.
  const auto chunk_length = [](std::uint64_t payload) { return 8 + payload + (payload & 1u); };
  // Starts at 4 for "WEBP" plus 18 for VP8X, 22 in all. A 5-byte ICC block adds 14 and a 100-byte
  // image chunk 108, giving 144.
  std::uint64_t body_length = 4 + chunk_length(10);
  for (const auto& block : {icc, exif, xmp}) {
    if (block) body_length += chunk_length(block->size());
  }
  for (const auto& chunk : walk->kept) body_length += chunk_length(chunk.size);
  if (body_length > kMaxRiffBody) return plain();

  std::vector<std::uint8_t> file;
  // The RIFF code and its size field are the 8 bytes that the body length leaves out.
  file.reserve(static_cast<std::size_t>(body_length + 8));
  bytes::put_text(file, "RIFF");
  bytes::put_u32_le(file, static_cast<std::uint32_t>(body_length));
  bytes::put_text(file, "WEBP");

  std::vector<std::uint8_t> vp8x;
  vp8x.push_back(flags);
  bytes::put_zeros(vp8x, 3);
  // Dimensions are stored minus one in 24 bits, so zero would wrap; `encode_webp` rejects empty
  // pictures before calling.
  bytes::put_u24_le(vp8x, width - 1);
  bytes::put_u24_le(vp8x, height - 1);
  write_webp_chunk(file, "VP8X", vp8x);
  if (icc) write_webp_chunk(file, "ICCP", *icc);
  for (const auto& chunk : walk->kept) {
    const std::uint8_t* start = encoded.data() + chunk.code_offset;
    write_webp_chunk(file, std::string_view(reinterpret_cast<const char*>(start), 4),
                     ByteView(start + 8, chunk.size));
  }
  if (exif) write_webp_chunk(file, "EXIF", *exif);
  if (xmp) write_webp_chunk(file, "XMP ", *xmp);

  EncodedOutput out{std::move(file)};
  out.exifEmbedded = exif.has_value();
  out.iccEmbedded = icc.has_value();
  out.xmpEmbedded = xmp.has_value();
  return out;
}

}  // namespace korvane
