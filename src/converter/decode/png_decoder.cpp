#include "converter/decode/png_decoder.h"

#include <csetjmp>
#include <cstring>
#include <vector>

#include <png.h>

#include "converter/decode/decoder_errors.h"
#include "converter/decode/exif_orientation.h"
#include "converter/decode/orientation.h"
#include "converter/decode/stored_metadata_decoder.h"

namespace korvane {

namespace {

// The largest chunk libpng may hold in memory, or inflate a compressed chunk to: the largest
// metadata block the converter carries (an XMP packet of 16 MiB), with room for a key.
constexpr png_alloc_size_t kChunkMemoryLimit = 16 * 1024 * 1024 + 4096;

// A private ancillary chunk name that no reader knows: libpng skips such a chunk unread.
constexpr png_byte kSkippedChunkName[4] = {'k', 'v', 'S', 'k'};

struct PngContext {
  FileReader file;
  std::jmp_buf jump;
  char message[256] = {};
  bool out_of_memory = false;
  bool animated = false;
};

extern "C" void on_png_error(png_structp png, png_const_charp text) {
  auto* ctx = static_cast<PngContext*>(png_get_error_ptr(png));
  std::snprintf(ctx->message, sizeof ctx->message, "%s", text != nullptr ? text : "unknown error");
  // Sizes are checked against the picture budget before libpng allocates by them, so a
  // failed allocation here means the system itself has no memory to give.
  ctx->out_of_memory = strcasestr(ctx->message, "memory") != nullptr;
  std::longjmp(ctx->jump, 1);
}

// Warnings (bad ancillary chunks, benign errors) are not printed.
extern "C" void on_png_warning(png_structp, png_const_charp) {}

// libpng reads a chunk's data into memory by the length its header declares, and with
// benign errors on (as release builds of libpng have them) its own length check only warns.
// So each chunk header is checked here, before libpng sees it: no chunk may run past the end
// of the file, and an ancillary chunk longer than the metadata limit is renamed to a private
// name, which libpng skips without reading it into memory (its CRC then fails, which only
// warns for an ancillary chunk). Image data is streamed and never held whole.
void check_chunk_header(png_structp png, PngContext& ctx, png_bytep header) {
  const std::uint64_t length = (std::uint64_t{header[0]} << 24) | (std::uint64_t{header[1]} << 16) |
                               (std::uint64_t{header[2]} << 8) | header[3];
  png_bytep name = header + 4;
  if (std::memcmp(name, "IDAT", 4) == 0) return;
  const std::uint64_t end = ctx.file.window_end();
  const std::uint64_t left = end > ctx.file.tell() ? end - ctx.file.tell() : 0;
  if (end > 0 && length + 4 > left) png_error(png, "chunk data is longer than the rest of the file");
  const bool ancillary = (name[0] & 0x20) != 0;
  if (ancillary && length > kChunkMemoryLimit) std::memcpy(name, kSkippedChunkName, 4);
}

extern "C" void on_png_read(png_structp png, png_bytep out, png_size_t n) {
  auto* ctx = static_cast<PngContext*>(png_get_io_ptr(png));
  if (!ctx->file.read_exact(out, n).ok()) png_error(png, "Read error: unexpected end of file");
  if (n == 8 && (png_get_io_state(png) & PNG_IO_MASK_LOC) == PNG_IO_CHUNK_HDR) check_chunk_header(png, *ctx, out);
}

// Chunks libpng does not know: the animation chunks are noted and dropped, the rest left to
// libpng's defaults (an unknown critical chunk is an error).
extern "C" int on_png_unknown_chunk(png_structp png, png_unknown_chunkp chunk) {
  auto* ctx = static_cast<PngContext*>(png_get_user_chunk_ptr(png));
  if (std::memcmp(chunk->name, "acTL", 4) == 0) {
    ctx->animated = true;
    return 1;
  }
  if (std::memcmp(chunk->name, "fcTL", 4) == 0 || std::memcmp(chunk->name, "fdAT", 4) == 0) return 1;
  return 0;
}

// See the JPEG decoder: libpng errors jump back here; `body` keeps no destructible C++ object
// alive across a library call.
template <typename Body>
[[gnu::noinline]] bool guarded(PngContext& ctx, Body&& body) {
  if (setjmp(ctx.jump) != 0) return false;
  body();
  return true;
}

// ImageMagick's legacy "Raw profile type <name>" text: a newline, the name, the length in
// decimal, then the bytes in hexadecimal over many lines.
std::optional<ByteBlock> raw_profile_bytes(const char* text, std::size_t length) {
  std::size_t i = 0;
  auto skip_space = [&] {
    while (i < length && (text[i] == '\n' || text[i] == ' ' || text[i] == '\r' || text[i] == '\t')) ++i;
  };
  skip_space();
  while (i < length && text[i] != '\n') ++i;  // the profile's name
  skip_space();
  std::uint64_t declared = 0;
  bool any_digit = false;
  while (i < length && text[i] >= '0' && text[i] <= '9' && declared < (std::uint64_t{1} << 32)) {
    declared = declared * 10 + static_cast<std::uint64_t>(text[i] - '0');
    any_digit = true;
    ++i;
  }
  if (!any_digit || declared == 0 || declared > (length - i) / 2) return std::nullopt;
  ByteBlock out;
  out.reserve(static_cast<std::size_t>(declared));
  int high = -1;
  for (; i < length && out.size() < declared; ++i) {
    const char c = text[i];
    int v;
    if (c >= '0' && c <= '9') v = c - '0';
    else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
    else if (c == '\n' || c == ' ' || c == '\r' || c == '\t') continue;
    else return std::nullopt;
    if (high < 0) {
      high = v;
    } else {
      out.push_back(static_cast<std::uint8_t>((high << 4) | v));
      high = -1;
    }
  }
  if (out.size() != declared) return std::nullopt;
  return out;
}

class PngDecoder final : public StoredMetadataDecoder {
 public:
  explicit PngDecoder(FileReader file) : ctx_{std::move(file)} {}

