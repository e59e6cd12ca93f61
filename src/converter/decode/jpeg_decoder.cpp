#include "converter/decode/jpeg_decoder.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>
#include <jerror.h>

#include "converter/decode/decoder_errors.h"
#include "converter/decode/jpeg_truncation.h"
#include "converter/decode/orientation.h"
#include "converter/decode/stored_metadata_decoder.h"

namespace korvane {

namespace {

// Progressive files may hold any number of scans, each a pass over the whole picture; a small
// hostile file with thousands of them would take hours. Real encoders write about ten.
constexpr int kMaxProgressiveScans = 500;

struct ErrorManager {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
  bool limit = false;
  bool out_of_memory = false;
  bool too_many_scans = false;
};

extern "C" void on_error_exit(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
  if (err->too_many_scans) {
    std::snprintf(err->message, sizeof err->message, "more than %d progressive scans", kMaxProgressiveScans);
  } else {
    (*cinfo->err->format_message)(cinfo, err->message);
    // Whole-picture buffers past `max_memory_to_use` would need a backing store, which this
    // libjpeg has not: that is the budget's refusal. A failed allocation is the system's.
    const int code = cinfo->err->msg_code;
    err->limit = code == JERR_NO_BACKING_STORE;
    err->out_of_memory = code == JERR_OUT_OF_MEMORY;
  }
  std::longjmp(err->jump, 1);
}

// Warnings (corrupt or missing data) are not printed; a damaged file still gives its picture.
extern "C" void on_emit_message(j_common_ptr, int) {}
extern "C" void on_output_message(j_common_ptr) {}

extern "C" void on_progress(j_common_ptr cinfo) {
  if (!cinfo->is_decompressor) return;
  auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
  if (d->progressive_mode && d->input_scan_number > kMaxProgressiveScans) {
    reinterpret_cast<ErrorManager*>(cinfo->err)->too_many_scans = true;
    (*cinfo->err->error_exit)(cinfo);
  }
}

// Runs libjpeg calls with the error manager's jump target set. A libjpeg error jumps back here
// and gives false. The calls in `body` must keep no C++ object with a destructor alive across a
// library call, since the jump skips destructors; the state they touch lives in the decoder.
template <typename Body>
[[gnu::noinline]] bool guarded(ErrorManager& err, Body&& body) {
  if (setjmp(err.jump) != 0) return false;
  body();
  return true;
}

bool marker_starts_with(const jpeg_saved_marker_ptr m, const char* prefix, std::size_t n) {
  return m->data_length >= n && std::memcmp(m->data, prefix, n) == 0;
}

class JpegDecoder final : public StoredMetadataDecoder {
 public:
  explicit JpegDecoder(FileBytes data) : data_(std::move(data)) {
    std::memset(&cinfo_, 0, sizeof cinfo_);
    cinfo_.err = jpeg_std_error(&err_.pub);
    err_.pub.error_exit = on_error_exit;
    err_.pub.emit_message = on_emit_message;
    err_.pub.output_message = on_output_message;
    progress_.progress_monitor = on_progress;
  }

  ~JpegDecoder() override {
    if (created_) jpeg_destroy_decompress(&cinfo_);
  }

  std::optional<ImageLibError> open() {
    const bool ok = guarded(err_, [&] {
      jpeg_create_decompress(&cinfo_);
      created_ = true;
      cinfo_.progress = &progress_;
      jpeg_mem_src(&cinfo_, data_.data(), static_cast<unsigned long>(data_.size()));
      jpeg_save_markers(&cinfo_, JPEG_APP0 + 1, 0xFFFF);
      jpeg_save_markers(&cinfo_, JPEG_APP0 + 2, 0xFFFF);
      jpeg_save_markers(&cinfo_, JPEG_APP0 + 13, 0xFFFF);
      jpeg_read_header(&cinfo_, TRUE);
      switch (cinfo_.jpeg_color_space) {
        case JCS_GRAYSCALE: cinfo_.out_color_space = JCS_GRAYSCALE; break;
        case JCS_CMYK: case JCS_YCCK: cinfo_.out_color_space = JCS_CMYK; break;
        default: cinfo_.out_color_space = JCS_EXT_RGB; break;
      }
      jpeg_calc_output_dimensions(&cinfo_);
      JOCTET* icc = nullptr;
      unsigned int icc_len = 0;
      if (jpeg_read_icc_profile(&cinfo_, &icc, &icc_len) && icc != nullptr) {
        icc_raw_ = icc;
        icc_len_ = icc_len;
      }
    });
    if (!ok) return error();
    if (icc_raw_ != nullptr) {
      icc_ = MetadataBundle::block(ByteBlock(icc_raw_, icc_raw_ + icc_len_));
      std::free(icc_raw_);
      icc_raw_ = nullptr;
    }
    collect_markers();
    kind_ = cinfo_.out_color_space == JCS_GRAYSCALE ? PixelKind::L8 : PixelKind::Rgb8;
    return std::nullopt;
  }

  std::uint32_t width() const override { return cinfo_.output_width; }
  std::uint32_t height() const override { return cinfo_.output_height; }
  PixelKind colour_type() const override { return kind_; }
  std::optional<bool> data_truncated() const override {
    return jpeg_bytes_are_truncated(std::span<const std::uint8_t>(data_.data(), data_.size()));
  }

