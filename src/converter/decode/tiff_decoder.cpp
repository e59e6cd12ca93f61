/*
 * Decodes the first directory of a TIFF through libtiff, which pulls its bytes from a FileReader
 * by way of the callbacks below. Opening reads the tags and picks one of two routes: grey or RGB
 * samples of common widths are read raw and reshaped by the row converters, and what is left goes
 * to libtiff's own RGBA reader or is refused. That choice is kept in the layout, the pixel kind
 * and a few flags, so opening has to succeed before a picture is read. Errors inside libtiff
 * arrive through a callback that records them in a context shared with the decoder, which turns
 * them into the returned error.
 */
#include "converter/decode/tiff_decoder.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <tiffio.h>

#include "converter/decode/decoder_errors.h"
#include "converter/decode/orientation.h"
#include "converter/decode/stored_metadata_decoder.h"

namespace korvane {

namespace {

// The one object libtiff's callbacks are given, both as I/O handle and as error user data. Its
// address is registered while opening, so it has to stay put until TIFFClose has run.
struct TiffContext {
  FileReader file;
  // Holds the latest message; each new report overwrites the one before.
  std::string error;
  std::uint32_t error_count = 0;  // errors libtiff reported, including those it carried on after
  // Like out_of_memory, stays set once raised, so later failures of the same decoder are reported
  // as that kind too.
  bool limit = false;
  bool out_of_memory = false;
};

// Sorts errors by their text, because libtiff passes no error code here. A message longer than 511
// characters is cut by vsnprintf, and the searches below then see the shortened text.
extern "C" int on_tiff_error(TIFF*, void* user, const char* module, const char* fmt, va_list ap) {
  auto* ctx = static_cast<TiffContext*>(user);
  char text[512];
  std::vsnprintf(text, sizeof text, fmt, ap);
  ctx->error = module != nullptr && *module != '\0' ? std::string(module) + ": " + text : std::string(text);
  // Some libtiff versions report an oversized strip byte count, which they then limit and
  // read, as an error; the codecs report real damage in that strip themselves.
  if (strstr(text, "Limiting to") == nullptr) ++ctx->error_count;
  // An allocation past the ceiling given in the open options is the budget's refusal; any
  // other failed allocation means the system has no memory to give.
  if (strcasestr(text, "beyond the") != nullptr && strcasestr(text, "limit") != nullptr) {
    ctx->limit = true;
  } else if (strcasestr(text, "memory") != nullptr && (strcasestr(text, "alloc") != nullptr ||
                                                      strcasestr(text, "out of") != nullptr)) {
    ctx->out_of_memory = true;
  }
  return 1;  // handled: nothing is printed
}

// Warnings are swallowed and leave the context untouched, so they cannot fail a picture the way a
// counted error does.
extern "C" int on_tiff_warning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// Loops because read_some may deliver less than was asked for. End of data gives a short count,
// and a failure after some bytes does too; -1 is returned when the failure comes before the first
// byte.
extern "C" tmsize_t tiff_read(thandle_t h, void* out, tmsize_t n) {
  auto* ctx = static_cast<TiffContext*>(h);
  if (n <= 0) return 0;
  std::size_t have = 0;
  auto* bytes = static_cast<std::uint8_t*>(out);
  while (have < static_cast<std::size_t>(n)) {
    auto got = ctx->file.read_some(bytes + have, static_cast<std::size_t>(n) - have);
    if (!got.ok()) return have > 0 ? static_cast<tmsize_t>(have) : -1;
    if (*got == 0) break;
    have += *got;
  }
  return static_cast<tmsize_t>(have);
}

extern "C" tmsize_t tiff_write(thandle_t, void*, tmsize_t) { return -1; }

// The offset type is unsigned, so a backward seek arrives as a huge number and becomes negative
// again through the signed cast. With window_end at 1000, SEEK_END and an offset of -10 give 990.
// SEEK_SET keeps the base at 0; a target below zero is refused before the reader is touched.
extern "C" toff_t tiff_seek(thandle_t h, toff_t offset, int whence) {
  auto* ctx = static_cast<TiffContext*>(h);
  std::int64_t base = 0;
  if (whence == SEEK_CUR) base = static_cast<std::int64_t>(ctx->file.tell());
  if (whence == SEEK_END) base = static_cast<std::int64_t>(ctx->file.window_end());
  const std::int64_t target = base + static_cast<std::int64_t>(offset);
  if (target < 0 || !ctx->file.seek(static_cast<std::uint64_t>(target))) return static_cast<toff_t>(-1);
  return static_cast<toff_t>(target);
}

// Nothing to close: the reader is a member of the context and goes away with the decoder.
extern "C" int tiff_close(thandle_t) { return 0; }
extern "C" toff_t tiff_size(thandle_t h) { return static_cast<TiffContext*>(h)->file.window_end(); }
// Zero tells libtiff that no mapping exists, so its reads go through tiff_read.
extern "C" int tiff_map(thandle_t, void**, toff_t*) { return 0; }
extern "C" void tiff_unmap(thandle_t, void*, toff_t) {}

// Width and type of one stored sample. It selects the template instance in convert_row, and
// RowLayout::src_bytes has to agree with it.
enum class Src : std::uint8_t { U8, U16, F16, F32, F64 };

// How the stored samples of one pixel become the picture's samples.
struct RowLayout {
  std::uint32_t spp = 1;        // stored samples per pixel
  std::uint32_t colour = 1;     // 1 (grey) or 3 (RGB)
  bool alpha = false;           // the first extra sample is alpha
  bool associated = false;      // ... and it is premultiplied
  bool invert = false;          // white is zero
  bool expand_grey = false;     // grey floats become RGB (there is no grey float kind)
  Src src = Src::U8;
  std::uint32_t src_bytes = 1;
};

// Widens an IEEE half to a float by rebuilding the bits: the exponent bias goes from 15 to 127 and
// the mantissa from 10 to 23 bits. 0x3C00 has exponent 15, which becomes 127, so the result is
// 1.0.
float half_to_float(std::uint16_t h) {
  const std::uint32_t sign = (h & 0x8000u) << 16;
  std::uint32_t exp = (h >> 10) & 0x1F;
  std::uint32_t mant = h & 0x3FF;
  std::uint32_t bits;
  if (exp == 0) {
    if (mant == 0) {
      bits = sign;
    } else {
      // A subnormal half is a normal float, so the mantissa is shifted until its leading one
      // reaches bit 10, lowering the exponent each time. 0x0001 needs ten shifts, taking the
      // exponent from 113 to 103, which is 2^-24. Mantissa zero must be handled before this, or
      // the loop would never end.
      exp = 127 - 15 + 1;
      while ((mant & 0x400) == 0) {
        mant <<= 1;
        --exp;
      }
      bits = sign | (exp << 23) | ((mant & 0x3FF) << 13);
    }
  } else if (exp == 31) {
    // Infinity and NaN keep their mantissa, so a NaN stays a NaN.
    bits = sign | 0x7F800000u | (mant << 13);
  } else {
    bits = sign | ((exp + 127 - 15) << 23) | (mant << 13);
  }
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

// Reads one stored sample as a float. The type names the storage, so uint16_t here means a half
// float and not an integer. The copies through memcpy allow any alignment of the row bytes.
template <typename S>
float load_float(const std::uint8_t* p);
template <>
float load_float<float>(const std::uint8_t* p) {
  float f;
  std::memcpy(&f, p, 4);
  return f;
}
template <>
float load_float<double>(const std::uint8_t* p) {
  double d;
  std::memcpy(&d, p, 8);
  return static_cast<float>(d);
}
template <>
float load_float<std::uint16_t>(const std::uint8_t* p) {
  std::uint16_t h;
  std::memcpy(&h, p, 2);
  return half_to_float(h);
}

// Integer samples of 8 or 16 bits: channel selection, inversion and straight alpha.
template <typename T>
void convert_int_row(const std::uint8_t* src_bytes, std::uint8_t* dst_bytes, std::uint32_t w, const RowLayout& l) {
  // The full-scale value for the sample width: it stands for opaque alpha and is the pivot for
  // inversion.
  constexpr std::uint32_t kMax = sizeof(T) == 1 ? 255u : 65535u;
  const auto* src = reinterpret_cast<const T*>(src_bytes);
  auto* dst = reinterpret_cast<T*>(dst_bytes);
  const std::uint32_t out_ch = l.colour + (l.alpha ? 1 : 0);
  // The source advances by all stored samples and the target by the kept ones, so surplus samples
  // are skipped: RGB with two extras steps 5 in and 4 out.
  for (std::uint32_t x = 0; x < w; ++x, src += l.spp, dst += out_ch) {
    std::uint32_t a = l.alpha ? src[l.colour] : kMax;
    for (std::uint32_t c = 0; c < l.colour; ++c) {
      std::uint32_t v = src[c];
      if (l.invert) v = kMax - v;
      // Divides the premultiplied colour by alpha, rounding to nearest: at 8 bits, v = 64 and a =
      // 128 give (16320 + 64) / 128 = 128. The clamp catches colour larger than its alpha, and
      // alpha 0 gives black instead of a division by zero. The largest 16-bit numerator, 65535 *
      // 65535 + 32767, still fits in 32 bits.
      if (l.associated) v = a == 0 ? 0 : std::min<std::uint32_t>(kMax, (v * kMax + a / 2) / a);
      dst[c] = static_cast<T>(v);
    }
    if (l.alpha) dst[l.colour] = static_cast<T>(a);
  }
}

// Float counterpart of convert_int_row for the three stored float widths; the output is 32-bit
// float throughout. Values are not clamped, so samples above 1.0 survive.
template <typename S>
void convert_float_row(const std::uint8_t* src, std::uint8_t* dst_bytes, std::uint32_t w, const RowLayout& l) {
  auto* dst = reinterpret_cast<float*>(dst_bytes);
  const std::uint32_t out_colour = l.expand_grey ? 3 : l.colour;
  const std::uint32_t out_ch = out_colour + (l.alpha ? 1 : 0);
  const std::size_t step = l.src_bytes;
  for (std::uint32_t x = 0; x < w; ++x, src += step * l.spp, dst += out_ch) {
    const float a = l.alpha ? load_float<S>(src + step * l.colour) : 1.0f;
    float c[3] = {0.0f, 0.0f, 0.0f};
    for (std::uint32_t i = 0; i < l.colour; ++i) {
      float v = load_float<S>(src + step * i);
      // Inversion takes 1.0 as white, the float equivalent of the integer full scale.
      if (l.invert) v = 1.0f - v;
      if (l.associated) v = a == 0.0f ? 0.0f : v / a;
      c[i] = v;
    }
    if (l.expand_grey) c[1] = c[2] = c[0];
    for (std::uint32_t i = 0; i < out_colour; ++i) dst[i] = c[i];
    if (l.alpha) dst[out_colour] = a;
  }
}

// Converts one interleaved row of w pixels. The target needs room for the channels of the
// decoder's pixel kind, which open_direct derives from the same layout.
void convert_row(const std::uint8_t* src, std::uint8_t* dst, std::uint32_t w, const RowLayout& l) {
  switch (l.src) {
    case Src::U8: convert_int_row<std::uint8_t>(src, dst, w, l); break;
    case Src::U16: convert_int_row<std::uint16_t>(src, dst, w, l); break;
    case Src::F16: convert_float_row<std::uint16_t>(src, dst, w, l); break;
    case Src::F32: convert_float_row<float>(src, dst, w, l); break;
    case Src::F64: convert_float_row<double>(src, dst, w, l); break;
  }
}

// Keeps the libtiff handle open between opening and reading. The metadata getters come from the
// base class, but orientation is overridden because it is taken from the TIFF tag and not from an
// EXIF block.
class TiffDecoder final : public StoredMetadataDecoder {
 public:
  explicit TiffDecoder(FileReader file) : ctx_{std::move(file), {}, false} {}

  // The handle may be null when opening failed. Closing here happens before the members are
  // destroyed, so libtiff can still use the context while it shuts down.
  ~TiffDecoder() override {
    if (tif_ != nullptr) TIFFClose(tif_);
  }

  // Must be called once, before anything else. It returns an error or leaves size, pixel kind,
  // metadata and the reading route settled; no pixels are decoded yet.
  std::optional<ImageLibError> open() {
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (options == nullptr) return out_of_memory_error();
    TIFFOpenOptionsSetErrorHandlerExtR(options, on_tiff_error, &ctx_);
    TIFFOpenOptionsSetWarningHandlerExtR(options, on_tiff_warning, &ctx_);
    // No single allocation of libtiff may exceed the per-picture budget.
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, static_cast<tmsize_t>(kPictureMemoryCeiling));
    // The "m" in the mode turns off memory mapping, in line with tiff_map. The options can be
    // freed right after, whether or not the open succeeded.
    tif_ = TIFFClientOpenExt("input", "rm", &ctx_, tiff_read, tiff_write, tiff_seek, tiff_close, tiff_size, tiff_map,
                             tiff_unmap, options);
    TIFFOpenOptionsFree(options);
    if (tif_ == nullptr) return error("cannot read the TIFF header or first directory");

    std::uint32_t w = 0, h = 0;
    if (!TIFFGetField(tif_, TIFFTAG_IMAGEWIDTH, &w) || !TIFFGetField(tif_, TIFFTAG_IMAGELENGTH, &h) || w == 0 || h == 0) {
      return format_error(InputFormat::Tiff, "missing or zero image size");
    }
    width_ = w;
    height_ = h;
    std::uint16_t bps = 1, spp = 1, sf = SAMPLEFORMAT_UINT, planar = PLANARCONFIG_CONTIG, compression = COMPRESSION_NONE;
    std::uint16_t photometric = 0, orientation = ORIENTATION_TOPLEFT;
    TIFFGetFieldDefaulted(tif_, TIFFTAG_BITSPERSAMPLE, &bps);
    TIFFGetFieldDefaulted(tif_, TIFFTAG_SAMPLESPERPIXEL, &spp);
    TIFFGetFieldDefaulted(tif_, TIFFTAG_SAMPLEFORMAT, &sf);
    TIFFGetFieldDefaulted(tif_, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tif_, TIFFTAG_COMPRESSION, &compression);
    TIFFGetFieldDefaulted(tif_, TIFFTAG_ORIENTATION, &orientation);
    // Without a photometric tag the sample count decides: three or more samples are read as RGB,
    // fewer as grey with black at zero.
    if (!TIFFGetField(tif_, TIFFTAG_PHOTOMETRIC, &photometric)) {
      photometric = spp >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
    }
    // Values outside 1 to 8 become 0, meaning no orientation is given.
    orientation_ = orientation >= 1 && orientation <= 8 ? static_cast<std::uint8_t>(orientation) : 0;
    planar_separate_ = planar == PLANARCONFIG_SEPARATE;
    read_metadata();

    if (compression == COMPRESSION_JPEG && photometric == PHOTOMETRIC_YCBCR) {
      // Let the JPEG codec hand out RGB rows; the data is then plain 8-bit RGB.
      TIFFSetField(tif_, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
      photometric = PHOTOMETRIC_RGB;
    }
    // Stays 0 for palette, CMYK and other interpretations, which keeps them off the direct route.
    std::uint32_t colour = 0;
    if (photometric == PHOTOMETRIC_RGB) colour = 3;
    if (photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE) colour = 1;
    const bool uint_samples = (sf == SAMPLEFORMAT_UINT || sf == SAMPLEFORMAT_VOID) && (bps == 8 || bps == 16);
    const bool float_samples = sf == SAMPLEFORMAT_IEEEFP && (bps == 16 || bps == 32 || bps == 64);
    if (colour > 0 && spp >= colour && (uint_samples || float_samples)) return open_direct(colour, spp, bps, float_samples, photometric);
    // What gets here did not fit the direct route. Signed, complex and leftover float samples are
    // refused; unsigned ones, such as palettes or 1-bit grey, go on to the RGBA reader.
    if (sf == SAMPLEFORMAT_IEEEFP || sf == SAMPLEFORMAT_INT || sf == SAMPLEFORMAT_COMPLEXIEEEFP ||
        sf == SAMPLEFORMAT_COMPLEXINT) {
      return unsupported_feature_error(InputFormat::Tiff, "with this sample format and photometric interpretation");
    }
    return open_rgba_reader(photometric);
  }

  std::uint32_t width() const override { return width_; }
  std::uint32_t height() const override { return height_; }
  PixelKind colour_type() const override { return kind_; }
  std::uint64_t total_bytes() const override {
    // The RGBA reader always fills four bytes per pixel before the picture is narrowed.
    return rgba_reader_ ? picture_byte_size(PixelKind::Rgba8, width_, height_) : picture_byte_size(kind_, width_, height_);
  }
  std::uint8_t orientation() override { return orientation_; }

  // Stores the budget that fits_budget checks later, so it takes effect only if called before
  // reading. On a size error the earlier budget remains.
  std::optional<ImageLibError> set_limits(const DecoderLimits& limits) override {
    if (auto error = check_size_limits(limits, width_, height_)) return error;
    max_alloc_ = limits.max_alloc;
    return std::nullopt;
  }

  // Orientation 1 leaves the rows as stored.
  std::optional<ImageLibError> read_picture(Picture& out) override { return read_picture_oriented(out, 1); }

  // libtiff reports a strip or tile it cannot read, and some codecs then carry on with blank
  // rows; a picture with such a hole is a decode failure, never a blank result.
  std::optional<ImageLibError> read_picture_oriented(Picture& out, std::uint8_t orientation) override {
    // The count is compared with its value at the start, so errors libtiff reported while opening
    // do not fail the pixels.
    const std::uint32_t errors_before = ctx_.error_count;
    auto error = read_pixels(out, orientation);
    // The local variable hides the member function of the same name, hence the explicit this.
    if (!error && ctx_.error_count != errors_before) error = this->error("a strip or tile could not be read");
    if (error) out = Picture();
    return error;
  }

 private:
  // Picks the cheapest route the layout allows: the RGBA reader, strips straight into the picture,
  // scanlines, or bands. The RGBA route turns the finished picture, while scanlines and bands are
  // placed by the row writer as they are decoded.
  std::optional<ImageLibError> read_pixels(Picture& out, std::uint8_t orientation) {
    if (rgba_reader_) {
      if (auto e = read_rgba(out)) return e;
      apply_orientation(out, orientation);
      return std::nullopt;
    }
    // Allocated with swapped sides when the orientation is a quarter turn; the writer is still
    // given the stored sides.
    out = orientation_swaps_sides(orientation) ? Picture(kind_, height_, width_) : Picture(kind_, width_, height_);
    // Strips can land directly only when no turning is needed; 0, 1 and values above 8 count as
    // that here.
    if (exact_layout_ && !TIFFIsTiled(tif_) && (orientation <= 1 || orientation > 8)) return read_strips_into(out);
    OrientedRowWriter writer(out, width_, height_, orientation);
    if (!TIFFIsTiled(tif_) && !planar_separate_) return read_scanlines(writer);
    return read_bands(writer);
  }

  // Builds the error for a failed step. A budget refusal comes first, then lack of memory, then a
  // format error; libtiff's own message is preferred over the fallback.
  ImageLibError error(const char* fallback) const {
    if (ctx_.limit) return limit_error(ctx_.error.empty() ? fallback : ctx_.error);
    if (ctx_.out_of_memory) return out_of_memory_error();
    return format_error(InputFormat::Tiff, ctx_.error.empty() ? fallback : ctx_.error);
  }

  // Our own working buffers count against what the budget leaves beside the picture.
  bool fits_budget(std::uint64_t bytes) const { return bytes <= std::max<std::uint64_t>(max_alloc_, 1); }

  // Copies each block out, because the pointers TIFFGetField returns belong to libtiff. An empty
  // block counts as absent.
  void read_metadata() {
    std::uint32_t count = 0;
    void* data = nullptr;
    auto block = [&](ttag_t tag) -> std::optional<ByteBlock> {
      count = 0;
      data = nullptr;
      if (TIFFGetField(tif_, tag, &count, &data) && data != nullptr && count > 0) {
        const auto* p = static_cast<const std::uint8_t*>(data);
        return ByteBlock(p, p + count);
      }
      return std::nullopt;
    };
    icc_ = block(TIFFTAG_ICCPROFILE);
    xmp_ = block(TIFFTAG_XMLPACKET);
    iptc_ = block(TIFFTAG_RICHTIFFIPTC);
  }

  // Describes the stored samples in layout_ and derives the pixel kind from it. The caller has
  // already checked that spp covers the colour samples and that the sample width is supported.
  std::optional<ImageLibError> open_direct(std::uint32_t colour, std::uint32_t spp, std::uint32_t bps, bool is_float,
                                           std::uint16_t photometric) {
    layout_.spp = spp;
    layout_.colour = colour;
    layout_.invert = photometric == PHOTOMETRIC_MINISWHITE;
    if (spp > colour) {
      std::uint16_t extra_count = 0;
      std::uint16_t* extra = nullptr;
      if (TIFFGetField(tif_, TIFFTAG_EXTRASAMPLES, &extra_count, &extra) && extra_count > 0 && extra != nullptr) {
        layout_.alpha = true;  // associated, unassociated, or unspecified (read as alpha by common practice)
        layout_.associated = extra[0] == EXTRASAMPLE_ASSOCALPHA;
      } else {
        // A sample beyond the colours is taken as straight alpha even when no tag describes it.
        layout_.alpha = true;
      }
    }
    if (is_float) {
      layout_.src = bps == 16 ? Src::F16 : bps == 32 ? Src::F32 : Src::F64;
      layout_.expand_grey = colour == 1;
      kind_ = layout_.alpha ? PixelKind::Rgba32F : PixelKind::Rgb32F;
    } else {
      layout_.src = bps == 8 ? Src::U8 : Src::U16;
      const bool sixteen = bps == 16;
      if (colour == 1) kind_ = layout_.alpha ? (sixteen ? PixelKind::La16 : PixelKind::La8) : (sixteen ? PixelKind::L16 : PixelKind::L8);
      else kind_ = layout_.alpha ? (sixteen ? PixelKind::Rgba16 : PixelKind::Rgba8) : (sixteen ? PixelKind::Rgb16 : PixelKind::Rgb8);
    }
    layout_.src_bytes = bps / 8;
    const std::uint32_t out_channels = channel_count(kind_);
    // True when the decoded bytes already equal the picture's rows, so conversion can be skipped.
    // Half and double floats never qualify, since the picture holds 32-bit floats.
    exact_layout_ = !planar_separate_ && spp == out_channels && !layout_.invert && !layout_.associated &&
                    !layout_.expand_grey && (layout_.src == Src::U8 || layout_.src == Src::U16 || layout_.src == Src::F32);
    return std::nullopt;
  }

  // Begins and ends an RGBA image just to learn whether it has alpha, which fixes the pixel kind
  // before any pixels are read. read_rgba begins a fresh one later.
  std::optional<ImageLibError> open_rgba_reader(std::uint16_t photometric) {
    char message[1024] = {};
    if (!TIFFRGBAImageOK(tif_, message)) {
      return unsupported_feature_error(InputFormat::Tiff, message[0] != '\0' ? message : "of this picture");
    }
    TIFFRGBAImage img;
    if (!TIFFRGBAImageBegin(&img, tif_, 1, message)) return error(message);
    const bool alpha = img.alpha != 0;
    TIFFRGBAImageEnd(&img);
    rgba_reader_ = true;
    const bool grey = photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE;
    kind_ = grey ? (alpha ? PixelKind::La8 : PixelKind::L8) : (alpha ? PixelKind::Rgba8 : PixelKind::Rgb8);
    return std::nullopt;
  }

  // The picture's layout is the file's: each strip lands straight in its rows.
  std::optional<ImageLibError> read_strips_into(Picture& out) {
    std::uint32_t rps = height_;
    TIFFGetFieldDefaulted(tif_, TIFFTAG_ROWSPERSTRIP, &rps);
    // A missing tag defaults to a huge number, meaning one strip for the whole picture, so it is
    // clamped to the height. The lower bound of 1 keeps the loop moving.
    rps = std::clamp<std::uint32_t>(rps, 1, height_);
    const std::size_t row_bytes = out.row_bytes();
    for (std::uint32_t y = 0; y < height_; y += rps) {
      // The last strip may be shorter: height 10 with 4 rows per strip gives 4, 4 and 2.
      const std::uint32_t rows = std::min(rps, height_ - y);
      const tmsize_t want = static_cast<tmsize_t>(row_bytes * rows);
      const tmsize_t got = TIFFReadEncodedStrip(tif_, TIFFComputeStrip(tif_, y, 0), out.row(y), want);
      if (got != want) return error("strip data is missing or short");
    }
    return std::nullopt;
  }

  // Handles interleaved strips that need conversion or turning. Rows are requested from top to
  // bottom, the order in which compressed strips decode without restarting.
  std::optional<ImageLibError> read_scanlines(OrientedRowWriter& writer) {
    const std::uint64_t line = static_cast<std::uint64_t>(TIFFScanlineSize64(tif_));
    const std::uint64_t need = std::uint64_t{width_} * layout_.spp * layout_.src_bytes;
    // convert_row reads this many bytes from the buffer, so a shorter line would be overrun. A
    // longer one is fine, and the buffer takes the full line because libtiff writes all of it.
    if (line < need) return format_error(InputFormat::Tiff, "scanline is shorter than its pixels");
    if (!fits_budget(line)) return limit_error();
    std::vector<std::uint8_t> buffer(line);
    for (std::uint32_t y = 0; y < height_; ++y) {
      if (TIFFReadScanline(tif_, buffer.data(), y, 0) < 0) return error("cannot read a scanline");
      convert_row(buffer.data(), writer.row(y), width_, layout_);
      writer.commit(y);
    }
    return std::nullopt;
  }

  // Tiles, and strips of separate planes: each band of rows is gathered in the file's
  // interleaved layout first, then converted row by row.
  std::optional<ImageLibError> read_bands(OrientedRowWriter& writer) {
    const bool tiled = TIFFIsTiled(tif_) != 0;
    std::uint32_t piece_w = width_, piece_h = height_;
    if (tiled) {
      TIFFGetField(tif_, TIFFTAG_TILEWIDTH, &piece_w);
      TIFFGetField(tif_, TIFFTAG_TILELENGTH, &piece_h);
    } else {
      TIFFGetFieldDefaulted(tif_, TIFFTAG_ROWSPERSTRIP, &piece_h);
    }
    if (piece_w == 0 || piece_h == 0) return format_error(InputFormat::Tiff, "zero tile or strip size");
    // One row of tiles, or one strip, per band. If a piece is taller than the picture there is a
    // single band, so each y0 is the top of a piece.
    const std::uint32_t band_h = std::min(piece_h, height_);
    const std::uint64_t sample = layout_.src_bytes;
    const std::uint64_t px = sample * layout_.spp;
    const std::uint64_t band_stride = std::uint64_t{width_} * px;
    const std::uint64_t piece_bytes = static_cast<std::uint64_t>(tiled ? TIFFTileSize64(tif_) : TIFFStripSize64(tif_));
    // With separate planes a piece holds one sample per pixel, otherwise all of them.
    const std::uint64_t piece_samples = planar_separate_ ? 1 : layout_.spp;
    const std::uint64_t piece_row = std::uint64_t{piece_w} * piece_samples * sample;
    // Guarantees that the copies below stay inside the piece buffer, whatever sizes the tags
    // claim.
    if (piece_bytes < piece_row * std::min(piece_h, height_)) return format_error(InputFormat::Tiff, "tile or strip is too small");
    if (!fits_budget(band_stride * band_h + piece_bytes)) return limit_error();
    std::vector<std::uint8_t> band(band_stride * band_h);
    std::vector<std::uint8_t> piece(piece_bytes);
    const std::uint32_t used_samples = layout_.colour + (layout_.alpha ? 1 : 0);
    // Planes past the colours and alpha are not read. Their slots in the band stay zero, and the
    // converters skip them.
    const std::uint32_t planes = planar_separate_ ? used_samples : 1;

    for (std::uint32_t y0 = 0; y0 < height_; y0 += band_h) {
      const std::uint32_t rows = std::min(band_h, height_ - y0);
      for (std::uint32_t x0 = 0; x0 < width_; x0 += piece_w) {
        // The right-hand tile can reach past the picture: width 100 with 64-wide tiles copies 64
        // and then 36 columns.
        const std::uint32_t cols = std::min(piece_w, width_ - x0);
        for (std::uint32_t plane = 0; plane < planes; ++plane) {
          tmsize_t got;
          if (tiled) {
            got = TIFFReadEncodedTile(tif_, TIFFComputeTile(tif_, x0, y0, 0, static_cast<std::uint16_t>(plane)),
                                      piece.data(), static_cast<tmsize_t>(piece_bytes));
          } else {
            got = TIFFReadEncodedStrip(tif_, TIFFComputeStrip(tif_, y0, static_cast<std::uint16_t>(plane)), piece.data(),
                                       static_cast<tmsize_t>(piece_bytes));
          }
          if (got < 0) return error("cannot read a tile or strip");
          // Requires data up to the last pixel used, not the whole piece, because the last strip
          // is shorter and tile padding does not matter.
          if (static_cast<std::uint64_t>(got) < piece_row * (rows - 1) + std::uint64_t{cols} * piece_samples * sample) {
            return error("tile or strip data is short");
          }
          for (std::uint32_t r = 0; r < rows; ++r) {
            const std::uint8_t* src = piece.data() + piece_row * r;
            std::uint8_t* dst = band.data() + band_stride * r + std::uint64_t{x0} * px;
            if (!planar_separate_) {
              std::memcpy(dst, src, cols * px);
            } else {
              // Spreads one plane over the interleaved band: for 8-bit RGB, pixel x of plane 1
              // goes to byte 3x + 1.
              dst += plane * sample;
              for (std::uint32_t x = 0; x < cols; ++x, src += sample, dst += px) std::memcpy(dst, src, sample);
            }
          }
        }
      }
      // Conversion waits until the whole band is filled, since a row needs every tile across and
      // every plane.
      for (std::uint32_t r = 0; r < rows; ++r) {
        convert_row(band.data() + band_stride * r, writer.row(y0 + r), width_, layout_);
        writer.commit(y0 + r);
      }
    }
    return std::nullopt;
  }

  // Lets libtiff render the whole picture as 8-bit RGBA, then narrows it to the pixel kind inside
  // the same buffer, so no second picture is allocated for the conversion.
  std::optional<ImageLibError> read_rgba(Picture& out) {
    char message[1024] = {};
    TIFFRGBAImage img;
    if (!TIFFRGBAImageBegin(&img, tif_, 1, message)) return error(message);
    // Rows as stored: the orientation is applied afterwards like every other format's.
    img.req_orientation = img.orientation;
    Picture rgba(PixelKind::Rgba8, width_, height_);
    const int ok = TIFFRGBAImageGet(&img, reinterpret_cast<std::uint32_t*>(rgba.data()), width_, height_);
    const bool alpha = img.alpha != 0;
    TIFFRGBAImageEnd(&img);
    if (!ok) return error("cannot read the picture");
    // The reader hands out premultiplied alpha; undo it and keep the channels the kind has.
    const std::uint32_t out_ch = channel_count(kind_);
    std::uint8_t* p = rgba.data();
    const std::uint64_t pixels = std::uint64_t{width_} * height_;
    // The write position never passes the read position, as at most four bytes are written per
    // four read, and each pixel is loaded before it is overwritten.
    std::uint8_t* q = p;
    for (std::uint64_t i = 0; i < pixels; ++i, p += 4, q += out_ch) {
      std::uint32_t r = p[0], g = p[1], b = p[2];
      const std::uint32_t a = p[3];
      // Opaque pixels need no division; the others use the same rounding as convert_int_row.
      if (alpha && a != 255) {
        if (a == 0) {
          r = g = b = 0;
        } else {
          r = std::min<std::uint32_t>(255, (r * 255 + a / 2) / a);
          g = std::min<std::uint32_t>(255, (g * 255 + a / 2) / a);
          b = std::min<std::uint32_t>(255, (b * 255 + a / 2) / a);
        }
      }
      switch (out_ch) {
        // For grey kinds the red channel stands for all three, which are equal in a grey picture.
        case 1: q[0] = static_cast<std::uint8_t>(r); break;
        case 2: q[0] = static_cast<std::uint8_t>(r); q[1] = static_cast<std::uint8_t>(a); break;
        case 3: q[0] = static_cast<std::uint8_t>(r); q[1] = static_cast<std::uint8_t>(g); q[2] = static_cast<std::uint8_t>(b); break;
        default: q[0] = static_cast<std::uint8_t>(r); q[1] = static_cast<std::uint8_t>(g); q[2] = static_cast<std::uint8_t>(b); q[3] = static_cast<std::uint8_t>(a); break;
      }
    }
    PixelBuffer bytes = std::move(rgba.bytes());
    bytes.resize(static_cast<std::size_t>(picture_byte_size(kind_, width_, height_)));
    // Gives back the memory freed by narrowing: an L8 picture needs a quarter of the RGBA buffer.
    if (out_ch != 4) bytes.shrink_to_fit();
    out = Picture(kind_, width_, height_, std::move(bytes));
    return std::nullopt;
  }

  TiffContext ctx_;
  TIFF* tif_ = nullptr;
  std::uint32_t width_ = 0, height_ = 0;
  std::uint8_t orientation_ = 0;
  bool planar_separate_ = false;
  bool rgba_reader_ = false;
  bool exact_layout_ = false;
  // Filled by open_direct and used by the direct routes; the RGBA reader ignores it.
  RowLayout layout_;
  PixelKind kind_ = PixelKind::Rgb8;
  std::uint64_t max_alloc_ = kPictureMemoryCeiling;
};

}  // namespace

// The decoder is created on the heap before opening, so the context address given to libtiff stays
// valid when ownership moves to the caller. If opening fails, the decoder is destroyed on return
// and closes its handle.
DecoderBuild open_tiff_decoder(FileReader file) {
  auto decoder = std::make_unique<TiffDecoder>(std::move(file));
  if (auto error = decoder->open()) return DecoderBuild{nullptr, std::move(*error)};
  return DecoderBuild{std::move(decoder), {}};
}

}  // namespace korvane
