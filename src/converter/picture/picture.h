#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace korvane {

// The layout of a picture's samples; the order is the numeric code 0 to 9.
enum class PixelKind : std::uint8_t { L8, La8, Rgb8, Rgba8, L16, La16, Rgb16, Rgba16, Rgb32F, Rgba32F };

enum class SampleType : std::uint8_t { U8, U16, F32 };

constexpr std::uint32_t channel_count(PixelKind kind) {
  switch (kind) {
    case PixelKind::L8: case PixelKind::L16: return 1;
    case PixelKind::La8: case PixelKind::La16: return 2;
    case PixelKind::Rgb8: case PixelKind::Rgb16: case PixelKind::Rgb32F: return 3;
    case PixelKind::Rgba8: case PixelKind::Rgba16: case PixelKind::Rgba32F: return 4;
  }
  return 0;
}

constexpr SampleType sample_type(PixelKind kind) {
  switch (kind) {
    case PixelKind::L8: case PixelKind::La8: case PixelKind::Rgb8: case PixelKind::Rgba8:
      return SampleType::U8;
    case PixelKind::L16: case PixelKind::La16: case PixelKind::Rgb16: case PixelKind::Rgba16:
      return SampleType::U16;
    case PixelKind::Rgb32F: case PixelKind::Rgba32F:
      return SampleType::F32;
  }
  return SampleType::U8;
}

constexpr std::uint32_t bytes_per_sample(PixelKind kind) {
  switch (sample_type(kind)) {
    case SampleType::U8: return 1;
    case SampleType::U16: return 2;
    case SampleType::F32: return 4;
  }
  return 1;
}

constexpr bool has_alpha(PixelKind kind) {
  return kind == PixelKind::La8 || kind == PixelKind::Rgba8 || kind == PixelKind::La16 ||
         kind == PixelKind::Rgba16 || kind == PixelKind::Rgba32F;
}

constexpr bool is_grey(PixelKind kind) { return channel_count(kind) <= 2; }

const char* pixel_kind_name(PixelKind kind);  // "Rgba8", ...

// An allocator that leaves new elements uninitialised: decoders and resamplers write every
// sample anyway, and zeroing a large picture first costs measurable time.
template <typename T>
struct DefaultInitAllocator : std::allocator<T> {
  template <typename U>
  struct rebind {
    using other = DefaultInitAllocator<U>;
  };
  using std::allocator<T>::allocator;
  template <typename U>
  void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>) {
    ::new (static_cast<void*>(p)) U;
  }
  template <typename U, typename... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};

using PixelBuffer = std::vector<std::uint8_t, DefaultInitAllocator<std::uint8_t>>;

// The decoded picture: interleaved samples of the kind's type, rows top to bottom, no padding.
// Samples live in a byte buffer; read them through the typed views below.
class Picture {
 public:
  Picture() = default;
  // A picture of the given size whose samples are NOT initialised: the caller writes every
  // one. The caller has checked the size against the ceiling.
  Picture(PixelKind kind, std::uint32_t width, std::uint32_t height);
  Picture(PixelKind kind, std::uint32_t width, std::uint32_t height, PixelBuffer bytes);
  static Picture zeroed(PixelKind kind, std::uint32_t width, std::uint32_t height);

  Picture(Picture&&) noexcept = default;
  Picture& operator=(Picture&&) noexcept = default;
  // Copies of whole pictures are expensive: make them explicit.
  Picture(const Picture&) = delete;
  Picture& operator=(const Picture&) = delete;
  Picture clone() const;

  PixelKind kind() const { return kind_; }
  std::uint32_t width() const { return width_; }
  std::uint32_t height() const { return height_; }
  std::uint32_t channels() const { return channel_count(kind_); }
  std::size_t row_bytes() const { return std::size_t{width_} * channels() * bytes_per_sample(kind_); }
  std::size_t byte_size() const { return bytes_.size(); }
  bool empty() const { return width_ == 0 || height_ == 0; }

  std::uint8_t* data() { return bytes_.data(); }
  const std::uint8_t* data() const { return bytes_.data(); }
  std::uint8_t* row(std::uint32_t y) { return bytes_.data() + row_bytes() * y; }
  const std::uint8_t* row(std::uint32_t y) const { return bytes_.data() + row_bytes() * y; }

  // Typed views; the type must match the kind's sample type.
  std::uint8_t* u8() { return bytes_.data(); }
  const std::uint8_t* u8() const { return bytes_.data(); }
  std::uint16_t* u16() { return reinterpret_cast<std::uint16_t*>(bytes_.data()); }
  const std::uint16_t* u16() const { return reinterpret_cast<const std::uint16_t*>(bytes_.data()); }
  float* f32() { return reinterpret_cast<float*>(bytes_.data()); }
  const float* f32() const { return reinterpret_cast<const float*>(bytes_.data()); }

  PixelBuffer& bytes() { return bytes_; }
  const PixelBuffer& bytes() const { return bytes_; }

 private:
  PixelKind kind_ = PixelKind::Rgba8;
  std::uint32_t width_ = 0;
  std::uint32_t height_ = 0;
  PixelBuffer bytes_;
};

// Pixel memory of a picture of this kind and size; saturates instead of wrapping.
std::uint64_t picture_byte_size(PixelKind kind, std::uint64_t width, std::uint64_t height);

// The most pixel memory one decoded picture may use.
inline constexpr std::uint64_t kPictureMemoryCeiling = 1073741824;  // 1 GiB

using ByteBlock = std::vector<std::uint8_t>;

// Metadata carried from the source. An empty block is stored as absent.
struct MetadataBundle {
  std::optional<ByteBlock> exif;
  std::optional<ByteBlock> icc;
  std::optional<ByteBlock> xmp;
  std::optional<ByteBlock> iptc;

  // Stores a block, or nothing when it is empty.
  static std::optional<ByteBlock> block(ByteBlock bytes) {
    if (bytes.empty()) return std::nullopt;
    return bytes;
  }
};

// The sides of a picture.
struct PictureSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// A decoded input: pixels in display orientation, metadata and facts for the warnings.
struct DecodedImage {
  DecodedImage() = default;
  DecodedImage(DecodedImage&&) noexcept = default;
  DecodedImage& operator=(DecodedImage&&) noexcept = default;
  DecodedImage(const DecodedImage&) = delete;
  DecodedImage& operator=(const DecodedImage&) = delete;

  Picture picture;
  MetadataBundle metadata;
  const char* format = "";  // static short name, "heic" for HEIF
  bool iptcNotCarried = false;
  bool exifUnreadable = false;
  bool multiFrame = false;
  bool truncated = false;
  std::uint8_t sourceBitDepth = 8;
  // The display-oriented sides of the whole picture when it was decoded at a reduced scale
  // (`picture` is then smaller); absent for a full decode.
  std::optional<PictureSize> reducedFrom;
};

}  // namespace korvane
