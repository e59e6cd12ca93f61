/*
 * Runs command-line image tools on picture files and turns their printed reports into small
 * structs that tests can compare. The readers start their tool through run_tool, which throws on a
 * non-zero exit status, and then pick values out of the text by label, by fixed column or by word
 * order. exiftool's report is handled differently: it is parsed as JSON into one tag object for
 * each file, which tag_text then queries.
 */
#include "reference_tools.h"

#include <sstream>
#include <stdexcept>

#include "json/parse.h"
#include "support/test_support.h"

namespace korvane::test {
namespace {

std::string run_tool(const std::vector<std::string>& argv) {
  const ProcessResult result = run_process(argv);
  // The tool's own words from both streams go into the exception, so a failing tool ends the test
  // with its reason instead of leaving default facts to be compared.
  if (result.status != 0) throw std::runtime_error(argv[0] + " failed: " + result.out + result.err);
  return result.out;
}

// The text after "<label>" and the following ":" on the first line that holds the label.
std::string field(const std::string& text, const std::string& label) {
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    const auto at = line.find(label);
    if (at == std::string::npos) continue;
    const auto colon = line.find(':', at + label.size());
    // A label with no colon behind it does not end the search, as a later line may still match.
    if (colon == std::string::npos) continue;
    std::string value = line.substr(colon + 1);
    // For a value of blanks alone the search gives npos, so everything is erased and the result
    // equals that of a missing label: an empty string.
    value.erase(0, value.find_first_not_of(' '));
    return value;
  }
  return {};
}

bool present(const std::string& value) { return value.rfind("Present", 0) == 0; }

}  // namespace

AvifFacts avifdec_info(const std::filesystem::path& file) {
  const std::string text = run_tool({"avifdec", "--info", file.native()});
  AvifFacts facts;
  facts.resolution = field(text, "Resolution");
  // A missing label gives an empty string, which atoi turns into 0.
  facts.bitDepth = std::atoi(field(text, "Bit Depth").c_str());
  facts.alpha = field(text, "Alpha");
  facts.icc = present(field(text, "ICC Profile"));
  facts.xmp = present(field(text, "XMP Metadata"));
  facts.exif = present(field(text, "Exif Metadata"));
  return facts;
}

WebpFacts webpinfo(const std::filesystem::path& file) {
  const std::string text = run_tool({"webpinfo", file.native()});
  WebpFacts facts;
  facts.ok = text.find("No error detected.") != std::string::npos;
  // The flags are printed for the extended header only. A file without it keeps them false and
  // gives its size on separate Width and Height lines.
  if (text.find("Chunk VP8X") != std::string::npos) {
    facts.icc = field(text, "ICCP") == "1";
    facts.alpha = field(text, "Alpha") == "1";
    facts.exif = field(text, "EXIF") == "1";
    facts.xmp = field(text, "XMP") == "1";
    const auto canvas = text.find("Canvas size ");
    if (canvas != std::string::npos) {
      // 12 is the length of "Canvas size ". From "48 x 64" the stream reads 48, the letter x and
      // 64, skipping the blanks.
      std::istringstream size(text.substr(canvas + 12));
      char x = 0;
      size >> facts.width >> x >> facts.height;
    }
  } else {
    // stoul throws on an empty string, so a report without a width fails the test instead of
    // giving 0.
    facts.width = static_cast<std::uint32_t>(std::stoul(field(text, "Width")));
    facts.height = static_cast<std::uint32_t>(std::stoul(field(text, "Height")));
  }
  return facts;
}

PngFacts pngcheck(const std::filesystem::path& file) {
  const std::string text = run_tool({"pngcheck", "-v", file.native()});
  PngFacts facts;
  facts.ok = text.find("No errors detected") != std::string::npos;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("  chunk ", 0) == 0) {
      // The prefix takes 8 characters and a chunk name 4, so "  chunk IHDR at" gives "IHDR".
      // Chunks keep their file order, repeats included.
      facts.chunks.push_back(line.substr(8, 4));
    } else if (line.find(" image, ") != std::string::npos) {
      std::istringstream parts(line);
      std::string times, image, bits;
      // "48 x 64 image, 24-bit RGB, non-interlaced" gives 48, 64, "24-bit" and "RGB,". atoi then
      // stops at the hyphen, leaving 24, and the comma is cut from the type.
      parts >> facts.width >> times >> facts.height >> image >> bits >> facts.type;
      facts.bitsPerPixel = std::atoi(bits.c_str());
      if (!facts.type.empty() && facts.type.back() == ',') facts.type.pop_back();
    }
  }
  return facts;
}

JpegFacts identify_jpeg(const std::filesystem::path& file) {
  const std::string text = run_tool({"identify-im6.q16", "-format", "%w %h %[colorspace] %z", file.native()});
  JpegFacts facts;
  std::istringstream parts(text);
  parts >> facts.width >> facts.height >> facts.colorspace >> facts.depth;
  return facts;
}

std::map<std::string, json::Value> exiftool_tags(const std::vector<std::filesystem::path>& files) {
  std::vector<std::string> argv = {"exiftool", "-j", "-n", "-G1", "-a"};
  for (const auto& file : files) argv.push_back(file.native());
  const std::string text = run_tool(argv);
  json::ReadResult<json::Value> parsed = json::parse(text);
  if (!parsed.ok() || !parsed.value().is_array()) throw std::runtime_error("exiftool gave no JSON: " + text);
  std::map<std::string, json::Value> out;
  for (const json::Value& entry : parsed.value().as_array()) {
    const json::Value* source = entry.find("SourceFile");
    // The key is the path as exiftool reports it, so look-ups must use the same spelling that was
    // passed in.
    if (source != nullptr && source->is_string()) out[source->as_string()] = entry;
  }
  return out;
}

std::optional<std::string> tag_text(const json::Value& tags, const std::string& name) {
  const json::Value* value = tags.find(name);
  if (value == nullptr) return std::nullopt;
  if (value->is_string()) return value->as_string();
  if (value->kind() == json::Value::Kind::U64) return std::to_string(value->as_u64());
  if (value->kind() == json::Value::Kind::I64) return std::to_string(value->as_i64());
  // to_string writes six decimals, so 0.5 becomes "0.500000". Expected texts must be written that
  // way.
  if (value->kind() == json::Value::Kind::F64) return std::to_string(value->as_f64());
  // Other JSON kinds share this marker, which keeps a tag that exists apart from one that is
  // absent.
  return "(other)";
}

}  // namespace korvane::test
