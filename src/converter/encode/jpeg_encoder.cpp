/*
 * Compresses a picture into an in-memory JPEG through libjpeg. encode_jpeg checks the size, plans
 * the metadata segments and builds the row source first, so that the allocations of this code are
 * done before run_compress sets its jump point. run_compress then writes the segments and feeds
 * the rows one by one. A libjpeg error jumps back into it, and it returns false with the message
 * left in the job.
 */
#include "converter/encode/jpeg_encoder.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "converter/picture/pixel_conversion.h"

namespace korvane {

namespace {

struct MarkerSegment {
  int marker;
  std::vector<std::uint8_t> payload;
};

struct SegmentPlan {
  std::vector<MarkerSegment> segments;
  bool exif = false, icc = false, xmp = false, iptc = false;
};

// The extra bytes between prefix and data are zeros: a terminator, and further header bytes the
// caller may fill in later. The prefix "ICC_PROFILE" with 3 extra bytes gives a header of 11 + 3 =
// 14 bytes.
std::vector<std::uint8_t> with_prefix(std::string_view prefix, std::size_t extra, ByteView data) {
  std::vector<std::uint8_t> payload;
  payload.reserve(prefix.size() + extra + data.size());
  payload.insert(payload.end(), prefix.begin(), prefix.end());
  payload.resize(prefix.size() + extra, 0);
  payload.insert(payload.end(), data.begin(), data.end());
  return payload;
}

// The application segments in their fixed order; a block over its limit is left out.
SegmentPlan plan_segments(const EncodeMetadata& metadata) {
  SegmentPlan plan;
  // The header here is 4 + 2 = 6 bytes, so a block at the limit gives 6 + 65527 = 65533 bytes, the
  // most a marker's 16-bit length can state after counting its own two bytes.
  if (const auto exif = given(metadata.exif); exif && exif->size() <= kJpegMaxExif) {
    plan.segments.push_back({JPEG_APP0 + 1, with_prefix("Exif", 2, *exif)});
    plan.exif = true;
  }
  if (const auto xmp = given(metadata.xmp); xmp && xmp->size() <= kJpegMaxXmp) {
    // The namespace URI with its terminating zero byte, as XMP prescribes for JPEG.
    plan.segments.push_back({JPEG_APP0 + 1, with_prefix("http://ns.adobe.com/xap/1.0/", 1, *xmp)});
    plan.xmp = true;
  }
  if (const auto icc = given(metadata.icc); icc && icc->size() <= kJpegMaxIcc) {
    // Rounds up: a profile of 100000 bytes takes (100000 + 65518) / 65519 = 2 chunks, of 65519 and
    // 34481 bytes.
    const std::size_t count = (icc->size() + kJpegIccChunk - 1) / kJpegIccChunk;
    for (std::size_t i = 0; i < count; ++i) {
      const std::size_t start = i * kJpegIccChunk;
      const std::size_t length = std::min(kJpegIccChunk, icc->size() - start);
      auto payload = with_prefix("ICC_PROFILE", 3, icc->subspan(start, length));
      // Bytes 12 and 13 follow the name and its zero byte: the chunk number, counted from 1, and
      // the total, from which a reader puts the profile together again. kJpegMaxIcc keeps the
      // total at 254 or less, so both fit in a byte.
      payload[12] = static_cast<std::uint8_t>(i + 1);
      payload[13] = static_cast<std::uint8_t>(count);
      plan.segments.push_back({JPEG_APP0 + 2, std::move(payload)});
    }
    plan.icc = true;
  }
  if (const auto iptc = given(metadata.iptc); iptc && iptc->size() <= kJpegMaxIptc) {
    plan.segments.push_back({JPEG_APP0 + 13, with_prefix("Photoshop 3.0", 1, *iptc)});
    plan.iptc = true;
  }
  return plan;
}

// (c × a + 255 × (255 − a) + 127) / 255: a sample laid on white.
inline std::uint8_t on_white(std::uint32_t c, std::uint32_t a) {
  // Adding 127 rounds to the nearest value: black at alpha 128 gives (0 + 255 × 127 + 127) / 255 =
  // 127. Alpha 255 returns c unchanged and alpha 0 returns 255.
  return static_cast<std::uint8_t>((c * a + 255u * (255u - a) + 127u) / 255u);
}

// Hands the encoder 8-bit RGB or grey rows, converting one row at a time.
class RowSource {
 public:
  // The staging kind keeps alpha only when there is something to blend, so an opaque Rgba8 picture
  // is converted to Rgb8 and skips the blending.
  RowSource(const Picture& picture, bool grey, bool transparent)
      : picture_(picture), grey_(grey), transparent_(transparent) {
    if (transparent_) {
      staging_kind_ = grey_ ? PixelKind::La8 : PixelKind::Rgba8;
    } else {
      staging_kind_ = grey_ ? PixelKind::L8 : PixelKind::Rgb8;
    }
    direct_ = picture.kind() == staging_kind_ && !transparent_;
    if (!direct_) {
      // Both buffers get their full size here so that row() need not allocate: it runs between
      // libjpeg calls, where an exception would skip jpeg_destroy_compress.
      staging_.resize(std::size_t{picture.width()} * channel_count(staging_kind_));
      out_.resize(std::size_t{picture.width()} * (grey_ ? 1 : 3));
    }
  }

