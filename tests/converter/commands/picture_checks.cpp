/*
 * Checks pictures with external command-line tools, so the results do not rest on the converter's
 * own decoders. A data URL is split into type and data, decoded to bytes and saved as a file; that
 * file then goes through the same inspection as a picture already on disk. Problems are recorded
 * as non-fatal test failures, so a caller still gets a report, possibly with default values.
 */
#include "converter/commands/picture_checks.h"

#include <atomic>
#include <sstream>

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace korvane::test {
namespace {

std::string trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

// The file name then agrees with the declared type; an unlisted type gets .bin.
std::string extension_for(const std::string& mime) {
  if (mime == "image/png") return ".png";
  if (mime == "image/jpeg") return ".jpg";
  if (mime == "image/webp") return ".webp";
  return ".bin";
}

}  // namespace

PictureReport inspect_picture(const std::filesystem::path& file) {
  PictureReport report;
  report.bytes = std::filesystem::file_size(file);
  // [0] selects the first image of a file that holds several, so there is one line of facts to
  // read.
  const ProcessResult identify =
      run_process({"/usr/bin/identify-im6.q16", "-format", "%m %w %h %A\n", file.native() + "[0]"});
  EXPECT_EQ(identify.status, 0) << identify.err;
  std::istringstream facts(identify.out);
  std::string alpha;
  facts >> report.format >> report.width >> report.height >> alpha;
  // Either word means an alpha channel is in use; any other answer counts as none.
  report.alpha = alpha == "True" || alpha == "Blend";

  if (report.format == "PNG") {
    const ProcessResult check = run_process({"/usr/bin/pngcheck", file.native()});
    report.png_ok = check.status == 0 && check.out.starts_with("OK:");
    EXPECT_TRUE(report.png_ok) << check.out << check.err;
    // "OK: file (WxH, 32-bit RGB+alpha, non-interlaced, ...)."
    const std::size_t open = check.out.find(", ");
    const std::size_t close = check.out.find(", ", open + 2);
    // The colour type lies between the first two comma separators: from "(64x48, 24-bit RGB,
    // non-interlaced" this takes "24-bit RGB". With fewer separators the field stays empty.
    if (open != std::string::npos && close != std::string::npos) {
      report.png_colour_type = check.out.substr(open + 2, close - open - 2);
    }
  }
  // Three -s options print the bare value without the tag name. A picture without a profile prints
  // nothing, which leaves the description empty.
  const ProcessResult icc =
      run_process({"/usr/bin/exiftool", "-s", "-s", "-s", "-ICC_Profile:ProfileDescription", file.native()});
  EXPECT_EQ(icc.status, 0) << icc.err;
  report.icc_description = trimmed(icc.out);
  return report;
}

DataUrlPicture inspect_data_url(const std::string& url, const std::filesystem::path& folder) {
  // Gives each call its own file names, so several URLs can be inspected in one folder, also from
  // several threads.
  static std::atomic<int> counter{0};
  DataUrlPicture picture;
  const std::string scheme = "data:";
  const std::string marker = ";base64,";
  const std::size_t at = url.find(marker);
  EXPECT_TRUE(url.starts_with(scheme) && at != std::string::npos) << url.substr(0, 80);
  // The expectation above records a failure but does not stop, and the offsets below need both
  // parts to be present.
  if (!url.starts_with(scheme) || at == std::string::npos) return picture;
  // For "data:image/png;base64," the marker is at 14, so the type is the 9 characters from 5, and
  // the data starts at 22.
  picture.mime = url.substr(scheme.size(), at - scheme.size());
  const std::string data = url.substr(at + marker.size());
  EXPECT_EQ(data.size() % 4, 0u) << "Base64 without padding";
  // Rules out line breaks and the URL-safe variant with - and _.
  EXPECT_EQ(data.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="), std::string::npos);

  const std::string name = "data-url-" + std::to_string(counter++);
  const std::filesystem::path encoded = folder / (name + ".b64");
  write_file_text(encoded, data);
  const ProcessResult decoded = run_process({"/usr/bin/base64", "-d", encoded.native()});
  EXPECT_EQ(decoded.status, 0) << decoded.err;
  picture.bytes.assign(decoded.out.begin(), decoded.out.end());
  picture.file = folder / (name + extension_for(picture.mime));
  write_file_bytes(picture.file, picture.bytes);
  picture.report = inspect_picture(picture.file);
  return picture;
}

}  // namespace korvane::test
