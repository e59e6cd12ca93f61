// The HEIF fast path: libheif parses the container through a reader over the file, so only
// the boxes it needs are read; nothing is decoded.
#include <libheif/heif.h>

#include <algorithm>
#include <memory>

#include "converter/decode/file_reader.h"
#include "converter/info/picture_facts.h"

namespace korvane {
namespace {

FileReader& reader_of(void* userdata) { return *static_cast<FileReader*>(userdata); }

int64_t reader_position(void* userdata) { return static_cast<int64_t>(reader_of(userdata).tell()); }

int reader_read(void* data, size_t size, void* userdata) {
  return reader_of(userdata).read_exact(data, size).ok() ? 0 : -1;
}

int reader_seek(int64_t position, void* userdata) {
  if (position < 0) return -1;
  return reader_of(userdata).seek(static_cast<std::uint64_t>(position)) ? 0 : -1;
}

heif_reader_grow_status reader_wait_for_size(int64_t target_size, void* userdata) {
  if (target_size < 0 || static_cast<std::uint64_t>(target_size) > reader_of(userdata).file_size()) {
    return heif_reader_grow_status_size_beyond_eof;
  }
  return heif_reader_grow_status_size_reached;
}

constexpr heif_reader kFileReaderInterface{1, reader_position, reader_read, reader_seek, reader_wait_for_size};

struct ContextFree {
  void operator()(heif_context* context) const { heif_context_free(context); }
};
struct HandleRelease {
  void operator()(heif_image_handle* handle) const { heif_image_handle_release(handle); }
};

}  // namespace

std::optional<PictureFacts> read_heif_facts(const std::filesystem::path& path) {
  auto reader = FileReader::try_open(path);
  if (!reader) return std::nullopt;
  std::unique_ptr<heif_context, ContextFree> context(heif_context_alloc());
  if (!context) return std::nullopt;
  if (heif_context_read_from_reader(context.get(), &kFileReaderInterface, &*reader, nullptr).code != heif_error_Ok) {
    return std::nullopt;
  }
  heif_image_handle* raw_handle = nullptr;
  if (heif_context_get_primary_image_handle(context.get(), &raw_handle).code != heif_error_Ok || raw_handle == nullptr) {
    return std::nullopt;
  }
  std::unique_ptr<heif_image_handle, HandleRelease> handle(raw_handle);
  // libheif reports the size with the container's rotation and mirror already applied.
  const int width = heif_image_handle_get_width(handle.get());
  const int height = heif_image_handle_get_height(handle.get());
  if (width <= 0 || height <= 0) return std::nullopt;
  // As the HEIF decoder counts it: an undefined luma depth (-1) is 8 bits, like any below 9.
  const int luma_bits = heif_image_handle_get_luma_bits_per_pixel(handle.get());
  const std::uint8_t depth = luma_bits < 9 ? 8 : static_cast<std::uint8_t>(std::min(luma_bits, 255));
  return PictureFacts{static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height),
                      heif_image_handle_has_alpha_channel(handle.get()) != 0, depth};
}

}  // namespace korvane
