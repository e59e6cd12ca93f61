/*
 * Checks that the orientation digit in an XMP packet is set to 1 and that other bytes stay as they
 * were. The table feeds packets through the in-place function by way of reset, while the last test
 * covers the copying variant and its untouched source.
 */
#include "converter/pipeline/xmp_orientation.h"

#include <gtest/gtest.h>

#include <string>

namespace korvane {
namespace {

// Works on a byte copy, so the string passed in can still be compared. Going through bytes also
// lets packets hold invalid UTF-8.
std::string reset(const std::string& packet) {
  ByteBlock bytes(packet.begin(), packet.end());
  reset_xmp_orientation(bytes);
  return std::string(bytes.begin(), bytes.end());
}

struct Case {
  const char* name;
  std::string packet;
  std::string expected;
};

class XmpOrientation : public testing::TestWithParam<Case> {};

TEST_P(XmpOrientation, ResetsSingleDigitValues) { EXPECT_EQ(reset(GetParam().packet), GetParam().expected); }

// The digit must follow the name after an equals sign or a closing bracket, with blanks and a
// quote allowed between, and a further byte must come after it. So "12" stays whole instead of
// becoming "11" or "1", and a 6 at the very end stays too. The replacement is one byte for one
// byte, so packet lengths do not change.
INSTANTIATE_TEST_SUITE_P(
    Packets, XmpOrientation,
    testing::Values(
        Case{"Attribute", R"(<rdf:Description tiff:Orientation="6"/>)", R"(<rdf:Description tiff:Orientation="1"/>)"},
        Case{"Element", "<tiff:Orientation>8</tiff:Orientation>", "<tiff:Orientation>1</tiff:Orientation>"},
        Case{"BlanksAndSingleQuotes", "<x tiff:Orientation = '3' />", "<x tiff:Orientation = '1' />"},
        Case{"TwoDigitsStay", R"(<x tiff:Orientation="12"/>)", R"(<x tiff:Orientation="12"/>)"},
        Case{"DigitAsLastByteStays", "<x tiff:Orientation=6", "<x tiff:Orientation=6"},
        Case{"LetterStays", R"(<x tiff:Orientation="x6"/>)", R"(<x tiff:Orientation="x6"/>)"},
        Case{"TabIsNotSkipped", "<x tiff:Orientation=\t6 />", "<x tiff:Orientation=\t6 />"},
        Case{"EveryOccurrence", "<a tiff:Orientation='6'/><tiff:Orientation>5</tiff:Orientation>",
             "<a tiff:Orientation='1'/><tiff:Orientation>1</tiff:Orientation>"},
        Case{"NameOnly", "tiff:Orientation", "tiff:Orientation"},
        Case{"InvalidUtf8Around", std::string("\xff\xfe tiff:Orientation=\"7\" \xc3"),
             std::string("\xff\xfe tiff:Orientation=\"1\" \xc3")},
        Case{"ShortPacket", "Orientation=6", "Orientation=6"}),
    [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

TEST(XmpOrientationCopy, LeavesTheSourceAlone) {
  const std::string source = R"(<x tiff:Orientation="6"/>)";
  const ByteBlock bytes(source.begin(), source.end());
  const ByteBlock copy = xmp_with_orientation_reset(bytes);
  EXPECT_EQ(std::string(copy.begin(), copy.end()), R"(<x tiff:Orientation="1"/>)");
  // The const input is compared again after the call, so a copy that shared its storage with the
  // source would be noticed here.
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), source);
}

}  // namespace
}  // namespace korvane
