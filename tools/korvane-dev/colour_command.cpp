// korvane-dev colour IN OUT.pam: decodes a picture, takes its colours to sRGB as the converter
// does for PNG output with the sRGB profile policy, prints the outcome as one line of compact
// JSON and writes the picture that would be encoded as PAM.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "converter/decode/decode_image.h"
#include "converter/pixels/colour/prepare_colour.h"
#include "dev_command.h"
#include "json/writer.h"
#include "pam_writer.h"

namespace korvane::dev {
namespace {

const char* profile_kind_text(const std::optional<ByteBlock>& icc) {
  if (!icc) return "none";
  switch (icc_colour_space(*icc)) {
    case IccColourSpace::Rgb: return "rgb";
    case IccColourSpace::Gray: return "gray";
    case IccColourSpace::Cmyk: return "cmyk";
    case IccColourSpace::Other: break;
  }
  return "other";
}

int run_colour(const std::vector<std::string>& args) {
  if (args.size() != 2) {
    std::fprintf(stderr, "usage: korvane-dev colour IN OUT.pam\n");
    return 2;
  }
  auto decoded = decode_image(std::filesystem::path(args[0]));
  if (!decoded.ok()) {
    std::printf("error: %s\n", error_user_text(decoded.error()).c_str());
    return 1;
  }
  const DecodedImage& image = *decoded;
  ConversionOptions options;
  options.format = OutputFormat::Png;
  options.colorProfile = ColorProfile::Srgb;
  const auto& icc = image.metadata.icc;
  const ColourOutcome outcome =
      prepare_colour(image.picture, icc ? std::span<const std::uint8_t>(*icc) : std::span<const std::uint8_t>(), options);
  const Picture& result = outcome.convertedPicture ? *outcome.convertedPicture : image.picture;

  json::Writer out;
  out.begin_object();
  out.key("profile");
  out.string(profile_kind_text(icc));
  out.key("srgbEquivalent");
  out.boolean(icc && profile_is_srgb_equivalent(*icc));
  out.key("convertedToSrgb");
  out.boolean(outcome.convertedToSrgb);
  out.key("pixelKind");
  out.string(pixel_kind_name(result.kind()));
  out.key("embedProfile");
  out.boolean(outcome.embedProfile.has_value());
  out.key("warning");
  if (outcome.warning) {
    out.string(*outcome.warning);
  } else {
    out.null();
  }
  out.end_object();
  std::printf("%s\n", out.text().c_str());
  if (!write_pam(result, args[1])) {
    std::fprintf(stderr, "korvane-dev colour: cannot write %s\n", args[1].c_str());
    return 1;
  }
  return 0;
}

const DevCommandRegistration kRegistration({"colour", "colour IN OUT.pam", run_colour});

}  // namespace
}  // namespace korvane::dev
