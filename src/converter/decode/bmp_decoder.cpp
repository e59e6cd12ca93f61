/*
 * Parses a bitmap's headers, palette and channel masks, then turns its rows into RGB or RGBA
 * pixels with the top row first. `open()` runs once from `build()` and settles size, pixel kind,
 * palette, masks and the pixel offset, so that `read_picture()` can seek to the pixels and convert
 * without parsing anything again. Uncompressed rows pass through `convert_row()`, run-length data
 * through `read_rle()`. Both paths and the icon mask share one file reader, whose position carries
 * over from step to step. Icons take the same route without a file header, with half the stored
 * height and a transparency mask applied last.
 */
#include "converter/decode/bmp_decoder.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#include "converter/decode/decoder_errors.h"
#include "converter/decode/orientation.h"
#include "converter/decode/stored_metadata_decoder.h"

namespace korvane {

namespace {

// Compression codes as stored in the header; `open()` refuses any value not listed here.
constexpr std::uint32_t kBiRgb = 0, kBiRle8 = 1, kBiRle4 = 2, kBiBitfields = 3, kBiAlphaBitfields = 6;

std::uint16_t le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
// Each byte is widened before its shift, so a top byte of 0x80 or more never shifts into the sign
// bit of an int.
std::uint32_t le32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[3]} << 24);
}

// One channel of a bit-field pixel, scaled to 8 bits.
struct Field {
  std::uint32_t mask = 0;
  std::uint32_t shift = 0;
  std::uint32_t max = 0;  // largest value of the field; 0 = no such channel

  // Keeps just the lowest unbroken run of set bits, so a mask with gaps loses its upper part. For
  // 0x7C00 the shift is 10, the run 5 and `max` 31. A zero mask leaves `max` at 0, which callers
  // test before `get()`.
  static Field of(std::uint32_t mask) {
    Field f;
    if (mask == 0) return f;
    f.shift = static_cast<std::uint32_t>(std::countr_zero(mask));
    const std::uint32_t run = static_cast<std::uint32_t>(std::countr_one(mask >> f.shift));
    // A run of 32 is handled apart because shifting a 32-bit value by 32 is undefined.
    f.mask = run >= 32 ? 0xFFFFFFFFu : (((1u << run) - 1) << f.shift);
    f.max = run >= 32 ? 0xFFFFFFFFu : (1u << run) - 1;
    return f;
  }
  std::uint8_t get(std::uint32_t px) const {
    const std::uint64_t v = (px & mask) >> shift;
    // Scales with rounding to nearest: a 5-bit value of 16 gives (16 * 255 + 15) / 31 = 132, and
    // 31 gives 255. The product is 64-bit because a field may be up to 32 bits wide. `max` must
    // not be 0 here, as it is the divisor.
    return static_cast<std::uint8_t>((v * 255 + max / 2) / max);
  }
};

ImageLibError bmp_error(const char* what) { return format_error(InputFormat::Bmp, what); }

class BmpDecoder final : public StoredMetadataDecoder {
 public:
  BmpDecoder(FileReader file, bool icon) : file_(std::move(file)), icon_(icon) {}

