/*
 * Tests how colour profiles are classified, how pixels are converted to sRGB and how the two are
 * combined into a decision for an output file. Profiles are built in memory, either with Little
 * CMS or as bare headers that the engine cannot use. The classification tests come first, then the
 * conversion tests, and the table at the end runs prepare_colour over pictures, profiles and
 * options. That table also checks embedded_profile_length against the same expectations, so the
 * two functions must change together.
 */
#include <gtest/gtest.h>
#include <lcms2.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "converter/errors/app_error.h"
#include "converter/pixels/colour/icc_profile.h"
#include "converter/pixels/colour/prepare_colour.h"
#include "converter/pixels/colour/srgb_conversion.h"
#include "pixel_test_support.h"
#include "support/lcms_profile_bytes.h"

namespace korvane {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::photo_like_picture;
using test::sample_at;
using test::set_sample;

// --- profiles made with the colour engine itself ---

double srgb_to_linear(double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); }

// White point for a colour temperature of 6504 K, the usual D65 white that sRGB is defined with.
cmsCIExyY d65() {
  cmsCIExyY white;
  cmsWhitePointFromTemp(&white, 6504);
  return white;
}

// Takes over the curve and frees it, so callers pass a freshly built one and must not use it
// again. All three channels share that single curve, and it has to live until the profile's bytes
// have been made.
Bytes rgb_profile(const cmsCIExyYTRIPLE& primaries, cmsToneCurve* curve) {
  cmsToneCurve* curves[3] = {curve, curve, curve};
  const cmsCIExyY white = d65();
  Bytes bytes = test::profile_bytes(cmsCreateRGBProfile(&white, &primaries, curves));
  cmsFreeToneCurve(curve);
  return bytes;
}

// The entries are x, y and Y for red, green and blue. The two sets differ in green alone, which is
// enough to make the second space wider.
const cmsCIExyYTRIPLE kSrgbPrimaries = {{0.64, 0.33, 1}, {0.30, 0.60, 1}, {0.15, 0.06, 1}};
const cmsCIExyYTRIPLE kAdobePrimaries = {{0.64, 0.33, 1}, {0.21, 0.71, 1}, {0.15, 0.06, 1}};

Bytes srgb_profile() { return test::profile_bytes(cmsCreate_sRGBProfile()); }

// 563/256 is 2.19921875, the gamma that Adobe RGB uses.
Bytes adobe_like_profile() { return rgb_profile(kAdobePrimaries, cmsBuildGamma(nullptr, 563.0 / 256.0)); }

// sRGB whose every level reads `shift` levels brighter: the probe comes back shifted by it.
Bytes shifted_srgb_profile(double shift) {
  std::vector<float> table(4096);
  for (std::size_t i = 0; i < table.size(); ++i) {
    // i / 4095 is the encoded level from 0 to 1, and shift / 255 moves it by 8-bit levels: a shift
    // of 2 adds about 0.0078. The cap at 1.0 keeps the curve in range, so the brightest levels all
    // read as white.
    const double v = std::min(1.0, i / 4095.0 + shift / 255.0);
    table[i] = static_cast<float>(srgb_to_linear(v));
  }
  return rgb_profile(kSrgbPrimaries, cmsBuildTabulatedToneCurveFloat(nullptr, 4096, table.data()));
}

Bytes grey_profile(double gamma) {
  cmsCIExyY white;
  cmsWhitePointFromTemp(&white, 6504);
  cmsToneCurve* curve = cmsBuildGamma(nullptr, gamma);
  Bytes bytes = test::profile_bytes(cmsCreateGrayProfile(&white, curve));
  cmsFreeToneCurve(curve);
  return bytes;
}

// A bare header: enough for the kind, nothing the engine can use.
Bytes header_only(const char* space, std::size_t size = 128) {
  // An ICC header is 128 bytes long, with the colour space at offset 16 and the signature "acsp"
  // at offset 36. The size checks keep each four-byte copy inside a shorter buffer. The rest stays
  // zero.
  Bytes bytes(size, 0);
  if (size >= 40) std::memcpy(bytes.data() + 36, "acsp", 4);
  if (size >= 20) std::memcpy(bytes.data() + 16, space, 4);
  return bytes;
}

// Appends the name behind the existing bytes. The header in front is not touched, so its colour
// space still decides the kind.
Bytes with_text(Bytes bytes, const Bytes& text) {
  bytes.insert(bytes.end(), text.begin(), text.end());
  return bytes;
}

