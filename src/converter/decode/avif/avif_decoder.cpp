/*
 * Decodes AVIF stills with dav1d and hands them out as RGBA with 8 or 16 bits a channel. The AV1
 * work is done on opening: the container read gives the coded items, each is decoded to a picture,
 * and depth, size and layout are compared before a decoder object is built. The conversion from
 * YUV waits for read_picture, which succeeds once and then frees the planes. Errors are returned
 * as values, and small owner classes give back dav1d's references on each early return. The chosen
 * thread count is shared through an atomic and read at each opening.
 */
#include "converter/decode/avif/avif_decoder.h"

#include <dav1d/dav1d.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <thread>

#include <fmt/format.h>

#include "converter/decode/avif/avif_container.h"
#include "converter/decode/avif/yuv_to_rgb.h"
#include "platform/log.h"

namespace korvane {

namespace {

// With one frame in flight, four threads take a 12-megapixel still from 0.5 s to 0.3 s for
// 6 % more CPU time; more threads gain nothing and cost more (bench/avif-decode-threads).
constexpr unsigned kDefaultStillThreads = 4;

// Zero means that no count was chosen, and avif_decoder_threads then works one out from the cores.
std::atomic<unsigned> g_threads{0};

// Bounds of the send and drain loops: each send round consumes data or hands out a picture,
// so these are never reached by a well-formed still; they stop a crafted stream for sure.
constexpr int kMaxSendRounds = 1024;
constexpr int kMaxDrainCalls = 8;

// The false marks an ordinary failure; errors about the memory limit set that field to true.
ImageLibError decoder_error(std::string text) { return ImageLibError{std::move(text), {}, false}; }

// dav1d returns negated errno values, so the sign is turned back for strerror.
ImageLibError dav1d_error(const char* what, int code) {
  return decoder_error(fmt::format("AV1 decoding failed ({}): {}", what, std::strerror(-code)));
}

void log_dav1d(void* /*cookie*/, const char* format, va_list args) {
  // vsnprintf ends the text within the buffer, so a message of more than 511 characters is cut.
  char line[512];
  std::vsnprintf(line, sizeof line, format, args);
  std::string text(line);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  log::logger("korvane_lib::converter::decode::avif")->debug("dav1d: {}", text);
}

// A picture reference released when dropped.
class Av1Picture {
 public:
  // A zeroed struct is the empty state: its first plane pointer is null, which is what empty()
  // tests.
  Av1Picture() { std::memset(&pic_, 0, sizeof pic_); }
  ~Av1Picture() { release(); }
  Av1Picture(const Av1Picture&) = delete;
  Av1Picture& operator=(const Av1Picture&) = delete;
  // Takes over the reference by copying the bytes, without asking dav1d for a new one. The source
  // must then be zeroed, or both destructors would release the same reference.
  Av1Picture(Av1Picture&& other) noexcept {
    std::memcpy(&pic_, &other.pic_, sizeof pic_);
    std::memset(&other.pic_, 0, sizeof other.pic_);
  }

  Dav1dPicture* get() { return &pic_; }
  const Dav1dPicture& operator*() const { return pic_; }
  const Dav1dPicture* operator->() const { return &pic_; }
  bool empty() const { return pic_.data[0] == nullptr; }
  // dav1d clears the struct when it drops the reference, so a second release, such as the
  // destructor's after read_picture, finds it empty and does nothing.
  void release() {
    if (!empty()) dav1d_picture_unref(&pic_);
  }

 private:
  Dav1dPicture pic_;
};

// A decoder instance closed when dropped, with any pending data released first.
class Av1Context {
 public:
  // Both members start out zeroed or null, so when opening the decoder fails there is nothing to
  // give back.
  ~Av1Context() {
    dav1d_data_unref(&pending_);
    if (ctx_ != nullptr) dav1d_close(&ctx_);
  }
  Dav1dContext*& ctx() { return ctx_; }
  Dav1dData& pending() { return pending_; }