  // DCT scaling: 1/8, 1/4 and 1/2 skip most of the inverse transform and the colour work.
  void reduce_to_cover(std::uint32_t min_width, std::uint32_t min_height) override {
    for (const unsigned denom : {8u, 4u, 2u}) {
      const bool ok = guarded(err_, [&] {
        cinfo_.scale_num = 1;
        cinfo_.scale_denom = denom;
        jpeg_calc_output_dimensions(&cinfo_);
      });
      if (ok && cinfo_.output_width >= min_width && cinfo_.output_height >= min_height) return;
    }
    cinfo_.scale_denom = 1;
    guarded(err_, [&] { jpeg_calc_output_dimensions(&cinfo_); });
  }

  std::optional<ImageLibError> set_limits(const DecoderLimits& limits) override {
    if (auto error = check_size_limits(limits, width(), height())) return error;
    // libjpeg reads 0 as "no limit"; the whole-picture buffers of progressive files count here.
    const std::uint64_t cap = std::min<std::uint64_t>(limits.max_alloc, 0x7fffffffffffffffULL);
    cinfo_.mem->max_memory_to_use = cap == 0 ? 1 : static_cast<long>(cap);
    return std::nullopt;
  }

  std::optional<ImageLibError> read_picture(Picture& out) override { return read_picture_oriented(out, 1); }

  std::optional<ImageLibError> read_picture_oriented(Picture& out, std::uint8_t orientation) override {
    const std::uint32_t w = width();
    const std::uint32_t h = height();
    out = orientation_swaps_sides(orientation) ? Picture(kind_, h, w) : Picture(kind_, w, h);
    OrientedRowWriter writer(out, w, h, orientation);
    const bool cmyk = cinfo_.out_color_space == JCS_CMYK;
    if (cmyk) cmyk_row_ = std::make_unique<std::uint8_t[]>(std::size_t{w} * 4);
    const bool ok = guarded(err_, [&] {
      jpeg_start_decompress(&cinfo_);
      while (cinfo_.output_scanline < cinfo_.output_height) {
        const JDIMENSION y = cinfo_.output_scanline;
        std::uint8_t* target = writer.row(y);
        JSAMPROW row = cmyk ? cmyk_row_.get() : target;
        if (jpeg_read_scanlines(&cinfo_, &row, 1) != 1) break;
        if (cmyk) cmyk_to_rgb(cmyk_row_.get(), target, w);
        writer.commit(y);
      }
      jpeg_finish_decompress(&cinfo_);
    });
    if (!ok) return error();
    if (cinfo_.output_scanline < cinfo_.output_height) return format_error(InputFormat::Jpeg, "missing scanlines");
    return std::nullopt;
  }

 private:
  ImageLibError error() const {
    if (err_.limit) return limit_error(err_.message);
    if (err_.out_of_memory) return out_of_memory_error();
    return format_error(InputFormat::Jpeg, err_.message);
  }

  // CMYK as Adobe applications store it is inverted (0 = full ink); plain CMYK is not.
  void cmyk_to_rgb(const std::uint8_t* in, std::uint8_t* out, std::uint32_t w) const {
    const bool inverted = cinfo_.saw_Adobe_marker;
    for (std::uint32_t x = 0; x < w; ++x, in += 4, out += 3) {
      unsigned c = in[0], m = in[1], yy = in[2], k = in[3];
      if (!inverted) {
        c = 255 - c; m = 255 - m; yy = 255 - yy; k = 255 - k;
      }
      // (1 - C)(1 - K) with the stored, inverted values, rounded.
      out[0] = static_cast<std::uint8_t>((c * k + 127) / 255);
      out[1] = static_cast<std::uint8_t>((m * k + 127) / 255);
      out[2] = static_cast<std::uint8_t>((yy * k + 127) / 255);
    }
  }

  void collect_markers() {
    ByteBlock iptc_all;
    bool have_iptc = false;
    for (jpeg_saved_marker_ptr m = cinfo_.marker_list; m != nullptr; m = m->next) {
      if (m->marker == JPEG_APP0 + 1) {
        if (!exif_ && marker_starts_with(m, "Exif\0\0", 6)) {
          exif_ = MetadataBundle::block(ByteBlock(m->data + 6, m->data + m->data_length));
        } else if (!xmp_ && marker_starts_with(m, "http://ns.adobe.com/xap/1.0/\0", 29)) {
          xmp_ = MetadataBundle::block(ByteBlock(m->data + 29, m->data + m->data_length));
        }
      } else if (m->marker == JPEG_APP0 + 13 && marker_starts_with(m, "Photoshop 3.0\0", 14)) {
        // Large resource runs are split over several segments; they join back in order.
        iptc_all.insert(iptc_all.end(), m->data + 14, m->data + m->data_length);
        have_iptc = true;
      }
    }
    if (have_iptc) iptc_ = MetadataBundle::block(std::move(iptc_all));
  }

  FileBytes data_;
  jpeg_decompress_struct cinfo_;
  ErrorManager err_;
  jpeg_progress_mgr progress_{};
  bool created_ = false;
  JOCTET* icc_raw_ = nullptr;
  unsigned int icc_len_ = 0;
  PixelKind kind_ = PixelKind::Rgb8;
  std::unique_ptr<std::uint8_t[]> cmyk_row_;
};

}  // namespace

DecoderBuild open_jpeg_decoder(FileReader file) {
  auto bytes = read_whole_file(file);
  if (!bytes.ok()) return DecoderBuild{nullptr, io_decode_error(bytes.error())};
  auto decoder = std::make_unique<JpegDecoder>(std::move(bytes).value());
  if (auto error = decoder->open()) return DecoderBuild{nullptr, std::move(*error)};
  return DecoderBuild{std::move(decoder), {}};
}

}  // namespace korvane