const Bytes kAsciiName = {'s', 'R', 'G', 'B'};
// The same four letters as big-endian UTF-16, two bytes for each, as ICC text tags of the
// multi-language type store them.
const Bytes kUtf16Name = {0x00, 0x73, 0x00, 0x52, 0x00, 0x47, 0x00, 0x42};

// --- kinds and equivalence ---

TEST(IccColourSpace, ComesFromTheHeader) {
  EXPECT_EQ(icc_colour_space(srgb_profile()), IccColourSpace::Rgb);
  EXPECT_EQ(icc_colour_space(grey_profile(2.2)), IccColourSpace::Gray);
  EXPECT_EQ(icc_colour_space(header_only("CMYK")), IccColourSpace::Cmyk);
  EXPECT_EQ(icc_colour_space(header_only("Lab ")), IccColourSpace::Other);
  // One byte short of a full header. The colour space and signature are both in place, so the
  // length alone makes this Other.
  EXPECT_EQ(icc_colour_space(header_only("RGB ", 127)), IccColourSpace::Other);
  Bytes no_signature = header_only("RGB ");
  // Spoils the first signature byte while the colour space still says RGB, which shows that the
  // signature is checked too.
  no_signature[36] = 'x';
  EXPECT_EQ(icc_colour_space(no_signature), IccColourSpace::Other);
}

TEST(ProfileIsSrgbEquivalent, ByProbeOrByName) {
  struct Case {
    const char* name;
    Bytes profile;
    bool want;
  };
  // The two shifted profiles pin the tolerance between 2 and 3 levels. The 127-byte rows are too
  // short for a header, so only the name can decide. There 123 + 4 and 119 + 8 bytes put the name
  // at the very end, where a search that stops one position early would miss it. The row filled
  // with the letter s offers the first letter of the name everywhere but never the name.
  const Case cases[] = {
      {"the engine's sRGB", srgb_profile(), true},
      {"an Adobe-RGB-like profile", adobe_like_profile(), false},
      {"probe 2 levels off", shifted_srgb_profile(2.0), true},
      {"probe 3 levels off", shifted_srgb_profile(3.0), false},
      {"grey profiles never", grey_profile(2.2), false},
      {"CMYK never, even named sRGB", with_text(header_only("CMYK"), kAsciiName), false},
      {"empty", Bytes{}, false},
      {"127 bytes naming sRGB in ASCII", with_text(Bytes(123, 0), kAsciiName), true},
      {"127 bytes naming sRGB in UTF-16", with_text(Bytes(119, 0), kUtf16Name), true},
      {"127 bytes without the name", Bytes(127, 's'), false},
      {"unusable RGB profile naming sRGB", with_text(header_only("RGB "), kUtf16Name), true},
      {"unusable RGB profile without it", header_only("RGB ", 300), false},
  };
  for (const Case& c : cases) EXPECT_EQ(profile_is_srgb_equivalent(c.profile), c.want) << c.name;
}

TEST(ProfileIsSrgbEquivalent, RepeatedProfilesKeepTheirOwnAnswers) {
  // Answers are remembered per profile: sRGB and a wider space, padded to the same sizes,
  // more of them than are remembered, each asked for twice in a row, in two rounds.
  const Bytes srgb = srgb_profile();
  const Bytes adobe = adobe_like_profile();
  const std::size_t size = std::max(srgb.size(), adobe.size());
  std::vector<Bytes> profiles;
  std::vector<bool> want;
  for (std::size_t pad = 0; pad < 6; ++pad) {
    for (const Bytes* base : {&srgb, &adobe}) {
      Bytes padded = *base;
      // Each padding length is used by one sRGB and one wide profile, so a memory that told
      // profiles apart by size alone would give the wrong answer. Six lengths and two bases make
      // 12 distinct profiles.
      padded.resize(size + pad, 0);
      profiles.push_back(std::move(padded));
      // The address of the base tells which of the two it is, so the expected answers stay in step
      // with the profiles.
      want.push_back(base == &srgb);
    }
  }
  for (int round = 0; round < 2; ++round) {
    for (std::size_t i = 0; i < profiles.size(); ++i) {
      EXPECT_EQ(profile_is_srgb_equivalent(profiles[i]), want[i]) << "round " << round << ", profile " << i;
      // The repeated call asks again at once, when the answer was just worked out. The second
      // round asks after the other profiles have been through.
      EXPECT_EQ(profile_is_srgb_equivalent(profiles[i]), want[i]) << "round " << round << ", profile " << i;
    }
  }
}

