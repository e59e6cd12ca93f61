/*
 * Decodes the first image of a GIF into RGBA through giflib, which pulls its bytes from the owned
 * FileReader by way of on_gif_read. open() walks the records up to the first image descriptor,
 * collecting the transparent index and the ICC and XMP blocks on the way and fixing the picture's
 * sides. read_picture carries on from that point in the stream with the lines behind the
 * descriptor, so it works once and only after a successful open().
 */
#include "converter/decode/gif_decoder.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include <gif_lib.h>

#include "converter/decode/decoder_errors.h"
#include "converter/decode/stored_metadata_decoder.h"

namespace korvane {

namespace {

// A count short of n is how giflib learns of a read error or the end of the data.
extern "C" int on_gif_read(GifFileType* gif, GifByteType* out, int n) {
  auto* file = static_cast<FileReader*>(gif->UserData);
  if (n <= 0) return 0;
  std::size_t have = 0;
  while (have < static_cast<std::size_t>(n)) {
    auto got = file->read_some(out + have, static_cast<std::size_t>(n) - have);
    if (!got.ok() || *got == 0) break;
    have += *got;
  }
  return static_cast<int>(have);
}

// The XMP packet of a GIF is stored raw, its bytes read as sub-block lengths, and ends with a
// "magic trailer" that only serves to end the sub-blocks; the packet ends at its closing
// processing instruction.
std::optional<ByteBlock> xmp_from_raw(ByteBlock raw) {
  const std::string_view text(reinterpret_cast<const char*>(raw.data()), raw.size());
  // Searches from the back so that an earlier match inside the packet does not end it.
  const std::size_t end_pi = text.rfind("<?xpacket end=");
  if (end_pi == std::string_view::npos) return std::nullopt;
  const std::size_t close = text.find("?>", end_pi);
  if (close == std::string_view::npos) return std::nullopt;
  raw.resize(close + 2);
  return MetadataBundle::block(std::move(raw));
}

class GifDecoder final : public StoredMetadataDecoder {
 public:
  explicit GifDecoder(FileReader file) : file_(std::move(file)) {}

  ~GifDecoder() override {
    if (gif_ != nullptr) {
      int error = 0;
      DGifCloseFile(gif_, &error);
    }
  }

  std::optional<ImageLibError> open() {
    int error = 0;
    // giflib keeps the address of file_, so this object must stay where it is from here on;
    // open_gif_decoder puts it on the heap before calling open().
    gif_ = DGifOpen(&file_, on_gif_read, &error);
    if (gif_ == nullptr) return lib_error(error);
    for (;;) {
      GifRecordType type = UNDEFINED_RECORD_TYPE;
      if (DGifGetRecordType(gif_, &type) == GIF_ERROR) return lib_error(gif_->Error);
      if (type == TERMINATE_RECORD_TYPE) return format_error(InputFormat::Gif, "file holds no image");
      if (type == EXTENSION_RECORD_TYPE) {
        if (auto e = read_extension()) return e;
        continue;
      }
      if (type != IMAGE_DESC_RECORD_TYPE) return format_error(InputFormat::Gif, "unknown block");
      if (DGifGetImageDesc(gif_) == GIF_ERROR) return lib_error(gif_->Error);
      const GifImageDesc& d = gif_->Image;
      if (d.Width <= 0 || d.Height <= 0 || d.Left < 0 || d.Top < 0) {
        return format_error(InputFormat::Gif, "invalid image descriptor");
      }
      frame_left_ = static_cast<std::uint32_t>(d.Left);
      frame_top_ = static_cast<std::uint32_t>(d.Top);
      frame_width_ = static_cast<std::uint32_t>(d.Width);
      frame_height_ = static_cast<std::uint32_t>(d.Height);
      // The canvas grows when the frame sticks out of the logical screen: with a screen 100 wide
      // and a frame 90 wide at 20, width_ is 110. read_picture depends on this to write rows
      // without clipping.
      width_ = std::max<std::uint32_t>(static_cast<std::uint32_t>(std::max(gif_->SWidth, 0)), frame_left_ + frame_width_);
      height_ = std::max<std::uint32_t>(static_cast<std::uint32_t>(std::max(gif_->SHeight, 0)), frame_top_ + frame_height_);
      return std::nullopt;
    }
  }

  std::uint32_t width() const override { return width_; }
  std::uint32_t height() const override { return height_; }
  PixelKind colour_type() const override { return PixelKind::Rgba8; }

  std::optional<ImageLibError> set_limits(const DecoderLimits& limits) override {
    return check_size_limits(limits, width_, height_);
  }