  // Reads everything that comes before the pixels, in file order, since most steps continue from
  // where the last one left the reader. No method that reports or decodes the picture is
  // meaningful until this has returned no error.
  std::optional<ImageLibError> open() {
    const std::uint64_t start = file_.tell();
    std::uint64_t data_offset = 0;
    if (!icon_) {
      std::uint8_t fh[14];
      if (!file_.read_exact(fh, sizeof fh).ok()) return bmp_error("file header is cut off");
      if (fh[0] != 'B' || fh[1] != 'M') return bmp_error("not a bitmap file");
      // The stored offset counts from the start of the bitmap, which need not be position 0 of the
      // reader.
      data_offset = start + le32(fh + 10);
    }
    // Zero-filled, so fields beyond the end of a short header read as 0.
    std::uint8_t h[124] = {};
    const std::uint64_t header_start = file_.tell();
    if (!file_.read_exact(h, 4).ok()) return bmp_error("bitmap header is cut off");
    const std::uint32_t header_size = le32(h);
    if (header_size != 12 && (header_size < 16 || header_size > 4096)) return bmp_error("unknown bitmap header size");
    // Headers longer than the buffer are accepted: the first 124 bytes are kept and the rest
    // skipped, which leaves the reader at the palette or masks.
    const std::uint32_t read_size = std::min<std::uint32_t>(header_size, sizeof h);
    if (!file_.read_exact(h + 4, read_size - 4).ok()) return bmp_error("bitmap header is cut off");
    if (header_size > read_size && !file_.skip(header_size - read_size).ok()) return bmp_error("bitmap header is cut off");

    std::int64_t w = 0, hgt = 0;
    std::uint32_t compression = kBiRgb, colours_used = 0;
    std::uint32_t masks[4] = {0, 0, 0, 0};
    bool have_masks = false;
    std::uint32_t palette_entry = 4;
    // The 12-byte header has 16-bit unsigned sides, so its rows are never top-down, and its
    // palette entries are three bytes instead of four.
    if (header_size == 12) {
      w = le16(h + 4);
      hgt = le16(h + 6);
      bpp_ = le16(h + 10);
      palette_entry = 3;
    } else {
      w = static_cast<std::int32_t>(le32(h + 4));
      // The height is signed: a negative value marks rows stored from the top down.
      hgt = static_cast<std::int32_t>(le32(h + 8));
      bpp_ = le16(h + 14);
      // Optional fields are read when the header is long enough to hold them; otherwise the
      // defaults stand, meaning no compression and a full palette.
      if (header_size >= 20) compression = le32(h + 16);
      if (header_size >= 36) colours_used = le32(h + 32);
      const bool os2 = header_size < 40 || header_size == 64;
      // OS/2 headers give codes 3 and 4 other meanings, so this test has to come before code 3 is
      // taken for bit fields below.
      if (os2 && (compression == 3 || compression == 4)) {
        return unsupported_feature_error(InputFormat::Bmp, "OS/2 Huffman or RLE24 compression");
      }
      if (compression == kBiBitfields || compression == kBiAlphaBitfields) {
        // From 52 bytes on the masks are part of the header itself, with the alpha mask present
        // from 56 bytes.
        if (header_size >= 52) {
          masks[0] = le32(h + 40);
          masks[1] = le32(h + 44);
          masks[2] = le32(h + 48);
          if (header_size >= 56) masks[3] = le32(h + 52);
        } else {
          // Masks follow a 40-byte header: three, or four with alpha bit fields.
          std::uint8_t m[16];
          const std::size_t n = compression == kBiAlphaBitfields ? 16 : 12;
          if (!file_.read_exact(m, n).ok()) return bmp_error("bit-field masks are cut off");
          for (std::size_t i = 0; i < n / 4; ++i) masks[i] = le32(m + 4 * i);
        }
        have_masks = true;
      }
    }
    // INT32_MIN is refused because its magnitude does not fit a signed 32-bit height.
    if (w <= 0 || hgt == 0 || hgt == INT32_MIN) return bmp_error("invalid picture size");
    top_down_ = hgt < 0;
    if (hgt < 0) hgt = -hgt;
    if (icon_) {
      // Colour rows and the transparency mask share the height.
      hgt /= 2;
      // A stored height of 1 halves to 0, which the earlier check could not catch.
      if (hgt == 0) return bmp_error("invalid picture size");
    }
    width_ = static_cast<std::uint32_t>(w);
    height_ = static_cast<std::uint32_t>(hgt);
    compression_ = compression;

    // Later code shifts by `bpp_` and divides by it, so a depth of 0 or an odd one must be stopped
    // here.
    switch (bpp_) {
      case 1: case 2: case 4: case 8: case 16: case 24: case 32: break;
      default: return unsupported_feature_error(InputFormat::Bmp, "with this bit depth");
    }
    if (compression == kBiRle8 && bpp_ != 8) return bmp_error("RLE8 needs 8 bits per pixel");
    if (compression == kBiRle4 && bpp_ != 4) return bmp_error("RLE4 needs 4 bits per pixel");
    if ((compression == kBiBitfields || compression == kBiAlphaBitfields) && bpp_ != 16 && bpp_ != 32) {
      return bmp_error("bit fields need 16 or 32 bits per pixel");
    }
    if (compression != kBiRgb && compression != kBiRle8 && compression != kBiRle4 && compression != kBiBitfields &&
        compression != kBiAlphaBitfields) {
      return unsupported_feature_error(InputFormat::Bmp, "with this compression");
    }
    if ((compression == kBiRle4 || compression == kBiRle8) && top_down_) return bmp_error("top-down rows cannot be run-length coded");

    if (bpp_ <= 8) {
      const std::uint32_t max_entries = 1u << bpp_;
      // A count of 0 means a full palette. Larger counts are cut to what the depth can index,
      // which also keeps the read within `raw`.
      std::uint32_t entries = colours_used == 0 ? max_entries : std::min(colours_used, max_entries);
      // Writers of short palettes (old OS/2 headers have no count) still say where the pixels
      // start: the palette cannot reach past that.
      if (!icon_ && data_offset > file_.tell()) {
        // With pixels at 74, the reader at 26 and 3-byte entries, (74 - 26) / 3 leaves 16 entries
        // even if the depth allows 256.
        entries = static_cast<std::uint32_t>(std::min<std::uint64_t>(entries, (data_offset - file_.tell()) / palette_entry));
      }
      std::uint8_t raw[256 * 4];
      if (!file_.read_exact(raw, std::size_t{entries} * palette_entry).ok()) return bmp_error("palette is cut off");
      for (std::uint32_t i = 0; i < entries; ++i) {
        const std::uint8_t* e = raw + std::size_t{i} * palette_entry;
        // Entries are stored blue, green, red; the palette is kept in output order so rows can
        // copy from it directly. A fourth stored byte is ignored.
        palette_[i][0] = e[2];
        palette_[i][1] = e[1];
        palette_[i][2] = e[0];
        palette_[i][3] = 255;
      }
      for (std::uint32_t i = entries; i < 256; ++i) palette_[i][3] = 255;  // missing entries: opaque black
    }
    // Without masks, 16-bit pixels are five bits per channel and the top bit is ignored.
    if (bpp_ == 16 && !have_masks) {
      masks[0] = 0x7C00;
      masks[1] = 0x03E0;
      masks[2] = 0x001F;
      have_masks = true;
    }
    if (bpp_ == 32 && !have_masks) {
      masks[0] = 0x00FF0000;
      masks[1] = 0x0000FF00;
      masks[2] = 0x000000FF;
      // An icon's 32-bit rows carry alpha in the fourth byte.
      if (icon_) masks[3] = 0xFF000000;
      have_masks = true;
    }
    // Has to precede the choice of `kind_` below, which looks at the alpha field.
    for (int i = 0; i < 4; ++i) fields_[i] = Field::of(masks[i]);
    // An offset pointing back into the headers is a writer's mistake: the pixels follow them.
    if (icon_ || data_offset < file_.tell()) data_offset = file_.tell();
    // Stored before the profile is read, because that moves the reader; `read_picture()` seeks
    // back to this offset.
    data_offset_ = data_offset;

    // Version 5 headers may embed an ICC profile (a linked one names a file: never followed).
    if (header_size >= 124 && le32(h + 56) == 0x4D424544 /* 'MBED' */) read_profile(header_start + le32(h + 112), le32(h + 116));

    const bool rle = compression == kBiRle4 || compression == kBiRle8;
    // Icons need alpha for their mask and run-length pictures for skipped pixels. Other pictures
    // get it just when an alpha mask has set bits.
    const bool alpha = icon_ || rle || (bpp_ >= 16 && fields_[3].max != 0);
    kind_ = alpha ? PixelKind::Rgba8 : PixelKind::Rgb8;
    return std::nullopt;
  }