// --- converting pixels ---

TEST(ConvertPictureToSrgb, AdobeLikeProfileChangesPixelsAndKeepsTheKind) {
  const Bytes profile = adobe_like_profile();
  for (PixelKind kind : {PixelKind::Rgb8, PixelKind::Rgba8, PixelKind::Rgb16, PixelKind::Rgba16}) {
    const Picture src = photo_like_picture(kind, 16, 8);
    auto got = convert_picture_to_srgb(src, profile);
    // The result is dereferenced below, so a refusal has to end the test here and show its text.
    ASSERT_TRUE(got.ok()) << error_user_text(got.error());
    ASSERT_EQ(got->kind(), kind);
    EXPECT_NE(got->bytes(), src.bytes()) << pixel_kind_name(kind);
    if (has_alpha(kind)) {
      for (std::uint32_t x = 0; x < 16; ++x) {
        // Alpha is not a colour and must come through unchanged. Channel 3 is compared exactly
        // along row 3, with no tolerance.
        EXPECT_EQ(sample_at(*got, x, 3, 3), sample_at(src, x, 3, 3));
      }
    }
  }
  // A pure Adobe green lies outside sRGB: its red drops to 0, its green stays full.
  Picture green(PixelKind::Rgb8, 1, 1);
  // The bytes are set directly to full green, a colour at the edge of the wide space, so clipping
  // has to show in the result.
  green.u8()[0] = 0;
  green.u8()[1] = 255;
  green.u8()[2] = 0;
  auto got = convert_picture_to_srgb(green, profile);
  ASSERT_TRUE(got.ok());
  EXPECT_EQ(got->u8()[0], 0);
  EXPECT_EQ(got->u8()[1], 255);
}

TEST(ConvertPictureToSrgb, KindsTheTransformsCannotTakeAreWidenedFirst) {
  const Bytes profile = adobe_like_profile();
  struct Case {
    PixelKind from, to;
  };
  // Grey becomes three equal channels of the same depth, and an alpha channel is kept.
  // Floating-point pictures come back with 16-bit samples, so their kind changes as well.
  for (const Case c : {Case{PixelKind::L8, PixelKind::Rgb8}, Case{PixelKind::La8, PixelKind::Rgba8},
                       Case{PixelKind::L16, PixelKind::Rgb16}, Case{PixelKind::La16, PixelKind::Rgba16},
                       Case{PixelKind::Rgb32F, PixelKind::Rgb16}, Case{PixelKind::Rgba32F, PixelKind::Rgba16}}) {
    auto got = convert_picture_to_srgb(photo_like_picture(c.from, 5, 4), profile);
    ASSERT_TRUE(got.ok());
    EXPECT_EQ(got->kind(), c.to) << pixel_kind_name(c.from);
  }
}

TEST(ConvertPictureToSrgb, GreyProfileConvertsThroughATableAndStaysGrey) {
  const Bytes profile = grey_profile(1.0);  // linear grey: mid-grey becomes brighter in sRGB
  for (PixelKind kind : {PixelKind::L8, PixelKind::La8, PixelKind::L16, PixelKind::La16}) {
    Picture src(kind, 3, 1);
    const double m = test::max_sample(kind);
    for (std::uint32_t x = 0; x < 3; ++x) {
      // The three pixels hold 0, half and full scale. Black and white must stay at the ends of the
      // range while the middle moves.
      set_sample(src, x, 0, 0, x * m / 2);
      if (has_alpha(kind)) set_sample(src, x, 0, 1, m / 3);
    }
    auto got = convert_picture_to_srgb(src, profile);
    ASSERT_TRUE(got.ok());
    ASSERT_EQ(got->kind(), kind);
    EXPECT_EQ(sample_at(*got, 0, 0, 0), 0);
    // 1.055 * 0.5^(1/2.4) - 0.055 is about 0.735, so in 8 bits the middle sample lands near 187.
    // The one percent margin, about 2.5 levels there, leaves room for rounding 127.5 on the way
    // in.
    EXPECT_NEAR(sample_at(*got, 1, 0, 0), 0.735 * m, 0.01 * m);  // sRGB encoding of linear 0.5
    EXPECT_NEAR(sample_at(*got, 2, 0, 0), m, 1);
    if (has_alpha(kind)) {
      EXPECT_EQ(sample_at(*got, 1, 0, 1), sample_at(src, 1, 0, 1));
    }
  }
}