  std::optional<ImageLibError> read_picture(Picture& out) override {
    // The frame's own colour table replaces the global one; with neither, every index but the
    // transparent one comes out black.
    const ColorMapObject* map = gif_->Image.ColorMap != nullptr ? gif_->Image.ColorMap : gif_->SColorMap;
    // Palette as RGBA; indices past its end are opaque black, the transparent index clear.
    std::uint8_t palette[256][4] = {};
    for (int i = 0; i < 256; ++i) palette[i][3] = 255;
    if (map != nullptr) {
      for (int i = 0; i < std::min(map->ColorCount, 256); ++i) {
        palette[i][0] = map->Colors[i].Red;
        palette[i][1] = map->Colors[i].Green;
        palette[i][2] = map->Colors[i].Blue;
      }
    }
    if (transparent_index_ >= 0) std::memset(palette[transparent_index_], 0, 4);

    out = Picture::zeroed(PixelKind::Rgba8, width_, height_);
    std::vector<GifPixelType> line(frame_width_);
    // Writes just the frame's rectangle; the canvas around it keeps its zeroes, which are
    // transparent.
    auto put_row = [&](std::uint32_t y) {
      std::uint8_t* dst = out.row(frame_top_ + y) + std::size_t{frame_left_} * 4;
      for (std::uint32_t x = 0; x < frame_width_; ++x, dst += 4) std::memcpy(dst, palette[line[x]], 4);
    };
    if (gif_->Image.Interlace) {
      // Lines arrive in four passes, and y is the row each belongs to. For 10 rows the order is 0,
      // 8, then 4, then 2, 6, then 1, 3, 5, 7, 9.
      static constexpr std::uint32_t kStart[] = {0, 4, 2, 1};
      static constexpr std::uint32_t kStep[] = {8, 8, 4, 2};
      for (int pass = 0; pass < 4; ++pass) {
        for (std::uint32_t y = kStart[pass]; y < frame_height_; y += kStep[pass]) {
          if (DGifGetLine(gif_, line.data(), static_cast<int>(frame_width_)) == GIF_ERROR) return lib_error(gif_->Error);
          put_row(y);
        }
      }
    } else {
      for (std::uint32_t y = 0; y < frame_height_; ++y) {
        if (DGifGetLine(gif_, line.data(), static_cast<int>(frame_width_)) == GIF_ERROR) return lib_error(gif_->Error);
        put_row(y);
      }
    }
    return std::nullopt;
  }

 private:
  static ImageLibError lib_error(int code) {
    if (code == D_GIF_ERR_NOT_ENOUGH_MEM) return out_of_memory_error();
    const char* text = GifErrorString(code);
    return format_error(InputFormat::Gif, text != nullptr ? text : "unknown error");
  }

  std::optional<ImageLibError> read_extension() {
    int code = 0;
    GifByteType* block = nullptr;
    if (DGifGetExtension(gif_, &code, &block) == GIF_ERROR) return lib_error(gif_->Error);
    enum class App { None, Icc, Xmp } app = App::None;
    // block[0] is the length of the sub-block, so the index at block[4] is there only from 4 up. A
    // later control block replaces an earlier one, and a clear flag resets the index to -1.
    if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr && block[0] >= 4) {
      transparent_index_ = (block[1] & 1) != 0 ? block[4] : -1;
    } else if (code == APPLICATION_EXT_FUNC_CODE && block != nullptr && block[0] == 11) {
      if (std::memcmp(block + 1, "ICCRGBG1012", 11) == 0 && !icc_) app = App::Icc;
      if (std::memcmp(block + 1, "XMP DataXMP", 11) == 0 && !xmp_) app = App::Xmp;
    }
    ByteBlock data;
    // Also runs for extensions that are ignored, since giflib needs their sub-blocks consumed
    // before the next record.
    for (;;) {
      if (DGifGetExtensionNext(gif_, &block) == GIF_ERROR) return lib_error(gif_->Error);
      if (block == nullptr) break;
      if (app == App::Icc) data.insert(data.end(), block + 1, block + 1 + block[0]);
      // Keeps the length byte, which is itself packet text: a leading '<' is 0x3C, so giflib sees
      // a block of 60 and 61 bytes are stored. The ICC case drops that byte, as there it is a real
      // length.
      if (app == App::Xmp) data.insert(data.end(), block, block + 1 + block[0]);
    }
    if (app == App::Icc) icc_ = MetadataBundle::block(std::move(data));
    if (app == App::Xmp) xmp_ = xmp_from_raw(std::move(data));
    return std::nullopt;
  }

  FileReader file_;
  GifFileType* gif_ = nullptr;
  int transparent_index_ = -1;
  std::uint32_t width_ = 0, height_ = 0;
  std::uint32_t frame_left_ = 0, frame_top_ = 0, frame_width_ = 0, frame_height_ = 0;
};

}  // namespace

DecoderBuild open_gif_decoder(FileReader file) {
  auto decoder = std::make_unique<GifDecoder>(std::move(file));
  // On failure the half-opened decoder is freed on return and just its error goes out.
  if (auto error = decoder->open()) return DecoderBuild{nullptr, std::move(*error)};
  return DecoderBuild{std::move(decoder), {}};
}

}  // namespace korvane