  std::uint32_t width() const override { return width_; }
  std::uint32_t height() const override { return height_; }
  PixelKind colour_type() const override { return kind_; }

  std::optional<ImageLibError> set_limits(const DecoderLimits& limits) override {
    return check_size_limits(limits, width_, height_);
  }

  std::optional<ImageLibError> read_picture(Picture& out) override {
    if (!file_.seek(data_offset_)) return bmp_error("pixel data offset lies past the end of the file");
    if (compression_ == kBiRle4 || compression_ == kBiRle8) return read_rle(out);
    // Rows are padded to a multiple of 4 bytes. At 5 pixels of 24 bits the stride is 16 bytes, of
    // which 15 are meaningful. The 64-bit arithmetic keeps wide rows from overflowing.
    const std::uint64_t stride = ((std::uint64_t{width_} * bpp_ + 31) / 32) * 4;
    const std::uint64_t meaningful = (std::uint64_t{width_} * bpp_ + 7) / 8;
    // Uncompressed rows have a known size: a file too short to hold them fails before the
    // picture is allocated.
    if (file_.window_end() > 0 && file_.window_end() - data_offset_ < stride * (height_ - 1) + meaningful) {
      return bmp_error("pixel data is cut off");
    }
    out = Picture(kind_, width_, height_);
    std::vector<std::uint8_t> row(stride);
    bool any_alpha = false;
    for (std::uint32_t i = 0; i < height_; ++i) {
      // The padding of the last row is often missing; the pixels themselves must be there.
      std::size_t have = 0;
      // A read may deliver less than asked for, so it repeats until the row is full or nothing
      // more comes.
      while (have < stride) {
        auto got = file_.read_some(row.data() + have, stride - have);
        if (!got.ok() || *got == 0) break;
        have += *got;
      }
      if (have < (i + 1 == height_ ? meaningful : stride)) return bmp_error("pixel data is cut off");
      const std::uint32_t y = top_down_ ? i : height_ - 1 - i;
      // `|=` does not short-circuit, so each row is converted even after alpha has been found.
      any_alpha |= convert_row(row.data(), out.row(y));
    }
    // The mask is read from the current position, directly after the last colour row, so no seek
    // may come between.
    if (icon_) apply_icon_mask(out, any_alpha);
    return std::nullopt;
  }

