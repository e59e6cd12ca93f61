/*
 * Builds a PNG in memory from pixel data that is filtered and compressed before libpng starts.
 * encode_png picks the output kind, gets the zlib stream from png_image_data and passes a PngJob
 * to run_png_write, whose callbacks append to the job's sink or leave an error text there. libpng
 * writes the header and metadata chunks, while the image data goes out as raw chunks. XMP is
 * inserted into the finished bytes last, so a refused packet costs only its flag.
 */
#include "converter/encode/png_encoder.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include <png.h>

#include "converter/encode/byte_writing.h"
#include "converter/encode/png_image_data.h"
#include "text/utf8.h"

namespace korvane {

namespace {

constexpr std::size_t kMaxXmp = 16777216;  // 16 MiB
constexpr std::size_t kIhdrEnd = 33;       // signature (8) + IHDR chunk (25)
constexpr std::size_t kIdatChunkBytes = 1 << 20;
constexpr std::uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

std::uint32_t crc32(const std::uint8_t* data, std::size_t size, std::uint32_t crc) {
  // Built on the first call; the language makes the initialisation of a local static happen once
  // even when several threads arrive together.
  static const auto kTable = [] {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = n;
      // Each entry is byte n taken through eight single-bit CRC steps, so the loop over the data
      // needs one lookup per byte.
      for (int k = 0; k < 8; ++k) c = (c & 1u) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      table[n] = c;
    }
    return table;
  }();
  // Inverting on entry and exit lets a call continue from an earlier result; a fresh checksum
  // starts with 0.
  crc = ~crc;
  for (std::size_t i = 0; i < size; ++i) crc = kTable[(crc ^ data[i]) & 0xFFu] ^ (crc >> 8);
  return ~crc;
}

// Where libpng writes, and what it reported.
struct PngSink {
  std::vector<std::uint8_t> bytes;
  std::string error;
};

void on_png_write(png_structp png, png_bytep data, png_size_t length) {
  auto* sink = static_cast<PngSink*>(png_get_io_ptr(png));
  // png_error leaves by longjmp, which must not jump out of a catch block while its exception is
  // alive. The failure is therefore only noted there and raised afterwards.
  bool failed = false;
  try {
    sink->bytes.insert(sink->bytes.end(), data, data + length);
  } catch (...) {
    failed = true;
  }
  if (failed) png_error(png, "Insufficient memory");
}

void on_png_flush(png_structp) {}

[[noreturn]] void on_png_error(png_structp png, png_const_charp message) {
  auto* sink = static_cast<PngSink*>(png_get_error_ptr(png));
  // Copying the text can itself run out of memory. The exception must not pass through libpng's C
  // frames, so it is swallowed and the jump happens without a message.
  try {
    sink->error = message != nullptr ? message : "";
  } catch (...) {
  }
  png_longjmp(png, 1);
}

// Benign problems (a profile libpng refuses) only leave the chunk out.
void on_png_warning(png_structp, png_const_charp) {}

// Sample depth goes to IHDR separately, so La8 and La16 share one colour type.
int png_colour_type(PixelKind kind) {
  switch (channel_count(kind)) {
    case 1: return PNG_COLOR_TYPE_GRAY;
    case 2: return PNG_COLOR_TYPE_GRAY_ALPHA;
    case 3: return PNG_COLOR_TYPE_RGB;
    default: return PNG_COLOR_TYPE_RGB_ALPHA;
  }
}

struct PngJob {
  const Picture* picture = nullptr;
  PixelKind out_kind = PixelKind::Rgb8;
  const std::vector<std::uint8_t>* image_data = nullptr;  // the zlib stream of the IDAT chunks
  std::optional<ByteView> icc;
  std::optional<ByteView> exif;
  bool icc_embedded = false;
  PngSink sink;
};

// Runs libpng; kept apart so that the setjmp frame holds no object needing unwinding.
bool run_png_write(PngJob& job) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &job.sink, on_png_error, on_png_warning);
  if (png == nullptr) {
    job.sink.error = "Insufficient memory";
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    job.sink.error = "Insufficient memory";
    return false;
  }
  // Errors raised by the libpng calls below resume here, with their text already in the sink.
  if (setjmp(png_jmpbuf(png)) != 0) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  const Picture& picture = *job.picture;
  png_set_write_fn(png, &job.sink, on_png_write, on_png_flush);
  // Turns benign errors into warnings, so a refused profile does not jump to the failure path.
  png_set_benign_errors(png, 1);
  // Any size a PNG can state is fine for writing; the reader's default limits are not ours.
  png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
  const int depth = bytes_per_sample(job.out_kind) == 2 ? 16 : 8;
  png_set_IHDR(png, info, picture.width(), picture.height(), depth, png_colour_type(job.out_kind),
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (job.icc) {
    png_set_iCCP(png, info, "ICC profile", PNG_COMPRESSION_TYPE_BASE, job.icc->data(),
                 static_cast<png_uint_32>(job.icc->size()));
    // Since a refusal is only a warning, asking libpng whether it kept the profile is how the flag
    // learns the outcome.
    job.icc_embedded = png_get_valid(png, info, PNG_INFO_iCCP) != 0;
  }
  if (job.exif) {
    png_set_eXIf_1(png, info, static_cast<png_uint_32>(job.exif->size()),
                   const_cast<png_bytep>(job.exif->data()));
  }
  // Has to come before the image data, as PNG requires IHDR first and iCCP ahead of IDAT.
  png_write_info(png, info);
  // The image data is compressed already (png_image_data); libpng only frames it.
  const std::vector<std::uint8_t>& data = *job.image_data;
  // Readers join the IDAT payloads into one zlib stream, so the cuts may fall anywhere: 2500000
  // bytes become chunks of 1048576, 1048576 and 402848.
  for (std::size_t at = 0; at < data.size(); at += kIdatChunkBytes) {
    png_write_chunk(png, reinterpret_cast<png_const_bytep>("IDAT"), data.data() + at,
                    std::min(kIdatChunkBytes, data.size() - at));
  }
  // Written by hand because png_write_end reports an error when libpng has not written the image
  // data itself.
  png_write_chunk(png, reinterpret_cast<png_const_bytep>("IEND"), nullptr, 0);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

PixelKind png_output_kind(PixelKind kind, bool transparent) {
  switch (kind) {
    case PixelKind::L8: return PixelKind::L8;
    case PixelKind::La8: return transparent ? PixelKind::La8 : PixelKind::L8;
    case PixelKind::Rgb8: return PixelKind::Rgb8;
    case PixelKind::Rgba8: return transparent ? PixelKind::Rgba8 : PixelKind::Rgb8;
    case PixelKind::L16: return PixelKind::L16;
    case PixelKind::La16: return transparent ? PixelKind::La16 : PixelKind::L16;
    case PixelKind::Rgb16: return PixelKind::Rgb16;
    case PixelKind::Rgba16: return transparent ? PixelKind::Rgba16 : PixelKind::Rgb16;
    case PixelKind::Rgb32F: return PixelKind::Rgb16;
    case PixelKind::Rgba32F: return transparent ? PixelKind::Rgba16 : PixelKind::Rgb16;
  }
  // Reached only by a value that none of the cases lists.
  return PixelKind::Rgb8;
}

bool insert_png_xmp(std::vector<std::uint8_t>& png, ByteView xmp) {
  if (xmp.empty() || xmp.size() > kMaxXmp) return false;
  // The text of an iTXt chunk is UTF-8 by definition, so other encodings cannot be stored in it.
  if (!text::is_valid_utf8(std::string_view(reinterpret_cast<const char*>(xmp.data()), xmp.size()))) {
    return false;
  }
  // The chunk type IHDR sits at offset 12, after the 8-byte signature and the 4-byte chunk length.
  if (png.size() < kIhdrEnd || std::memcmp(png.data(), kPngSignature, 8) != 0 ||
      !bytes::has_code(png.data() + 12, "IHDR")) {
    return false;
  }
  static constexpr std::string_view kKeyword = "XML:com.adobe.xmp";
  std::vector<std::uint8_t> chunk;
  chunk.reserve(12 + kKeyword.size() + 5 + xmp.size());
  // The length counts only the chunk's data, not its type or CRC: a packet of 1000 bytes gives 17
  // + 5 + 1000 = 1022.
  bytes::put_u32_be(chunk, static_cast<std::uint32_t>(kKeyword.size() + 5 + xmp.size()));
  bytes::put_text(chunk, "iTXt");
  bytes::put_text(chunk, kKeyword);
  // Keyword end, no compression, method 0, empty language tag, empty translated keyword.
  bytes::put_zeros(chunk, 5);
  bytes::put_bytes(chunk, xmp);
  // The CRC covers type and data but not the length, hence the 4 bytes skipped.
  bytes::put_u32_be(chunk, crc32(chunk.data() + 4, chunk.size() - 4, 0));
  png.insert(png.begin() + kIhdrEnd, chunk.begin(), chunk.end());
  return true;
}

Result<EncodedOutput> encode_png(const Picture& picture, const EncodeMetadata& metadata, unsigned threads) {
  KV_TRY(check_not_empty(picture.width(), picture.height(), "PNG"));
  PngJob job;
  job.picture = &picture;
  job.out_kind = png_output_kind(picture.kind(), image_has_transparency(picture));
  Result<std::vector<std::uint8_t>> image_data = png_image_data(picture, job.out_kind, threads);
  if (!image_data.ok()) return error_with_context(std::move(image_data).error(), "PNG encoding failed");
  // The job only borrows this stream, the picture and the metadata, so they must outlive
  // run_png_write.
  job.image_data = &image_data.value();
  job.icc = given(metadata.icc);
  job.exif = given(metadata.exif);
  // A chunk holds at most 2^31 - 1 bytes.
  if (job.exif && job.exif->size() > PNG_UINT_31_MAX) job.exif.reset();
  // Dropping an oversized block leaves its flag false and keeps the later casts to png_uint_32
  // from cutting the size.
  if (job.icc && job.icc->size() > PNG_UINT_31_MAX) job.icc.reset();
  if (!run_png_write(job)) {
    return image_error_context(ImageLibError{std::move(job.sink.error)}, "PNG encoding failed");
  }

  EncodedOutput out{std::move(job.sink.bytes)};
  out.exifEmbedded = job.exif.has_value();
  out.iccEmbedded = job.icc_embedded;
  if (const auto xmp = given(metadata.xmp)) out.xmpEmbedded = insert_png_xmp(out.bytes, *xmp);
  return out;
}

}  // namespace korvane
