/*
 * Answers what a picture file holds, trying the cheapest source first: the cache, then the header,
 * then a full decode. Metadata checks run before the cache is asked, because the stamp they
 * produce is needed for the lookup and a vanished file must not be answered from memory. The cache
 * is locked once for the lookup and again for the insert, so two threads that miss on the same
 * file may both read it, and the later insert replaces the earlier.
 */
#include "converter/info/read_image_info.h"

#include <cerrno>

#include "converter/decode/decode_image.h"
#include "converter/decode/format_detection.h"
#include "converter/info/image_info_cache.h"
#include "converter/info/input_paths.h"
#include "converter/info/picture_facts.h"
#include "text/utf8.h"

namespace korvane {
namespace {

// A cached record carries the path of the request that filled it. Different spellings or links can
// share one entry, so path and name are rewritten for the present request.
ImageInfo info_for_request(const std::filesystem::path& path, ImageInfo facts) {
  facts.path = text::utf8_lossy(path.native());
  facts.name = file_name_text(path);
  return facts;
}

Result<PictureFacts> facts_by_decoding(const std::filesystem::path& path) {
  // Counted before the decode, so a decode that fails is included. Relaxed order is enough for a
  // counter that guards no other data.
  image_info_counters().full_decodes.fetch_add(1, std::memory_order_relaxed);
  KV_ASSIGN_OR_RETURN(decoded, decode_image(path));
  return PictureFacts{decoded.picture.width(), decoded.picture.height(), has_alpha(decoded.picture.kind()),
                      decoded.sourceBitDepth};
}

}  // namespace

ImageInfoCounters& image_info_counters() {
  static ImageInfoCounters counters;
  return counters;
}

Result<ImageInfo> read_image_info(const std::filesystem::path& path) {
  InputFileStatus status;
  IoError io;
  if (!stat_input_file(path, status, io)) {
    if (io.code == ENOENT) return error_from_format_args("File does not exist: {}", path_quoted_text(path.native()));
    return io_error_context(std::move(io), "Failed to read file metadata");
  }
  if (status.is_directory) {
    return error_from_format_args("Path is a folder, not an image: {}", path_quoted_text(path.native()));
  }
  if (!status.is_regular) return error_not_a_regular_file(path);
  KV_TRY(check_input_size(status.stamp.size));

  std::string key = path_component_key(resolve_input_path(path));
  // The guard is a temporary that ends with this initialisation, so the lock is already released
  // when the body runs.
  if (auto cached = lock_image_info_cache().find(key, status.stamp)) {
    return info_for_request(path, std::move(*cached));
  }

  image_info_counters().content_reads.fetch_add(1, std::memory_order_relaxed);
  KV_ASSIGN_OR_RETURN(format, detect_input_format(path));
  std::optional<PictureFacts> facts = read_header_facts(path, format);
  if (!facts) {
    KV_ASSIGN_OR_RETURN(decoded, facts_by_decoding(path));
    facts = decoded;
  }

  ImageInfo info;
  info.width = facts->width;
  info.height = facts->height;
  // Size and cache stamp come from the metadata read before the content. A file changed in between
  // is stored under its old stamp, so the next request sees a different stamp and reads it again.
  info.size = status.stamp.size;
  info.format = format_name(format);
  info.hasAlpha = facts->hasAlpha;
  info.bitDepth = facts->bitDepth;
  info = info_for_request(path, std::move(info));
  // The key is moved because it is no longer needed, while the record is copied because it is also
  // the return value.
  lock_image_info_cache().insert(std::move(key), info, status.stamp);
  return info;
}

}  // namespace korvane