 private:
  // Returns whether any pixel had non-zero alpha (icons tell real alpha from an unused byte).
  bool convert_row(const std::uint8_t* in, std::uint8_t* out) const {
    const std::uint32_t w = width_;
    const bool rgba = kind_ == PixelKind::Rgba8;
    const std::size_t step = rgba ? 4 : 3;
    bool any_alpha = false;
    if (bpp_ <= 8) {
      const std::uint32_t per_byte = 8 / bpp_;
      const std::uint32_t mask = (1u << bpp_) - 1;
      for (std::uint32_t x = 0; x < w; ++x, out += step) {
        const std::uint32_t byte = in[x / per_byte];
        // The leftmost pixel sits in the highest bits. At 4 bits per pixel, x = 0 shifts by 4 and
        // x = 1 by 0.
        const std::uint32_t shift = 8 - bpp_ * (x % per_byte + 1);
        std::memcpy(out, palette_[(byte >> shift) & mask], step);
      }
      // The result matters for 32-bit icons alone, as lower depths use the mask whatever is
      // returned.
      return true;
    }
    if (bpp_ == 24) {
      for (std::uint32_t x = 0; x < w; ++x, in += 3, out += step) {
        out[0] = in[2];
        out[1] = in[1];
        out[2] = in[0];
        if (rgba) out[3] = 255;
      }
      return true;
    }
    // For the common 8-bit layout plain shifts give the same bytes as `Field::get()`, without
    // three divisions per pixel.
    const bool fast32 = bpp_ == 32 && fields_[0].mask == 0x00FF0000 && fields_[1].mask == 0x0000FF00 &&
                        fields_[2].mask == 0x000000FF;
    for (std::uint32_t x = 0; x < w; ++x, out += step) {
      std::uint32_t px;
      if (bpp_ == 16) {
        px = le16(in);
        in += 2;
      } else {
        px = le32(in);
        in += 4;
      }
      if (fast32) {
        out[0] = static_cast<std::uint8_t>(px >> 16);
        out[1] = static_cast<std::uint8_t>(px >> 8);
        out[2] = static_cast<std::uint8_t>(px);
      } else {
        // A channel without a mask becomes 0; the test also guards the division in `get()`.
        out[0] = fields_[0].max ? fields_[0].get(px) : 0;
        out[1] = fields_[1].max ? fields_[1].get(px) : 0;
        out[2] = fields_[2].max ? fields_[2].get(px) : 0;
      }
      if (rgba) {
        // Without an alpha mask the pixel is opaque, as in 16-bit icons before their mask is
        // applied.
        out[3] = fields_[3].max ? fields_[3].get(px) : 255;
        any_alpha |= out[3] != 0;
      }
    }
    return any_alpha;
  }

