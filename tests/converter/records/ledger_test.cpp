/*
 * Pins the text format of the ledger: a header line carrying a configuration fingerprint, then one
 * JSON record per line. The tests build the fingerprint from a sample configuration and hand
 * header and body text to the reader, which uses the body just when the header matches. Strictness
 * differs by level: a bad body line is skipped and later lines still count, while a bad header
 * drops everything. The record types are also read one at a time to pin their written forms and
 * error messages.
 */
#include "watch/records/ledger_json.h"

#include <gtest/gtest.h>

#include "json/parse.h"
#include "json/writer.h"
#include "record_test_support.h"

namespace korvane::test {
namespace {

using ledger::Header;
using ledger::Line;
using ledger::RunLine;

// The config keys are in alphabetical order here, also inside options, so equal configurations
// give the same text whatever order their fields are declared in.
constexpr const char* kHeaderLine =
    R"({"v":1,"config":{"onConflict":"rename","options":{"bitDepth":"auto","chromaSubsampling":"Yuv420","colorProfile":"keep","format":"avif","lockAspectRatio":true,"lossless":false,"preserveFileDate":false,"preventUpscale":true,"quality":80,"resize":{"type":"none"},"resizeAlgorithm":"lanczos","speed":4,"stripMetadata":false},"outputDir":"/out","recursive":false,"watchDir":"/in"}})";

WatchConfig sample_config() {
  WatchConfig config;
  config.watchDir = "/in";
  // The trailing slash is deliberate: kHeaderLine has "/out", so the fingerprint must drop it.
  config.outputDir = "/out/";
  config.schedule = WatchSchedule::daily("09:00");
  return config;
}

TEST(LedgerJson, HeaderLineForAConfiguration) {
  const json::Value fingerprint = ledger::build_ledger_fingerprint(sample_config());
  EXPECT_EQ(ledger::write_ledger_header_json(fingerprint), kHeaderLine);
  // Schedule and processExisting are not part of it.
  WatchConfig other = sample_config();
  other.schedule = WatchSchedule::live();
  other.processExisting = true;
  // Two configurations that differ just in schedule and processExisting share a fingerprint, so
  // changing either keeps an existing ledger usable.
  EXPECT_EQ(ledger::build_ledger_fingerprint(other), fingerprint);
  // Sorted keys inside the resize object too.
  other.options.resize = ResizeMode::fit_within(3, 4);
  // fit_within(3, 4) sets a width of 3 and a height of 4, yet maxHeight is written first because
  // of the sorting.
  EXPECT_NE(json::write_value(ledger::build_ledger_fingerprint(other)).find(R"("resize":{"maxHeight":4,"maxWidth":3,"type":"fitWithin"})"),
            std::string::npos);
}

TEST(LedgerJson, HeaderMustMatchTheFingerprint) {
  const json::Value fingerprint = ledger::build_ledger_fingerprint(sample_config());
  // The body starts with the line break that ends the header, so any header text can be put in
  // front of it. Its record is valid, which means an empty result below is due to the header
  // alone.
  const std::string body = "\n{\"p\":\"a.jpg\",\"s\":1,\"m\":2}\n";
  EXPECT_TRUE(ledger::read_ledger_text(kHeaderLine + body, fingerprint).usable);
  std::string header = kHeaderLine;
  // Each replacement works on a fresh copy, so the position found in header stays right. The
  // variants are another version number, a quality of 80.0 where 80 is expected (equal in value,
  // but not the same JSON number), an additional config key, an empty first line and text that
  // does not parse.
  const std::string variants[] = {
      std::string(header).replace(header.find("\"v\":1"), 5, "\"v\":2"),
      std::string(header).replace(header.find("\"quality\":80"), 12, "\"quality\":80.0"),
      std::string(header).replace(header.find("\"recursive\""), 11, "\"extra\":1,\"recursive\""),
      "",
      "not json",
  };
  for (const std::string& first : variants) {
    const ledger::LedgerContents contents = ledger::read_ledger_text(first + body, fingerprint);
    EXPECT_FALSE(contents.usable) << first;
    EXPECT_TRUE(contents.lines.empty());
  }
  // Key order inside the header does not matter; CRLF line ends are accepted.
  const std::string reordered =
      R"({"config":{"watchDir":"/in","recursive":false,"outputDir":"/out","options":{},"onConflict":"rename"},"v":1})";
  EXPECT_FALSE(ledger::read_ledger_text(reordered, fingerprint).usable);  // options differ
  json::Value moved = json::parse(kHeaderLine).value();
  // The header is parsed and written again, so the match rests on its content and not on the
  // original string.
  const std::string crlf = json::write_value(moved) + "\r\n{\"run\":5}\r\n";
  const ledger::LedgerContents c = ledger::read_ledger_text(crlf, fingerprint);
  EXPECT_TRUE(c.usable);
  EXPECT_EQ(c.last_run, 5);
}

TEST(LedgerJson, LinesAndRunLines) {
  const json::Value fingerprint = ledger::build_ledger_fingerprint(sample_config());
  // The lines cover, in order: a good record, a negative size that is refused, a blank line, a run
  // line, a run line refused for its unknown key, a record whose unknown key is ignored, a newer
  // record for a/b.png, and a record with text after its closing brace.
  const std::string text = std::string(kHeaderLine) +
                           "\n"
                           R"({"p":"a/b.png","s":1200,"m":1700000000000})"
                           "\n"
                           R"({"p":"x.jpg","s":-1,"m":0})"
                           "\n\n"
                           R"({"run":1700000000000})"
                           "\n"
                           R"({"run":1800000000000,"note":1})"
                           "\n"
                           R"({"p":"c.png","s":5,"m":6,"o":"/out/c.avif","extra":true})"
                           "\n"
                           R"({"p":"a/b.png","s":1300,"m":1700000000001,"o":null})"
                           "\n"
                           R"({"p":"d.png","s":1,"m":1} x)"
                           "\n";
  const ledger::LedgerContents c = ledger::read_ledger_text(text, fingerprint);
  ASSERT_TRUE(c.usable);
  // Two paths remain: the later a/b.png record, with size 1300, replaces the one with size 1200,
  // and x.jpg and d.png are dropped.
  ASSERT_EQ(c.lines.size(), 2u);
  EXPECT_EQ(c.lines[0], (Line{"a/b.png", 1300, 1700000000001, std::nullopt}));
  EXPECT_EQ(c.lines[1], (Line{"c.png", 5, 6, "/out/c.avif"}));
  // The run of 1800000000000 is later but does not count, since its line has the unknown key note.
  EXPECT_EQ(c.last_run, 1700000000000);
}

TEST(LedgerJson, RecordForms) {
  // An absent output path leaves out the "o" key altogether instead of writing null.
  EXPECT_EQ(ledger::write_ledger_line_json(Line{"a/b.png", 1200, 1700000000000, std::nullopt}),
            R"({"p":"a/b.png","s":1200,"m":1700000000000})");
  EXPECT_EQ(ledger::write_ledger_line_json(Line{"a\"b", 0, -1, "/o/x.avif"}), R"({"p":"a\"b","s":0,"m":-1,"o":"/o/x.avif"})");
  EXPECT_EQ(ledger::write_run_line_json(RunLine{-5}), R"({"run":-5})");
  struct Case {
    std::string text, line, run;
  };
  // Every text is read both as a Line and as a RunLine. Line ignores unknown keys but takes no
  // arrays; RunLine refuses unknown keys but accepts the array form, so [5] reads as a run of 5.
  // Columns count the characters consumed so far: in {"run":1700000000000,"note":1} the key note
  // ends at column 27 and the closing brace is column 30. The value 9223372036854775808 is one
  // more than an i64 can hold.
  const Case cases[] = {
      {R"({"p":"a/b.png","s":1200,"m":1700000000000,"o":null})", R"({"p":"a/b.png","s":1200,"m":1700000000000})",
       "error: unknown field `p`, expected `run` at line 1 column 4"},
      {R"({"run":1700000000000,"note":1})", "error: missing field `p` at line 1 column 30",
       "error: unknown field `note`, expected `run` at line 1 column 27"},
      {R"({"run":1})", "error: missing field `p` at line 1 column 9", R"({"run":1})"},
      {"[5]", "error: invalid type: sequence, expected struct Line at line 1 column 0", R"({"run":5})"},
      {"[]", "error: invalid type: sequence, expected struct Line at line 1 column 0",
       "error: invalid length 0, expected struct RunLine with 1 element at line 1 column 2"},
      {R"({"p":"x.jpg","s":-1,"m":0})", "error: invalid value: integer `-1`, expected u64 at line 1 column 19",
       "error: unknown field `p`, expected `run` at line 1 column 4"},
      {R"({"p":"x","s":1,"m":9223372036854775808})",
       "error: invalid value: integer `9223372036854775808`, expected i64 at line 1 column 38",
       "error: unknown field `p`, expected `run` at line 1 column 4"},
      {R"({"p":"x","p":"y","s":1,"m":1})", "error: duplicate field `p` at line 1 column 12",
       "error: unknown field `p`, expected `run` at line 1 column 4"},
      {"", "error: EOF while parsing a value at line 1 column 0", "error: EOF while parsing a value at line 1 column 0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(via_text<Line>(c.text), c.line) << c.text;
    EXPECT_EQ(via_text<RunLine>(c.text), c.run) << c.text;
  }
  // A header may be an array too, and its config can be any JSON value, since the fingerprint is
  // compared later.
  EXPECT_EQ(via_text<Header>(R"([1,{"a":1}])"), R"({"v":1,"config":{"a":1}})");
  EXPECT_EQ(via_text<Header>("[1]"), "error: invalid length 1, expected struct Header with 2 elements at line 1 column 3");
  EXPECT_EQ(via_text<Header>(R"({"v":1})"), "error: missing field `config` at line 1 column 7");
  // A config of null counts as present, so the error names v instead.
  EXPECT_EQ(via_text<Header>(R"({"config":null})"), "error: missing field `v` at line 1 column 15");
  // The value path works on parsed JSON, so its message has no line and column.
  EXPECT_EQ(via_value<RunLine>(R"({"run":1,"x":2})"), "error: unknown field `x`, expected `run`");
}

}  // namespace
}  // namespace korvane::test