TEST(ConvertPictureToSrgb, RefusalsCarryTheirTexts) {
  const Picture rgb = photo_like_picture(PixelKind::Rgb8, 2, 2);
  const Picture grey = photo_like_picture(PixelKind::L8, 2, 2);
  struct Case {
    const Picture* picture;
    Bytes profile;
    std::string text;
  };
  // CMYK is refused with the same text for colour and grey pictures. The 40 bytes of ones are no
  // valid header at all and get the same text as a Lab profile, since both count as neither RGB
  // nor grey nor CMYK.
  const Case cases[] = {
      {&rgb, header_only("CMYK"), "CMYK colour profiles are not supported"},
      {&grey, header_only("CMYK"), "CMYK colour profiles are not supported"},
      {&rgb, header_only("Lab "), "The colour profile is not an RGB profile"},
      {&grey, Bytes(40, 1), "The colour profile is not an RGB profile"},
      {&rgb, grey_profile(2.2), "A greyscale colour profile cannot describe a colour image"},
  };
  for (const Case& c : cases) {
    auto got = convert_picture_to_srgb(*c.picture, c.profile);
    ASSERT_FALSE(got.ok());
    EXPECT_EQ(error_user_text(got.error()), c.text);
  }
  // The engine's own message goes between the brackets.
  auto unreadable = convert_picture_to_srgb(rgb, header_only("RGB "));  // no tag table at all
  ASSERT_FALSE(unreadable.ok());
  // Only the start is compared, because the wording inside the brackets comes from the engine.
  EXPECT_EQ(error_user_text(unreadable.error()).rfind("The colour profile could not be read (", 0), 0u)
      << error_user_text(unreadable.error());
  // 200 bytes leave room for the tag count behind the header, and the zero fill makes that count
  // 0. The profile therefore opens, and the failure comes later, when the transform needs its
  // tags. That is why the text differs from the one above.
  auto tagless = convert_picture_to_srgb(rgb, header_only("RGB ", 200));  // a table without tags
  ASSERT_FALSE(tagless.ok());
  EXPECT_EQ(error_user_text(tagless.error()).rfind("The colour profile cannot be converted to sRGB (", 0), 0u)
      << error_user_text(tagless.error());
}

// --- the decision table ---

enum class Want { Input, Converted };

// The profile is held by address, so the test can check that the outcome points at these very
// bytes. The input profiles therefore have to outlive the test run.
struct DecisionCase {
  const char* name;
  PixelKind kind;
  const Bytes* profile;
  OutputFormat format;
  ColorProfile policy;
  bool strip;
  Want pixels;
  bool embed;
  const char* warning;  // null: none
};

// These globals are initialised in the order written, so they must stay below the primaries and
// names they are built from.
const Bytes kSrgb = srgb_profile();
const Bytes kAdobe = adobe_like_profile();
const Bytes kGrey = grey_profile(1.0);
const Bytes kCmyk = header_only("CMYK");
const Bytes kNamedOther = with_text(header_only("Lab "), kAsciiName);
const Bytes kBrokenRgb = header_only("RGB ", 300);