  // The 1-bit mask after an icon's colour rows: a set bit is a transparent pixel. 32-bit icons
  // use their own alpha unless every alpha byte is zero (older icons leave it unused).
  void apply_icon_mask(Picture& out, bool any_alpha) {
    const bool use_mask = bpp_ < 32 || !any_alpha;
    if (!use_mask) return;
    // All alpha bytes are zero at this point, so they are first made opaque; otherwise the whole
    // icon would stay invisible, since the mask only clears alpha.
    if (bpp_ == 32) {
      for (std::uint32_t y = 0; y < height_; ++y) {
        std::uint8_t* p = out.row(y);
        for (std::uint32_t x = 0; x < width_; ++x) p[4 * x + 3] = 255;
      }
    }
    // Mask rows hold one bit per pixel with the same 4-byte padding: a width of 48 takes 8 bytes.
    const std::uint64_t stride = ((std::uint64_t{width_} + 31) / 32) * 4;
    std::vector<std::uint8_t> row(stride);
    for (std::uint32_t i = 0; i < height_; ++i) {
      // A missing mask leaves the picture opaque.
      if (!file_.read_exact(row.data(), stride).ok()) return;
      const std::uint32_t y = top_down_ ? i : height_ - 1 - i;
      std::uint8_t* p = out.row(y);
      for (std::uint32_t x = 0; x < width_; ++x) {
        // The highest bit of a byte is the leftmost pixel. Colour is left alone and only alpha is
        // cleared.
        if ((row[x / 8] >> (7 - x % 8)) & 1) p[4 * x + 3] = 0;
      }
    }
  }

  // The profile is optional: if it is empty, too large, out of bounds or unreadable, the picture
  // decodes without it. The reader is left wherever this ends.
  void read_profile(std::uint64_t offset, std::uint64_t size) {
    constexpr std::uint64_t kMaxProfile = 16u << 20;
    // Size and range are tested before the buffer is allocated, so a false length in the header
    // cannot ask for more than 16 MiB.
    if (size == 0 || size > kMaxProfile || offset + size > file_.window_end() || !file_.seek(offset)) return;
    ByteBlock profile(static_cast<std::size_t>(size));
    if (file_.read_exact(profile.data(), profile.size()).ok()) icc_ = std::move(profile);
  }

