#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace korvane::test {

// What the reference tools say about a picture file.
struct PictureReport {
  std::string format;  // identify's %m: "PNG", "JPEG", "WEBP"
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool alpha = false;           // identify's %A
  std::string png_colour_type;  // pngcheck's colour type ("24-bit RGB", "32-bit RGB+alpha"); PNG only
  bool png_ok = false;          // pngcheck found no error; PNG only
  std::string icc_description;  // exiftool's ICC_Profile:ProfileDescription, empty without a profile
  std::uint64_t bytes = 0;
};

// Checks a picture file with identify, pngcheck (PNG) and exiftool.
PictureReport inspect_picture(const std::filesystem::path& file);

// A data URL taken apart: its MIME type and its bytes, decoded by the system's base64
// tool (a test failure when the URL is not "data:<mime>;base64,<data>" or the data is not
// canonical padded Base64), then written to a file in `folder` and inspected.
struct DataUrlPicture {
  std::string mime;
  std::vector<std::uint8_t> bytes;
  std::filesystem::path file;
  PictureReport report;
};
DataUrlPicture inspect_data_url(const std::string& url, const std::filesystem::path& folder);

}  // namespace korvane::test