// An sRGB-equivalent profile may be dropped when stripping or when sRGB is asked for, but a wide
// one is kept even when stripping, as the pixels would show wrong colours without it. Grey
// pictures depend on the format: PNG does not allow an RGB profile on grey pixels, so they are
// converted there, while AVIF keeps both. A profile that cannot be applied leaves the pixels
// alone. The broken RGB one is still embedded, and the CMYK one is dropped with a warning.
const DecisionCase kDecisions[] = {
    {"srgb keep embeds", PixelKind::Rgb8, &kSrgb, OutputFormat::Png, ColorProfile::Keep, false, Want::Input, true, nullptr},
    {"srgb keep strip drops", PixelKind::Rgb8, &kSrgb, OutputFormat::Png, ColorProfile::Keep, true, Want::Input, false, nullptr},
    {"srgb to srgb drops", PixelKind::Rgb8, &kSrgb, OutputFormat::Jpg, ColorProfile::Srgb, false, Want::Input, false, nullptr},
    {"wide keep strip still embeds", PixelKind::Rgba8, &kAdobe, OutputFormat::Webp, ColorProfile::Keep, true, Want::Input, true, nullptr},
    {"wide to srgb converts", PixelKind::Rgb16, &kAdobe, OutputFormat::Avif, ColorProfile::Srgb, false, Want::Converted, false, nullptr},
    {"broken rgb to srgb keeps profile", PixelKind::Rgb8, &kBrokenRgb, OutputFormat::Png, ColorProfile::Srgb, false, Want::Input, true, nullptr},
    {"cmyk keep warns", PixelKind::Rgb8, &kCmyk, OutputFormat::Jpg, ColorProfile::Keep, false, Want::Input, false, kCmykProfileWarning},
    {"cmyk srgb strip warns", PixelKind::Rgba8, &kCmyk, OutputFormat::Avif, ColorProfile::Srgb, true, Want::Input, false, kCmykProfileWarning},
    {"cmyk on grey png warns", PixelKind::L8, &kCmyk, OutputFormat::Png, ColorProfile::Keep, false, Want::Input, false, kCmykProfileWarning},
    {"grey profile on colour picture warns", PixelKind::Rgb8, &kGrey, OutputFormat::Png, ColorProfile::Keep, false, Want::Input, false, kProfileNotAppliedWarning},
    {"other kind named srgb is dropped", PixelKind::Rgb8, &kNamedOther, OutputFormat::Png, ColorProfile::Keep, false, Want::Input, false, nullptr},
    {"grey rgb-profile to png converts to rgb", PixelKind::L8, &kAdobe, OutputFormat::Png, ColorProfile::Keep, false, Want::Converted, false, nullptr},
    {"grey rgb-profile to avif keeps it", PixelKind::L8, &kAdobe, OutputFormat::Avif, ColorProfile::Keep, false, Want::Input, true, nullptr},
    {"grey gray-profile to png keeps it", PixelKind::La16, &kGrey, OutputFormat::Png, ColorProfile::Keep, false, Want::Input, true, nullptr},
    {"grey gray-profile to webp converts", PixelKind::L8, &kGrey, OutputFormat::Webp, ColorProfile::Keep, false, Want::Converted, false, nullptr},
    {"grey gray-profile to jpg srgb converts", PixelKind::L16, &kGrey, OutputFormat::Jpg, ColorProfile::Srgb, false, Want::Converted, false, nullptr},
};

class PrepareColourTable : public ::testing::TestWithParam<DecisionCase> {};

TEST_P(PrepareColourTable, FollowsTheDecisionTable) {
  const DecisionCase& c = GetParam();
  const Picture picture = photo_like_picture(c.kind, 6, 4);
  ConversionOptions options;
  options.format = c.format;
  options.colorProfile = c.policy;
  options.stripMetadata = c.strip;
  const ColourOutcome got = prepare_colour(picture, *c.profile, options);
  EXPECT_EQ(got.convertedPicture.has_value(), c.pixels == Want::Converted);
  EXPECT_EQ(got.convertedToSrgb, c.pixels == Want::Converted);
  // Must stop on a mismatch, because the next check reads through the optional.
  ASSERT_EQ(got.embedProfile.has_value(), c.embed);
  if (c.embed) {
    EXPECT_EQ(got.embedProfile->data(), c.profile->data());  // borrowed, not copied
  }
  // Both sides turn "no warning" into an empty string, so a null in the table can be compared with
  // an empty optional.
  EXPECT_EQ(got.warning.value_or(""), c.warning ? std::string(c.warning) : std::string());
  // The size estimate's shortcut gives the same answer without converting the picture.
  EXPECT_EQ(embedded_profile_length(picture, *c.profile, options), c.embed ? c.profile->size() : 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, PrepareColourTable, ::testing::ValuesIn(kDecisions), [](const auto& info) {
  std::string n;
  // Test names may hold only letters, digits and underscores, so "srgb keep embeds" becomes
  // "srgb_keep_embeds". Case names must still differ after that. The cast is needed because
  // isalnum is undefined for negative char values.
  for (const char* p = info.param.name; *p; ++p) n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
  return n;
});

TEST(PrepareColour, NoProfileMeansNothingToDoWhateverTheOptions) {
  const Picture picture = photo_like_picture(PixelKind::Rgb8, 3, 3);
  for (ColorProfile policy : {ColorProfile::Keep, ColorProfile::Srgb}) {
    ConversionOptions options;
    options.colorProfile = policy;
    options.stripMetadata = true;
    // The empty braces stand for a picture without a profile. Even the sRGB policy then leaves the
    // pixels alone, as there is nothing to convert from.
    const ColourOutcome got = prepare_colour(picture, {}, options);
    EXPECT_FALSE(got.convertedPicture);
    EXPECT_FALSE(got.embedProfile);
    EXPECT_FALSE(got.warning);
    EXPECT_FALSE(got.convertedToSrgb);
  }
}

}  // namespace
}  // namespace korvane
