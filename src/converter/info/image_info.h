#pragma once

#include <cstdint>
#include <string>

#include "json/writer.h"

namespace korvane {

// The facts of one picture file, as the page, the command line and the batch planner see
// them. Width and height are the displayed size (after the EXIF orientation or the
// container's rotation).
struct ImageInfo {
  std::string path;  // the path as the caller gave it, lossy text
  std::string name;  // file_name_text of the path
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint64_t size = 0;  // file size in bytes
  std::string format;      // format_name of the detected format ("png", "jpg", ..., "heic")
  bool hasAlpha = false;
  std::uint8_t bitDepth = 8;  // bits per channel

  bool operator==(const ImageInfo&) const = default;
};

// {"path":…,"name":…,"width":n,"height":n,"size":n,"format":…,"hasAlpha":b,"bitDepth":n}
void write_json(json::Writer& w, const ImageInfo& info);
// The reply of get_image_info: the record as one compact JSON object.
std::string write_image_info_json(const ImageInfo& info);

}  // namespace korvane