  ~PngDecoder() override {
    if (png_ != nullptr) png_destroy_read_struct(&png_, info_ != nullptr ? &info_ : nullptr, nullptr);
  }

  std::optional<ImageLibError> open() {
    png_ = png_create_read_struct(PNG_LIBPNG_VER_STRING, &ctx_, on_png_error, on_png_warning);
    if (png_ == nullptr) return out_of_memory_error();
    info_ = png_create_info_struct(png_);
    if (info_ == nullptr) return out_of_memory_error();
    int depth = 0, colour = 0;
    bool trns = false;
    const bool ok = guarded(ctx_, [&] {
      png_set_read_fn(png_, &ctx_, on_png_read);
      // The picture budget decides the size; no side ceiling beyond what PNG allows.
      png_set_user_limits(png_, 0x7fffffff, 0x7fffffff);
      png_set_chunk_malloc_max(png_, kChunkMemoryLimit);
      png_set_benign_errors(png_, 1);
      png_set_read_user_chunk_fn(png_, &ctx_, on_png_unknown_chunk);
      png_read_info(png_, info_);
      png_uint_32 w = 0, h = 0;
      png_get_IHDR(png_, info_, &w, &h, &depth, &colour, nullptr, nullptr, nullptr);
      width_ = w;
      height_ = h;
      trns = png_get_valid(png_, info_, PNG_INFO_tRNS) != 0;
    });
    if (!ok) return error();
    // The kind is known from the header alone: the facts need no row set-up, and nothing that
    // allocates by the picture's width happens before the caller has checked its size.
    kind_ = decoded_kind(colour, depth, trns);
    collect_metadata();
    return std::nullopt;
  }

  bool animated() const { return ctx_.animated; }