 private:
  Dav1dContext* ctx_ = nullptr;
  Dav1dData pending_{};
};

// Decodes the one picture of an item. `max_pixels` bounds the frame dav1d will accept.
std::optional<ImageLibError> decode_item(const AvifCodedItem& item, std::uint64_t max_pixels, unsigned threads,
                                         Av1Picture& out) {
  Dav1dSettings settings;
  // The defaults come first, so that the fields not set below hold values dav1d accepts.
  dav1d_default_settings(&settings);
  settings.n_threads = static_cast<int>(threads);
  settings.max_frame_delay = 1;  // a still has one frame: no frame-parallel pipeline
  settings.all_layers = 0;       // the full picture of a layered still, not its base layer
  // The setting has 32 bits, so a larger pixel count is clamped. Zero would mean no limit to
  // dav1d, but the container read has already refused a primary picture with a zero side.
  settings.frame_size_limit = static_cast<unsigned>(std::min<std::uint64_t>(max_pixels, 0xFFFFFFFFu));
  settings.logger.cookie = nullptr;
  settings.logger.callback = log_dav1d;

  Av1Context context;
  if (const int r = dav1d_open(&context.ctx(), &settings); r < 0) return dav1d_error("open", r);

  // The data belongs to the context object, so each return below also releases bytes that were not
  // sent.
  Dav1dData& data = context.pending();
  std::uint8_t* buffer = dav1d_data_create(&data, item.data.size());
  if (buffer == nullptr) return decoder_error("AV1 decoding failed: out of memory");
  std::memcpy(buffer, item.data.data(), item.data.size());

  bool got = false;
  // dav1d reduces data.sz as it takes bytes, and zero means all are in. A try-again from the send
  // is no failure: it means the decoder is full until a picture has been fetched.
  for (int round = 0; data.sz > 0; ++round) {
    if (round == kMaxSendRounds) return decoder_error("AV1 decoding failed: the decoder made no progress");
    const int sent = dav1d_send_data(context.ctx(), &data);
    if (sent < 0 && sent != DAV1D_ERR(EAGAIN)) return dav1d_error("send data", sent);
    if (data.sz == 0) break;
    // Try-again: a picture must come out before more data goes in.
    const int r = dav1d_get_picture(context.ctx(), out.get());
    // One picture is enough, so the loop stops here and bytes still waiting are released with the
    // context.
    if (r == 0) {
      got = true;
      break;
    }
    if (r != DAV1D_ERR(EAGAIN)) return dav1d_error("get picture", r);
  }
  // All data is in: drain what the decoder holds, a bounded number of times.
  for (int call = 0; !got && call < kMaxDrainCalls; ++call) {
    // Try-again now means that no picture is ready yet, and the call is repeated up to the bound;
    // a different error code ends the decode.
    const int r = dav1d_get_picture(context.ctx(), out.get());
    if (r == 0) {
      got = true;
    } else if (r != DAV1D_ERR(EAGAIN)) {
      return dav1d_error("get picture", r);
    }
  }
  if (!got) return decoder_error("AV1 decoding failed: the data holds no picture");
  return std::nullopt;
}

YuvLayout layout_of(const Dav1dPicture& pic) {
  switch (pic.p.layout) {
    case DAV1D_PIXEL_LAYOUT_I400: return YuvLayout::Yuv400;
    case DAV1D_PIXEL_LAYOUT_I420: return YuvLayout::Yuv420;
    case DAV1D_PIXEL_LAYOUT_I422: return YuvLayout::Yuv422;
    case DAV1D_PIXEL_LAYOUT_I444: return YuvLayout::Yuv444;
  }
  return YuvLayout::Yuv444;
}

// Holds the decoded planes from opening until the picture is read. The depth is set through
// set_depth after construction and before the decoder is handed out, since it chooses between the
// two RGBA kinds and is passed on to the conversion.
class AvifDecoder final : public FormatDecoder {
 public:
  // Members are initialised in the order of their declaration, so primary_ already holds the
  // picture when the sizes are read from it. Declaring width_ or height_ above primary_ would
  // break this.
  AvifDecoder(Av1Picture primary, Av1Picture alpha, std::optional<ByteBlock> icc)
      : primary_(std::move(primary)),
        alpha_(std::move(alpha)),
        icc_(std::move(icc)),
        width_(static_cast<std::uint32_t>(primary_->p.w)),
        height_(static_cast<std::uint32_t>(primary_->p.h)) {}

