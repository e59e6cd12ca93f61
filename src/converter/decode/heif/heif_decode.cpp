/*
 * Turns a HEIF file into a Picture with metadata, taken from the primary item or from a thumbnail
 * that can stand in for it. decode_heif loads the bytes, then decode_from_memory inspects the item
 * structure, opens a libheif context, checks the declared size, collects the metadata and decodes.
 * The thumbnail is tried first when a reduced size is wanted, and the primary is the fallback.
 * Both routes end in copy_plane, which checks libheif's interleaved plane and copies it into a
 * picture that no longer depends on libheif.
 */
#include "converter/decode/heif/heif_decode.h"

#include <libheif/heif.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "converter/decode/exif_orientation.h"
#include "converter/decode/heif/heif_item_check.h"
#include "converter/decode/heif/heif_thumbnail.h"

namespace korvane {

namespace {

constexpr const char* kParseContext = "Failed to parse HEIF/HEIC container";

// A null message is replaced by an empty one, so no null pointer is passed on as text.
HeifLibError heif_lib_error(const heif_error& e) {
  return HeifLibError{static_cast<int>(e.code), static_cast<int>(e.subcode), e.message != nullptr ? e.message : ""};
}

// libheif is initialised around every decode (its initialisation is reference counted).
struct HeifLibrary {
  HeifLibrary() { heif_init(nullptr); }
  ~HeifLibrary() { heif_deinit(); }
  HeifLibrary(const HeifLibrary&) = delete;
  HeifLibrary& operator=(const HeifLibrary&) = delete;
};

// This deleter and the two after it let unique_ptr own libheif objects. unique_ptr does not call
// its deleter on null, so a failed call that leaves its out pointer null needs no handling of its
// own.
struct ContextFree {
  void operator()(heif_context* c) const { heif_context_free(c); }
};
struct HandleRelease {
  void operator()(heif_image_handle* h) const { heif_image_handle_release(h); }
};
struct ImageRelease {
  void operator()(heif_image* i) const { heif_image_release(i); }
};

// Appends 64 KiB chunks until fread comes back short, so the file's size need not be known
// beforehand. An empty file gives an empty vector, not an error.
Result<std::vector<std::uint8_t>> read_whole_file(const std::filesystem::path& path) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!file) return io_error_context(IoError::from_errno(errno), "Failed to read input file");
  std::vector<std::uint8_t> bytes;
  std::uint8_t chunk[65536];
  for (;;) {
    const std::size_t got = std::fread(chunk, 1, sizeof chunk, file.get());
    bytes.insert(bytes.end(), chunk, chunk + got);
    if (got < sizeof chunk) break;
  }
  // A short read means either end of file or a failure, and ferror tells the two apart. C does not
  // require fread to set errno, so EIO stands in when it is zero.
  if (std::ferror(file.get())) return io_error_context(IoError::from_errno(errno != 0 ? errno : EIO), "Failed to read input file");
  return bytes;
}

// The EXIF block of a HEIF `Exif` item: a 4-byte offset to the TIFF header, then the block.
std::optional<ByteBlock> exif_block(const heif_image_handle* handle) {
  const int count = heif_image_handle_get_number_of_metadata_blocks(handle, "Exif");
  if (count < 1) return std::nullopt;
  std::vector<heif_item_id> ids(static_cast<std::size_t>(count));
  if (heif_image_handle_get_list_of_metadata_block_IDs(handle, "Exif", ids.data(), count) < 1) return std::nullopt;
  ByteBlock data(heif_image_handle_get_metadata_size(handle, ids[0]));
  // Only the first Exif item is used. With fewer than 8 bytes, less than four would remain after
  // the offset field, so the item counts as absent.
  if (data.size() < 8) return std::nullopt;
  if (heif_image_handle_get_metadata(handle, ids[0], data.data()).code != heif_error_Ok) return std::nullopt;
  return exif_block_from_item(data);
}

std::optional<ByteBlock> icc_profile(const heif_image_handle* handle) {
  const heif_color_profile_type type = heif_image_handle_get_color_profile_type(handle);
  // Only these two types carry an ICC profile as raw bytes; other colour descriptions, such as
  // nclx, yield no profile here.
  if (type != heif_color_profile_type_rICC && type != heif_color_profile_type_prof) return std::nullopt;
  ByteBlock profile(heif_image_handle_get_raw_color_profile_size(handle));
  if (profile.empty()) return std::nullopt;
  if (heif_image_handle_get_raw_color_profile(handle, profile.data()).code != heif_error_Ok) return std::nullopt;
  return profile;
}

