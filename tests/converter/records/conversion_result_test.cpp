/*
 * Pins the exact JSON text that the conversion result and summary writers produce, comparing plain
 * strings so that key order and number form count too. One filled sample record is altered and
 * written again by the tests. Where the result tests look for just a fragment of the text, they
 * also parse the whole of it, so a matching fragment cannot hide broken JSON around it.
 */
#include "converter/records/conversion_result_json.h"

#include <gtest/gtest.h>

#include <limits>

#include "json/parse.h"

namespace korvane::test {
namespace {

ConversionResult sample_result() {
  ConversionResult r;
  r.inputPath = "/in/a.png";
  r.outputPath = "/out/a.avif";
  r.originalSize = 1000;
  r.newSize = 1250;
  // The output is larger than the input, so the percentage is negative: (1000 - 1250) / 1000 * 100
  // = -25, written as -25.0.
  r.reductionPercent = reduction_percent(1000, 1250);
  r.width = 640;
  r.height = 480;
  r.durationMs = 37;
  return r;
}

TEST(ConversionResultJson, KeysAndNumberForms) {
  ConversionResult r = sample_result();
  EXPECT_EQ(write_conversion_result_json(r),
            R"({"inputPath":"/in/a.png","outputPath":"/out/a.avif","originalSize":1000,"newSize":1250,"reductionPercent":-25.0,"width":640,"height":480,"durationMs":37,"warnings":[]})");
  struct Case {
    double percent;
    std::string text;
  };
  // An original size of 0 gives 0.0 rather than a division by zero. Whole results keep their ".0",
  // and infinity and NaN become null because JSON has no number for them.
  const Case cases[] = {
      {reduction_percent(0, 10), "0.0"},
      {reduction_percent(1000, 500), "50.0"},
      {reduction_percent(1000, 875), "12.5"},
      {reduction_percent(3, 2), "33.33333333333333"},
      {std::numeric_limits<double>::infinity(), "null"},
      {std::numeric_limits<double>::quiet_NaN(), "null"},
  };
  for (const Case& c : cases) {
    r.reductionPercent = c.percent;
    const std::string text = write_conversion_result_json(r);
    // The closing comma is part of the search, so a longer number that merely starts with the
    // expected digits does not match.
    EXPECT_NE(text.find("\"reductionPercent\":" + c.text + ","), std::string::npos) << text;
    EXPECT_TRUE(json::parse(text).ok());
  }
}

TEST(ConversionResultJson, TextsAreEscaped) {
  ConversionResult r = sample_result();
  r.inputPath = "/in/\"quoted\" \\ back\nslash\x01.png";
  r.outputPath = "/out/caf\xc3\xa9 \xff.avif";  // not UTF-8: written with U+FFFD
  r.warnings = {"first", "second \t tab"};
  const std::string text = write_conversion_result_json(r);
  EXPECT_NE(text.find(R"("inputPath":"/in/\"quoted\" \\ back\nslash\u0001.png")"), std::string::npos) << text;
  EXPECT_NE(text.find("\"outputPath\":\"/out/caf\xc3\xa9 \xef\xbf\xbd.avif\""), std::string::npos) << text;
  EXPECT_NE(text.find(R"("warnings":["first","second \t tab"]})"), std::string::npos) << text;
  EXPECT_TRUE(json::parse(text).ok());
}

TEST(BatchSummaryJson, KeysInOrder) {
  BatchSummary s;
  EXPECT_EQ(write_batch_summary_json(s),
            R"({"successful":[],"failed":[],"skipped":[],"totalOriginalSize":0,"totalNewSize":0,"totalBytesSaved":0,"totalDurationMs":0,"cancelled":false,"trashed":0})");
  s.successful.push_back(sample_result());
  s.failed.push_back({"/in/b.gif", "The file could not be read."});
  s.skipped.push_back({"/in/c.jpg", "Output exists"});
  s.totalOriginalSize = 1000;
  s.totalNewSize = 1250;
  s.totalDurationMs = 40;
  s.cancelled = true;
  s.trashed = 2;
  const std::string text = write_batch_summary_json(s);
  // The prefix is 28 characters long, up to and including the colon after inputPath.
  EXPECT_EQ(text.substr(0, 28), R"({"successful":[{"inputPath":)");
  EXPECT_NE(text.find(R"("failed":[{"path":"/in/b.gif","error":"The file could not be read."}],"skipped":[{"path":"/in/c.jpg","reason":"Output exists"}],"totalOriginalSize":1000,"totalNewSize":1250,"totalBytesSaved":0,"totalDurationMs":40,"cancelled":true,"trashed":2})"),
            std::string::npos)
      << text;

  MultiSizeSummary m;
  m.cancelled = true;
  // This summary ends at cancelled: unlike the batch form it has no trashed key.
  EXPECT_EQ(write_multisize_summary_json(m),
            R"({"successful":[],"failed":[],"skipped":[],"totalOriginalSize":0,"totalNewSize":0,"totalBytesSaved":0,"totalDurationMs":0,"cancelled":true})");
}

}  // namespace
}  // namespace korvane::test