  // Run-length rows, bottom-up. Data that ends early leaves the rest transparent.
  std::optional<ImageLibError> read_rle(Picture& out) {
    // Zeroed pixels are transparent, which is what skipped or missing run data leaves behind.
    out = Picture::zeroed(PixelKind::Rgba8, width_, height_);
    const bool four = compression_ == kBiRle4;
    std::uint32_t x = 0, y = 0;  // y counts from the bottom row
    // Writes one palette colour if the position lies inside the picture. `x` advances either way,
    // so runs past the right edge are dropped rather than wrapped to the next row.
    auto put = [&](std::uint32_t index) {
      if (x < width_ && y < height_) std::memcpy(out.row(height_ - 1 - y) + std::size_t{x} * 4, palette_[index & 0xFF], 4);
      ++x;
    };
    for (;;) {
      std::uint8_t pair[2];
      if (!file_.read_exact(pair, 2).ok()) break;
      if (pair[0] > 0) {
        const std::uint32_t count = pair[0];
        for (std::uint32_t i = 0; i < count && x < width_; ++i) {
          // A 4-bit run alternates the two halves of its byte: count 5 with 0x37 gives 3, 7, 3, 7,
          // 3.
          put(four ? ((i % 2 == 0) ? pair[1] >> 4 : pair[1] & 0x0F) : pair[1]);
        }
        continue;
      }
      if (pair[1] == 0) {  // end of line
        x = 0;
        ++y;
        if (y >= height_) break;
      } else if (pair[1] == 1) {  // end of bitmap
        break;
      } else if (pair[1] == 2) {  // move right and up
        std::uint8_t delta[2];
        if (!file_.read_exact(delta, 2).ok()) break;
        // The move is relative to the current position. It may take `x` past the right edge, where
        // `put()` ignores pixels until the next end of line.
        x += delta[0];
        y += delta[1];
        if (y >= height_) break;
      } else {  // a literal run, padded to 16 bits
        const std::uint32_t count = pair[1];
        const std::uint32_t bytes = four ? (count + 1) / 2 : count;
        std::uint8_t literal[256];
        // Five literal pixels take 5 bytes padded to 6 at 8 bits, or 3 padded to 4 at 4 bits. The
        // largest count, 255, pads to 256 and just fits `literal`.
        const std::uint32_t padded = (bytes + 1) & ~1u;
        if (!file_.read_exact(literal, padded).ok()) break;
        for (std::uint32_t i = 0; i < count; ++i) {
          put(four ? ((i % 2 == 0) ? literal[i / 2] >> 4 : literal[i / 2] & 0x0F) : literal[i]);
        }
      }
    }
    return std::nullopt;
  }

  FileReader file_;
  bool icon_;
  std::uint32_t width_ = 0, height_ = 0;
  std::uint16_t bpp_ = 0;
  std::uint32_t compression_ = kBiRgb;
  bool top_down_ = false;
  // Position of the first pixel byte in the reader, already corrected for offsets that point into
  // the headers.
  std::uint64_t data_offset_ = 0;
  // RGBA entries. All 256 exist at every depth, so an index beyond the stored palette still finds
  // an opaque black entry.
  std::uint8_t palette_[256][4] = {};
  // Red, green, blue and alpha, in that order; used for 16-bit and 32-bit pixels.
  Field fields_[4];
  PixelKind kind_ = PixelKind::Rgb8;
};

// Hands out a decoder only after `open()` has succeeded; on failure the result holds a null
// decoder and the error.
DecoderBuild build(FileReader file, bool icon) {
  auto decoder = std::make_unique<BmpDecoder>(std::move(file), icon);
  if (auto error = decoder->open()) return DecoderBuild{nullptr, std::move(*error)};
  return DecoderBuild{std::move(decoder), {}};
}

}  // namespace

DecoderBuild open_bmp_decoder(FileReader file) { return build(std::move(file), false); }
DecoderBuild open_icon_bmp_decoder(FileReader file) { return build(std::move(file), true); }

}  // namespace korvane