// The first `mime` block of content type "application/rdf+xml"; later ones are not tried.
std::optional<ByteBlock> xmp_packet(const heif_image_handle* handle) {
  const int count = heif_image_handle_get_number_of_metadata_blocks(handle, "mime");
  if (count < 1) return std::nullopt;
  std::vector<heif_item_id> ids(static_cast<std::size_t>(count));
  const int listed = heif_image_handle_get_list_of_metadata_block_IDs(handle, "mime", ids.data(), count);
  // Runs to the number of ids actually written, which may be lower than the count asked for; the
  // rest of the vector is only zero-filled.
  for (int i = 0; i < listed; ++i) {
    const char* content_type = heif_image_handle_get_metadata_content_type(handle, ids[static_cast<std::size_t>(i)]);
    if (content_type == nullptr || std::strcmp(content_type, "application/rdf+xml") != 0) continue;
    ByteBlock packet(heif_image_handle_get_metadata_size(handle, ids[static_cast<std::size_t>(i)]));
    if (packet.empty()) return std::nullopt;
    if (heif_image_handle_get_metadata(handle, ids[static_cast<std::size_t>(i)], packet.data()).code != heif_error_Ok) {
      return std::nullopt;
    }
    return packet;
  }
  return std::nullopt;
}

// Copies the interleaved plane into a picture, widening 16-bit samples of P significant bits
// by repeating their top bits into the low ones.
Result<Picture> copy_plane(const heif_image* image, bool alpha, bool sixteen, std::uint8_t handle_depth) {
  int stride = 0;
  const std::uint8_t* plane = heif_image_get_plane_readonly(image, heif_channel_interleaved, &stride);
  const int plane_width = heif_image_get_width(image, heif_channel_interleaved);
  const int plane_height = heif_image_get_height(image, heif_channel_interleaved);
  // Negative sides have to be refused before the casts below, which would turn -1 into 4294967295.
  if (plane == nullptr || plane_width < 0 || plane_height < 0 || stride < 0) {
    return error_from_format_args(std::string("Decoded HEIF plane is not interleaved RGB"));
  }
  const auto width = static_cast<std::uint32_t>(plane_width);
  const auto height = static_cast<std::uint32_t>(plane_height);
  // A damaged grid can make libheif put out a plane without pixels.
  if (width == 0 || height == 0) {
    return error_from_format_args("Decoded HEIF picture has no pixels ({}\u00d7{})", width, height);
  }
  const std::uint32_t channels = alpha ? 4 : 3;
  const PixelKind kind = sixteen ? (alpha ? PixelKind::Rgba16 : PixelKind::Rgb16) : (alpha ? PixelKind::Rgba8 : PixelKind::Rgb8);
  // The decoded plane, not only the file's declared size, must fit the ceiling before a copy
  // of it is made.
  if (picture_byte_size(kind, width, height) > kPictureMemoryCeiling) return error_image_too_large(width, height);

  const std::uint64_t data_length = std::uint64_t(stride) * height;
  // Bytes of real samples in one row, without the padding that the stride may add: 100 pixels of
  // Rgb16 make 100 * 3 * 2 = 600.
  const std::uint64_t row_bytes = std::uint64_t{width} * channels * (sixteen ? 2 : 1);
  // Each row must end inside the plane before any row is copied. The last row decides: it fails
  // exactly when the stride is shorter than row_bytes. With stride 500, height 2 and 600-byte
  // rows, row 0 ends at 600 of 1000, but row 1 ends at 1100 and is refused.
  for (std::uint32_t y = 0; y < height; ++y) {
    const std::uint64_t end = std::uint64_t(y) * static_cast<std::uint64_t>(stride) + row_bytes;
    if (end > data_length) return error_heic_plane_too_short(data_length, end);
  }

  Picture picture(kind, width, height);
  // The loops below write row_bytes for each of the rows, so the destination must hold at least
  // that much.
  if (picture.byte_size() < row_bytes * height) {
    return error_from_format_args(std::string(alpha ? "HEIC RGBA buffer size mismatch" : "HEIC RGB buffer size mismatch"));
  }
  // Samples of 8 bits need no widening. Rows are still copied one at a time, because the source
  // stride may include padding that must not end up in the picture.
  if (!sixteen) {
    for (std::uint32_t y = 0; y < height; ++y) {
      std::memcpy(picture.row(y), plane + std::size_t{y} * static_cast<std::size_t>(stride), row_bytes);
    }
    return picture;
  }
  const int range = heif_image_get_bits_per_pixel_range(image, heif_channel_interleaved);
  // The range reported for the decoded plane is preferred, and the handle's depth is used when
  // that range lies outside 9 to 16. The clamp keeps the shifts below valid: p = 9 gives up = 7
  // and down = 2, while p = 16 gives up = 0 and down = 16, which leaves a sample unchanged.
  int p = range >= 9 && range <= 16 ? range : handle_depth;
  p = std::clamp(p, 9, 16);
  const std::uint32_t mask = (1u << p) - 1;
  const int up = 16 - p;
  const int down = 2 * p - 16;
  const std::size_t samples_per_row = std::size_t{width} * channels;
  for (std::uint32_t y = 0; y < height; ++y) {
    const std::uint8_t* src = plane + std::size_t{y} * static_cast<std::size_t>(stride);
    // Destination rows are addressed as contiguous samples, samples_per_row apart, whereas source
    // rows are a stride of bytes apart.
    std::uint16_t* dst = picture.u16() + samples_per_row * y;
    for (std::size_t i = 0; i < samples_per_row; ++i) {
      // Builds the sample low byte first whatever the host's byte order, then masks off bits above
      // p so they cannot spill into the result.
      const std::uint32_t v = (std::uint32_t{src[2 * i]} | (std::uint32_t{src[2 * i + 1]} << 8)) & mask;
      // With p = 10, up is 6 and down is 4: v = 1023 becomes 65472 | 63 = 65535 and v = 512
      // becomes 32768 | 32 = 32800. Without the repeated bits, full white would stop at 65472.
      dst[i] = static_cast<std::uint16_t>((v << up) | (v >> down));
    }
  }
  return picture;
}