  // Kept apart from the planes, which are released once the picture is read.
  std::uint32_t width() const override { return width_; }
  std::uint32_t height() const override { return height_; }
  PixelKind colour_type() const override { return depth_ == 8 ? PixelKind::Rgba8 : PixelKind::Rgba16; }
  std::optional<ByteBlock> icc_profile() override {
    // An empty profile is reported as none. The return makes a copy, so the profile can be asked
    // for again.
    if (!icc_ || icc_->empty()) return std::nullopt;
    return icc_;
  }

  std::optional<ImageLibError> set_limits(const DecoderLimits& limits) override {
    return check_size_limits(limits, width(), height());
  }

  std::optional<ImageLibError> read_picture(Picture& out) override {
    // An empty primary picture doubles as the mark that an earlier read succeeded.
    if (primary_.empty()) return decoder_error("The AVIF picture was already read");
    const std::uint32_t w = width();
    const std::uint32_t h = height();
    if (total_bytes() > kPictureMemoryCeiling) return ImageLibError{"Image size exceeds limit", {}, true};

    const Dav1dPicture& pic = *primary_;
    YuvPicture yuv;
    yuv.width = w;
    yuv.height = h;
    yuv.depth = depth_;
    yuv.layout = layout_of(pic);
    // The planes are borrowed from dav1d's buffers, so both pictures must stay unreleased until
    // the conversion is done.
    yuv.y = YuvPlane{pic.data[0], pic.stride[0]};
    yuv.u = YuvPlane{pic.data[1], pic.stride[1]};
    // dav1d keeps one stride for both chroma planes, so u and v share stride[1].
    yuv.v = YuvPlane{pic.data[2], pic.stride[1]};
    yuv.matrix = static_cast<std::uint8_t>(pic.seq_hdr->mtrx);
    yuv.fullRange = pic.seq_hdr->color_range != 0;
    const YuvPlane alpha_plane{alpha_.empty() ? nullptr : alpha_->data[0], alpha_.empty() ? 0 : alpha_->stride[0]};

    // The conversion fills a local picture, so a refusal leaves the caller's picture unchanged and
    // keeps the planes.
    Picture picture(colour_type(), w, h);
    if (auto refusal = convert_yuv_to_rgba(yuv, alpha_.empty() ? nullptr : &alpha_plane, picture)) {
      return decoder_error(std::move(*refusal));
    }
    out = std::move(picture);
    primary_.release();
    alpha_.release();
    return std::nullopt;
  }

  void set_depth(std::uint8_t depth) { depth_ = depth; }