  std::uint32_t width() const override { return width_; }
  std::uint32_t height() const override { return height_; }
  PixelKind colour_type() const override { return kind_; }

  std::optional<ImageLibError> set_limits(const DecoderLimits& limits) override {
    if (auto error = check_size_limits(limits, width_, height_)) return error;
    max_alloc_ = limits.max_alloc;
    // Its chunk buffers (profiles, text) are capped by what the budget leaves too.
    if (limits.max_alloc < kChunkMemoryLimit) {
      png_set_chunk_malloc_max(png_, std::max<png_alloc_size_t>(limits.max_alloc, 1));
    }
    return std::nullopt;
  }

  std::optional<ImageLibError> read_picture(Picture& out) override { return read_picture_oriented(out, 1); }

  std::optional<ImageLibError> read_picture_oriented(Picture& out, std::uint8_t orientation) override {
    if (auto error = prepare_rows()) return error;
    if (passes_ > 1) {
      // Interlaced rows arrive in several passes over the whole picture: read upright, then turn.
      out = Picture(kind_, width_, height_);
      rows_.resize(height_);
      for (std::uint32_t y = 0; y < height_; ++y) rows_[y] = out.row(y);
      if (!guarded(ctx_, [&] { png_read_image(png_, rows_.data()); })) return error();
      finish();
      apply_orientation(out, orientation);
      return std::nullopt;
    }
    out = orientation_swaps_sides(orientation) ? Picture(kind_, height_, width_) : Picture(kind_, width_, height_);
    OrientedRowWriter writer(out, width_, height_, orientation);
    std::uint32_t y = 0;
    const bool ok = guarded(ctx_, [&] {
      for (; y < height_; ++y) {
        png_read_row(png_, writer.row(y), nullptr);
        writer.commit(y);
      }
    });
    if (!ok) return error();
    finish();
    return std::nullopt;
  }

 private:
  static PixelKind decoded_kind(int colour, int depth, bool trns) {
    const bool sixteen = depth == 16;
    const bool alpha = trns || (colour & PNG_COLOR_MASK_ALPHA) != 0;
    if ((colour & PNG_COLOR_MASK_COLOR) == 0) {
      if (alpha) return sixteen ? PixelKind::La16 : PixelKind::La8;
      return sixteen ? PixelKind::L16 : PixelKind::L8;
    }
    if (alpha) return sixteen ? PixelKind::Rgba16 : PixelKind::Rgba8;
    return sixteen ? PixelKind::Rgb16 : PixelKind::Rgb8;
  }

  // Sets up libpng's transforms and row buffers. libpng holds two rows of the decoded width
  // (the current and the previous one), and an interlaced picture needs a pointer per row:
  // these must fit in what the budget leaves beside the picture, or a header of a few bytes
  // could take gigabytes.
  std::optional<ImageLibError> prepare_rows() {
    int depth = 0, colour = 0, interlace = 0;
    png_get_IHDR(png_, info_, nullptr, nullptr, &depth, &colour, &interlace, nullptr, nullptr);
    const std::uint64_t total = picture_byte_size(kind_, width_, height_);
    const std::uint64_t row_bytes = std::uint64_t{width_} * channel_count(kind_) * bytes_per_sample(kind_);
    const std::uint64_t working =
        2 * (row_bytes + 64) + (interlace != PNG_INTERLACE_NONE ? std::uint64_t{height_} * sizeof(png_bytep) : 0);
    if (total > kPictureMemoryCeiling || working > std::min(max_alloc_, kPictureMemoryCeiling - total)) {
      return limit_error("Image size exceeds limit");
    }
    const bool trns = png_get_valid(png_, info_, PNG_INFO_tRNS) != 0;
    const bool ok = guarded(ctx_, [&] {
      if (colour == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png_);
      if (colour == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png_);
      if (trns) png_set_tRNS_to_alpha(png_);
      if (depth == 16) png_set_swap(png_);
      passes_ = png_set_interlace_handling(png_);
      png_read_update_info(png_, info_);
    });
    if (!ok) return error();
    if (png_get_rowbytes(png_, info_) != row_bytes) return format_error(InputFormat::Png, "unexpected row layout");
    return std::nullopt;
  }