// The depth a handle's picture is read at: its luma depth, an undefined one (-1) taken as
// 8 bits (libheif then converts whatever the file holds to 8-bit RGB).
std::uint8_t read_depth(const heif_image_handle* handle) {
  const int luma_bits = heif_image_handle_get_luma_bits_per_pixel(handle);
  // Everything below 9 becomes 8, so callers can test for a depth of at least 9 to choose 16-bit
  // output; 10 stays 10. The cap at 255 keeps the cast from wrapping.
  return luma_bits < 9 ? 8 : static_cast<std::uint8_t>(std::min(luma_bits, 255));
}

// The 16-bit layouts are the little-endian ones because copy_plane assembles samples low byte
// first; the two must change together.
heif_chroma interleaved_chroma(bool alpha, bool sixteen) {
  return sixteen ? (alpha ? heif_chroma_interleaved_RRGGBBAA_LE : heif_chroma_interleaved_RRGGBB_LE)
                 : (alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB);
}

// The picture of the thumbnail item chosen to stand in for the primary (see
// choose_heif_thumbnail) among `matching`, decoded with libheif applying its own rotation,
// mirror and crop; none when no thumbnail qualifies or it does not decode to its declared
// sides, and the caller decodes the primary.
std::optional<Picture> decode_thumbnail(const heif_image_handle* primary, const std::vector<std::uint32_t>& matching,
                                        PictureSize whole, PictureSize wanted, bool alpha) {
  const int count = heif_image_handle_get_number_of_thumbnails(primary);
  if (count < 1 || matching.empty()) return std::nullopt;
  std::vector<heif_item_id> ids(static_cast<std::size_t>(count));
  const int listed = heif_image_handle_get_list_of_thumbnail_IDs(primary, ids.data(), count);
  // `handles` and `candidates` grow together, one entry each per usable thumbnail, so the index
  // that choose_heif_thumbnail returns is valid for both. A thumbnail that is skipped must be left
  // out of both.
  std::vector<std::unique_ptr<heif_image_handle, HandleRelease>> handles;
  std::vector<HeifThumbnailCandidate> candidates;
  for (int i = 0; i < std::min(listed, count); ++i) {
    const heif_item_id id = ids[static_cast<std::size_t>(i)];
    // Only ids that inspect_heif_primary_items listed are opened, since the size checks that
    // follow cannot tell whether a thumbnail is turned differently from the primary.
    if (std::find(matching.begin(), matching.end(), id) == matching.end()) continue;
    heif_image_handle* raw = nullptr;
    const heif_error e = heif_image_handle_get_thumbnail(primary, id, &raw);
    // Ownership is taken before the error is looked at, so a handle is released on each way out of
    // this iteration.
    std::unique_ptr<heif_image_handle, HandleRelease> handle(raw);
    if (e.code != heif_error_Ok || !handle) continue;
    const int width = heif_image_handle_get_width(handle.get());
    const int height = heif_image_handle_get_height(handle.get());
    if (width <= 0 || height <= 0) continue;
    candidates.push_back({PictureSize{static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)},
                          heif_image_handle_has_alpha_channel(handle.get()) != 0});
    handles.push_back(std::move(handle));
  }
  const std::optional<std::size_t> chosen = choose_heif_thumbnail(candidates, whole, wanted, alpha);
  if (!chosen) return std::nullopt;
  const heif_image_handle* handle = handles[*chosen].get();
  // The thumbnail's own depth selects 8-bit or 16-bit output, so its sample width may differ from
  // the primary's. Alpha follows the primary instead: a thumbnail's alpha is not requested when
  // the primary has none.
  const std::uint8_t depth = read_depth(handle);
  heif_image* raw_image = nullptr;
  const heif_error e = heif_decode_image(handle, &raw_image, heif_colorspace_RGB, interleaved_chroma(alpha, depth >= 9), nullptr);
  std::unique_ptr<heif_image, ImageRelease> image(raw_image);
  if (e.code != heif_error_Ok) return std::nullopt;
  Result<Picture> picture = copy_plane(image.get(), alpha, depth >= 9, depth);
  const PictureSize size = candidates[*chosen].size;
  // The choice was made on the sides the handle declared, so a picture of other sides might not
  // cover the wanted size. It is dropped like a failed decode, and the primary is used.
  if (!picture.ok() || picture->width() != size.width || picture->height() != size.height) return std::nullopt;
  return std::move(picture).value();
}

