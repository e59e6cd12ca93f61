#pragma once

// The line records of watch-ledger.jsonl: compact JSON, one record per line.
//   Header  {"v":1,"config":<fingerprint>}   (also read from [v, config])
//   RunLine {"run":<ms>}                     (any other key refuses it; also read from [ms])
//   Line    {"p":…,"s":n,"m":n[,"o":…]}      (object only; "o" left out when absent)

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/record.h"
#include "json/value.h"
#include "watch/records/ledger_records.h"
#include "watch/records/watch_config.h"

KV_JSON_DECLARE_CODEC(korvane::ledger::Header)
KV_JSON_DECLARE_CODEC(korvane::ledger::RunLine)
KV_JSON_DECLARE_CODEC(korvane::ledger::Line)

namespace korvane::ledger {

// The fingerprint that ties a ledger to a configuration: an object with keys sorted at
// every level: onConflict, options (all thirteen written values), outputDir and watchDir
// (normalised with normalize_path_lenient, so this reads the file system), recursive.
// Schedule and processExisting are not part of it.
json::Value build_ledger_fingerprint(const WatchConfig& config);

// JSON value equality: same keys, equal values at every depth; 80 is not 80.0.
bool ledger_config_matches(const json::Value& config, const json::Value& fingerprint);

// Compact lines without their line feed.
std::string write_ledger_header_json(const json::Value& fingerprint);
std::string write_run_line_json(const RunLine& run);
std::string write_ledger_line_json(const Line& line);

// One line of text read as each record; anything but blanks after the value refuses it.
json::ReadResult<Header> read_header_line(std::string_view line);
json::ReadResult<RunLine> read_run_line(std::string_view line);
json::ReadResult<Line> read_ledger_line(std::string_view line);

// What a ledger file holds for the current configuration.
struct LedgerContents {
  bool usable = false;               // a version-1 header whose config equals the fingerprint
  std::vector<Line> lines;           // one per path (a later line replaces an earlier one)
  std::optional<std::int64_t> last_run;  // the last RunLine
};

// Reads a whole ledger file: lines split at line feeds (a carriage return before one is
// dropped); without a matching header nothing is used; other lines are read as a Line, else
// as a RunLine, else skipped. UTF-8 is checked per line: a line that is not valid text is
// skipped like any damaged one.
LedgerContents read_ledger_text(std::string_view text, const json::Value& fingerprint);

}  // namespace korvane::ledger