  ImageLibError error() const {
    if (ctx_.out_of_memory) return out_of_memory_error();
    return format_error(InputFormat::Png, ctx_.message);
  }

  // Chunks after the image data (text, eXIf) are read too; a damaged tail after complete pixel
  // data does not fail the picture.
  void finish() {
    if (guarded(ctx_, [&] { png_read_end(png_, info_); })) collect_metadata();
  }

  void collect_metadata() {
    png_charp name = nullptr;
    int compression = 0;
    png_bytep profile = nullptr;
    png_uint_32 profile_len = 0;
    if (!icc_ && png_get_iCCP(png_, info_, &name, &compression, &profile, &profile_len) != 0 && profile != nullptr) {
      icc_ = MetadataBundle::block(ByteBlock(profile, profile + profile_len));
    }
    png_bytep exif = nullptr;
    png_uint_32 exif_len = 0;
    if (!exif_ && png_get_eXIf_1(png_, info_, &exif_len, &exif) != 0 && exif != nullptr) {
      ByteBlock block(exif, exif + exif_len);
      strip_exif_prefix(block);
      exif_ = MetadataBundle::block(std::move(block));
    }
    png_textp text = nullptr;
    int count = 0;
    if (png_get_text(png_, info_, &text, &count) <= 0) return;
    for (int i = 0; i < count && !xmp_; ++i) {
      if (text[i].key == nullptr || std::strcmp(text[i].key, "XML:com.adobe.xmp") != 0) continue;
      if (text[i].compression < PNG_ITXT_COMPRESSION_NONE) continue;  // XMP lives in iTXt only
      const auto* p = reinterpret_cast<const std::uint8_t*>(text[i].text);
      const std::size_t len = text[i].itxt_length;
      if (p != nullptr && len > 0) xmp_ = MetadataBundle::block(ByteBlock(p, p + len));
    }
    // Files written by ImageMagick keep XMP, EXIF and IPTC as hexadecimal text instead.
    for (int i = 0; i < count; ++i) {
      if (text[i].key == nullptr || text[i].text == nullptr || std::strncmp(text[i].key, "Raw profile type ", 17) != 0) {
        continue;
      }
      const char* kind = text[i].key + 17;
      const std::size_t len = text[i].compression >= PNG_ITXT_COMPRESSION_NONE ? text[i].itxt_length : text[i].text_length;
      if (!xmp_ && std::strcmp(kind, "xmp") == 0) {
        xmp_ = raw_profile_bytes(text[i].text, len);
      } else if (!exif_ && std::strcmp(kind, "exif") == 0) {
        if (auto block = raw_profile_bytes(text[i].text, len)) {
          strip_exif_prefix(*block);
          exif_ = MetadataBundle::block(std::move(*block));
        }
      } else if (!iptc_ && std::strcmp(kind, "iptc") == 0) {
        iptc_ = raw_profile_bytes(text[i].text, len);
      }
    }
  }

  PngContext ctx_;
  png_structp png_ = nullptr;
  png_infop info_ = nullptr;
  std::uint32_t width_ = 0;
  std::uint32_t height_ = 0;
  PixelKind kind_ = PixelKind::Rgba8;
  std::uint64_t max_alloc_ = kPictureMemoryCeiling;
  int passes_ = 1;
  std::vector<png_bytep> rows_;
};

}  // namespace

DecoderBuild open_png_decoder(FileReader file) {
  auto decoder = std::make_unique<PngDecoder>(std::move(file));
  if (auto error = decoder->open()) return DecoderBuild{nullptr, std::move(*error)};
  const bool animated = decoder->animated();
  return DecoderBuild{std::move(decoder), {}, animated};
}

}  // namespace korvane