// "Failed to decode HEIF/HEIC frame (<decoder> layer)", naming the decoder libheif picks for
// the picture's coding: libde265 for HEVC, its preferred AV1 decoder for AV1.
std::string frame_context(const std::optional<HeifPrimaryItems>& items) {
  // Without an inspected structure the coding is unknown, and the message names libde265 as it
  // does for every coding other than `av01`.
  if (!items || !(items->codedType == "av01")) return "Failed to decode HEIF/HEIC frame (libde265 layer)";
  const heif_decoder_descriptor* decoder = nullptr;
  const char* name = nullptr;
  // Asks for a single descriptor, the first that libheif lists for AV1. If none is registered, the
  // message says "AV1" instead of a decoder's name.
  if (heif_get_decoder_descriptors(heif_compression_AV1, &decoder, 1) == 1) name = heif_decoder_descriptor_get_id_name(decoder);
  return fmt::format("Failed to decode HEIF/HEIC frame ({} layer)", name != nullptr ? name : "AV1");
}

// Steps after the file is in memory; every failure here is wrapped once more by the caller.
Result<DecodedImage> decode_from_memory(const std::vector<std::uint8_t>& bytes, const ReducedSizeWanted& wanted) {
  // Declared first so that it is destroyed last: the context, handles and images below must be
  // released before heif_deinit runs.
  HeifLibrary library;
  const std::optional<HeifPrimaryItems> items = inspect_heif_primary_items(ByteSpan(bytes));
  const std::string frame = frame_context(items);
  // Returns before libheif is given the file. The error takes the form of a libheif decoding error
  // with the same frame context, so it reads like a failure of the decode itself.
  if (items && items->emptyItem) {
    return heif_error_context(HeifLibError{heif_error_Invalid_input, heif_suberror_No_item_data,
                                           fmt::format("Image item {} holds no data", *items->emptyItem)},
                              frame);
  }
  std::unique_ptr<heif_context, ContextFree> context(heif_context_alloc());
  if (!context) {
    return heif_error_context(HeifLibError{kHeifContextCreateFailed, 0, "the HEIF context could not be created"},
                              kParseContext);
  }
  // The context keeps pointing into `bytes`, which must stay alive and unchanged until the context
  // is freed. The vector belongs to decode_heif and so outlasts this call.
  heif_error e = heif_context_read_from_memory_without_copy(context.get(), bytes.data(), bytes.size(), nullptr);
  if (e.code != heif_error_Ok) return heif_error_context(heif_lib_error(e), kParseContext);

  heif_image_handle* raw_handle = nullptr;
  e = heif_context_get_primary_image_handle(context.get(), &raw_handle);
  std::unique_ptr<heif_image_handle, HandleRelease> handle(raw_handle);
  if (e.code != heif_error_Ok) return heif_error_context(heif_lib_error(e), "HEIF file has no primary item");

  const bool alpha = heif_image_handle_has_alpha_channel(handle.get()) != 0;
  const std::uint32_t channels = alpha ? 4 : 3;
  const std::uint8_t depth = read_depth(handle.get());
  const bool sixteen = depth >= 9;
  const int handle_width = heif_image_handle_get_width(handle.get());
  const int handle_height = heif_image_handle_get_height(handle.get());
  // A side that is not positive becomes 0 instead of a huge unsigned value.
  const std::uint64_t width = handle_width > 0 ? static_cast<std::uint64_t>(handle_width) : 0;
  const std::uint64_t height = handle_height > 0 ? static_cast<std::uint64_t>(handle_height) : 0;
  // The size is worked out from the header before libheif decodes the picture. A 4000 by 3000
  // picture at 10 bits without alpha counts as 4000 * 3000 * 3 * 2 = 72,000,000 bytes.
  if (width * height * channels * (sixteen ? 2 : 1) > kPictureMemoryCeiling) return error_image_too_large(width, height);

  DecodedImage result;
  // Filled from the primary's handle ahead of the thumbnail branch, so both ways of returning
  // carry the same metadata and source depth.
  result.metadata.exif = exif_block(handle.get());
  result.metadata.icc = icc_profile(handle.get());
  result.metadata.xmp = xmp_packet(handle.get());
  result.format = "heic";
  result.sourceBitDepth = depth;

  // A picture only shown small may come from a thumbnail item: many times faster than the
  // primary, which a phone stores at 12 megapixels or more.
  const PictureSize whole{static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)};
  // `wanted` is called only when a matching thumbnail exists, and with the primary's sides. It may
  // itself return nothing, which also leads to the full decode.
  const std::optional<PictureSize> wanted_size = wanted && items && !items->matchingThumbnails.empty()
                                                     ? wanted(whole.width, whole.height)
                                                     : std::nullopt;
  if (wanted_size) {
    if (std::optional<Picture> small = decode_thumbnail(handle.get(), items->matchingThumbnails, whole, *wanted_size, alpha)) {
      result.picture = std::move(*small);
      // Set on this path only, to the primary's sides, while the picture has the thumbnail's.
      result.reducedFrom = whole;
      return result;
    }
  }

  heif_image* raw_image = nullptr;
  e = heif_decode_image(handle.get(), &raw_image, heif_colorspace_RGB, interleaved_chroma(alpha, sixteen), nullptr);
  std::unique_ptr<heif_image, ImageRelease> image(raw_image);
  if (e.code != heif_error_Ok) {
    return heif_error_context(heif_lib_error(e), frame);
  }
  KV_ASSIGN_OR_RETURN(picture, copy_plane(image.get(), alpha, sixteen, depth));
  result.picture = std::move(picture);
  return result;
}

}  // namespace

// A read failure returns with the context read_whole_file gave it; only failures after the file is
// in memory gain the outer message.
Result<DecodedImage> decode_heif(const std::filesystem::path& path, const ReducedSizeWanted& wanted) {
  KV_ASSIGN_OR_RETURN(bytes, read_whole_file(path));
  auto decoded = decode_from_memory(bytes, wanted);
  if (!decoded.ok()) return error_with_context(std::move(decoded).error(), "Failed to decode HEIC/HEIF image");
  return decoded;
}

}  // namespace korvane