  // A row of 8-bit samples; valid until the next call. Never throws.
  const std::uint8_t* row(std::uint32_t y) {
    if (direct_) return picture_.row(y);
    const std::uint32_t width = picture_.width();
    const std::uint8_t* staged = picture_.row(y);
    // A transparent picture that is already La8 or Rgba8 is blended straight from its own row.
    if (picture_.kind() != staging_kind_) {
      convert_pixel_row(picture_.kind(), staged, width, staging_kind_, staging_.data());
      staged = staging_.data();
    }
    if (!transparent_) return staged;
    std::uint8_t* out = out_.data();
    if (grey_) {
      for (std::uint32_t x = 0; x < width; ++x) out[x] = on_white(staged[2 * x], staged[2 * x + 1]);
    } else {
      for (std::uint32_t x = 0; x < width; ++x) {
        const std::uint8_t* p = staged + 4 * std::size_t{x};
        out[3 * std::size_t{x}] = on_white(p[0], p[3]);
        out[3 * std::size_t{x} + 1] = on_white(p[1], p[3]);
        out[3 * std::size_t{x} + 2] = on_white(p[2], p[3]);
      }
    }
    return out;
  }

 private:
  const Picture& picture_;
  bool grey_;
  bool transparent_;
  bool direct_ = false;
  PixelKind staging_kind_ = PixelKind::Rgb8;
  std::vector<std::uint8_t> staging_;
  std::vector<std::uint8_t> out_;
};

// pub must stay the first member, because on_error_exit casts libjpeg's pointer to it back to the
// whole struct.
struct ErrorManager {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

// Takes the place of libjpeg's default handler, which ends the process. The message is formatted
// before the jump, while cinfo still holds the error's details, and control resumes at the setjmp
// in run_compress.
[[noreturn]] void on_error_exit(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
  err->message[0] = '\0';
  (*cinfo->err->format_message)(cinfo, err->message);
  std::longjmp(err->jump, 1);
}

// Keeps libjpeg's warnings off stderr, where the default handler prints them.
void on_output_message(j_common_ptr) {}

// Everything the compressor needs, prepared before it starts, and what it leaves behind.
// Kept outside the function that calls setjmp so that nothing there needs unwinding.
struct CompressJob {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool grey = false;
  int quality = 75;
  ChromaSubsampling chroma = ChromaSubsampling::Yuv420;
  const SegmentPlan* plan = nullptr;
  RowSource* rows = nullptr;
  // Starts as null so that jpeg_mem_dest allocates the buffer itself and libjpeg can grow it.
  unsigned char* out = nullptr;
  unsigned long out_size = 0;
  ErrorManager err{};
};

bool run_compress(CompressJob& job) {
  jpeg_compress_struct cinfo;
  cinfo.err = jpeg_std_error(&job.err.pub);
  job.err.pub.error_exit = on_error_exit;
  job.err.pub.output_message = on_output_message;
  // The jump point is set before jpeg_create_compress because that call can already report an
  // error.
  if (setjmp(job.err.jump) != 0) {
    jpeg_destroy_compress(&cinfo);
    return false;
  }
  jpeg_create_compress(&cinfo);
  jpeg_mem_dest(&cinfo, &job.out, &job.out_size);

  cinfo.image_width = job.width;
  cinfo.image_height = job.height;
  cinfo.input_components = job.grey ? 1 : 3;
  cinfo.in_color_space = job.grey ? JCS_GRAYSCALE : JCS_RGB;
  // Reads the input colour space to choose the JPEG's own, so the input fields must be set before
  // it. The settings below must follow it, or it would overwrite them.
  jpeg_set_defaults(&cinfo);
  // TRUE caps the quantisation values at 255, which baseline JPEG needs at low qualities.
  jpeg_set_quality(&cinfo, job.quality, TRUE);
  cinfo.optimize_coding = FALSE;
  cinfo.restart_interval = 0;
  cinfo.write_JFIF_header = TRUE;
  cinfo.JFIF_major_version = 1;
  cinfo.JFIF_minor_version = 2;
  // With unit 0 the two densities state only an aspect ratio, here square pixels.
  cinfo.density_unit = 0;
  cinfo.X_density = 1;
  cinfo.Y_density = 1;
  if (!job.grey) {
    // Chroma stays at 1×1, so the luma factors alone set the subsampling: 2×1 stores chroma at
    // half width, 2×2 at half width and half height, and 1×1 at full size.
    int h = 1, v = 1;
    if (job.chroma == ChromaSubsampling::Yuv422) h = 2;
    if (job.chroma == ChromaSubsampling::Yuv420) h = v = 2;
    cinfo.comp_info[0].h_samp_factor = h;
    cinfo.comp_info[0].v_samp_factor = v;
    for (int c = 1; c < 3; ++c) {
      cinfo.comp_info[c].h_samp_factor = 1;
      cinfo.comp_info[c].v_samp_factor = 1;
    }
  }

  jpeg_start_compress(&cinfo, TRUE);
  // Markers are accepted only between jpeg_start_compress and the first scanline. The JFIF header
  // is already out by then, so it stays ahead of these segments.
  for (const auto& segment : job.plan->segments) {
    jpeg_write_marker(&cinfo, segment.marker, segment.payload.data(),
                      static_cast<unsigned int>(segment.payload.size()));
  }
  while (cinfo.next_scanline < cinfo.image_height) {
    // jpeg_write_scanlines advances next_scanline, which ends the loop. The row is used up before
    // the next row() call overwrites the buffer.
    JSAMPROW row = const_cast<JSAMPROW>(job.rows->row(cinfo.next_scanline));
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  return true;
}

}  // namespace

int jpeg_quality(std::uint8_t quality) {
  if (quality == 0) return 1;
  return quality > 100 ? 100 : quality;
}

Result<EncodedOutput> encode_jpeg(const Picture& picture, std::uint8_t quality,
                                  ChromaSubsampling chroma, const EncodeMetadata& metadata) {
  const std::uint32_t width = picture.width();
  const std::uint32_t height = picture.height();
  KV_TRY(check_not_empty(width, height, "JPG"));
  KV_TRY(check_max_side(width, height, kJpegMaxSide, "JPG", "Choose a smaller size."));

  const SegmentPlan plan = plan_segments(metadata);
  const bool grey = is_grey(picture.kind());
  RowSource rows(picture, grey, image_has_transparency(picture));

  CompressJob job;
  job.width = width;
  job.height = height;
  job.grey = grey;
  job.quality = jpeg_quality(quality);
  job.chroma = chroma;
  job.plan = &plan;
  job.rows = &rows;
  const bool ok = run_compress(job);
  // libjpeg allocates with malloc, so the buffer has to go back through free.
  const std::unique_ptr<unsigned char, decltype(&std::free)> encoded(job.out, &std::free);
  if (!ok) return error_jpeg_encoding_failed(job.err.message);
  std::vector<std::uint8_t> bytes(encoded.get(), encoded.get() + job.out_size);

  EncodedOutput out{std::move(bytes)};
  // The plan's flags hold for the file because a successful run has written every planned segment.
  out.exifEmbedded = plan.exif;
  out.iccEmbedded = plan.icc;
  out.xmpEmbedded = plan.xmp;
  out.iptcEmbedded = plan.iptc;
  return out;
}

}  // namespace korvane