 private:
  Av1Picture primary_;
  Av1Picture alpha_;
  std::optional<ByteBlock> icc_;
  std::uint32_t width_ = 0;
  std::uint32_t height_ = 0;
  std::uint8_t depth_ = 8;
};

DecoderBuild failed(ImageLibError error) { return DecoderBuild{nullptr, std::move(error)}; }

}  // namespace

// Relaxed order is enough, because the number stands alone and no other data is published with it.
void set_avif_decoder_threads(unsigned threads) { g_threads.store(threads, std::memory_order_relaxed); }

unsigned avif_decoder_threads() {
  const unsigned chosen = g_threads.load(std::memory_order_relaxed);
  if (chosen != 0) return chosen;
  // hardware_concurrency may answer 0, which is raised to 1. With 2 cores the result is 2, with 16
  // it is 4; a count chosen explicitly was returned above without this cap.
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  return std::min(kDefaultStillThreads, cores);
}

namespace {

DecoderBuild decoder_from_container(AvifContainerRead read, unsigned max_threads) {
  if (auto* error = std::get_if<AvifContainerError>(&read)) {
    return failed(ImageLibError{std::move(error->text), {}, error->isLimit});
  }
  AvifCodedImage& coded = std::get<AvifCodedImage>(read);
  // A max_threads of 0 sets no cap, and other values can only lower the count: with 4 threads
  // configured, a cap of 2 gives 2 and a cap of 8 still gives 4.
  const unsigned threads = max_threads == 0 ? avif_decoder_threads() : std::min(avif_decoder_threads(), max_threads);

  Av1Picture primary;
  // Each side has 32 bits, so the product fits in 64.
  const std::uint64_t primary_pixels = std::uint64_t{coded.primary.width} * coded.primary.height;
  if (auto error = decode_item(coded.primary, primary_pixels, threads, primary)) return failed(std::move(*error));
  // From here on the depth is the one found in the AV1 stream, not the one the container declares.
  const int depth = primary->p.bpc;
  if (depth != 8 && depth != 10 && depth != 12) {
    return failed(decoder_error(fmt::format("Avif format does not support {} bit depth", depth)));
  }
  const auto w = static_cast<std::uint32_t>(primary->p.w);
  const auto h = static_cast<std::uint32_t>(primary->p.h);
  // The size tested against the memory ceiling was the declared one, so a frame of another size is
  // refused here.
  if (w != coded.primary.width || h != coded.primary.height) {
    return failed(decoder_error(fmt::format("AVIF frame of {}x{} pixels differs from its declared size {}x{}", w, h,
                                            coded.primary.width, coded.primary.height)));
  }
  // The container's test used the declared depth, which may be absent or wrong: a 10-bit picture
  // declared as 8 was counted at 4 bytes a pixel but needs 8.
  if (picture_byte_size(depth == 8 ? PixelKind::Rgba8 : PixelKind::Rgba16, w, h) > kPictureMemoryCeiling) {
    return failed(ImageLibError{fmt::format("AVIF picture of {}x{} pixels exceeds the memory limit", w, h), {}, true});
  }
  // Asked before the alpha plane is decoded, so that an unsupported layout or matrix does not cost
  // a second decode.
  if (auto refusal = yuv_conversion_refusal(layout_of(*primary), static_cast<std::uint8_t>(primary->seq_hdr->mtrx))) {
    return failed(decoder_error(std::move(*refusal)));
  }

  Av1Picture alpha;
  if (coded.alpha) {
    // The primary picture's pixel count bounds the alpha frame too, as a valid alpha plane has the
    // same size.
    if (auto error = decode_item(*coded.alpha, primary_pixels, threads, alpha)) return failed(std::move(*error));
    if (alpha->p.layout != DAV1D_PIXEL_LAYOUT_I400) {
      return failed(decoder_error(
          fmt::format("Alpha layout must be 4:0:0, but it was {}", yuv_layout_name(layout_of(*alpha)))));
    }
    if (alpha->p.w != primary->p.w || alpha->p.h != primary->p.h) {
      return failed(decoder_error(fmt::format("AVIF alpha plane of {}x{} pixels differs from the picture's {}x{}",
                                              alpha->p.w, alpha->p.h, w, h)));
    }
    // The conversion is given a single depth for all planes, so the alpha plane must share it.
    if (alpha->p.bpc != depth) {
      return failed(decoder_error(
          fmt::format("AVIF alpha plane of {} bits differs from the picture's {} bits", alpha->p.bpc, depth)));
    }
  }

  auto decoder = std::make_unique<AvifDecoder>(std::move(primary), std::move(alpha), std::move(coded.icc));
  decoder->set_depth(static_cast<std::uint8_t>(depth));
  return DecoderBuild{std::move(decoder), {}};
}

}  // namespace

DecoderBuild open_avif_decoder(const std::filesystem::path& path, unsigned max_threads) {
  return decoder_from_container(read_avif_container(path), max_threads);
}

// The buffer is needed only during this call: the coded data is copied out of it, and the decoder
// keeps no reference to it.
DecoderBuild open_avif_decoder_bytes(ByteSpan file_bytes, unsigned max_threads) {
  return decoder_from_container(read_avif_container_bytes(file_bytes), max_threads);
}

}  // namespace korvane
