/*
 * Turns ledger records into JSON lines and back, by field tables that drive both directions.
 * Reading a whole file is gated by its first line: the version and the configuration there must
 * match before the rest is looked at. After that a bad line costs itself alone, and the last line
 * for a path wins.
 */
#include "watch/records/ledger_json.h"

#include <unordered_map>

#include "converter/paths/path_normalize.h"
#include "converter/records/conversion_options_json.h"
#include "converter/records/requests_json.h"
#include "json/read.h"
#include "text/utf8.h"

namespace korvane::ledger {

namespace {

using json::field;
using json::Missing;

constexpr json::Field<Header> kHeaderFields[] = {
    field<&Header::v>("v", Missing::Required),
    field<&Header::config>("config", Missing::Required),
};
constexpr json::RecordSpec<Header> kHeaderSpec{"Header", kHeaderFields};

constexpr json::Field<RunLine> kRunFields[] = {
    field<&RunLine::run>("run", Missing::Required),
};
// Unknown keys are refused, so {"run":5,"x":1} is skipped and not taken for a run.
constexpr json::RecordSpec<RunLine> kRunSpec{"RunLine", kRunFields, /*deny_unknown_fields=*/true};

constexpr json::Field<Line> kLineFields[] = {
    field<&Line::p>("p", Missing::Required),
    field<&Line::s>("s", Missing::Required),
    field<&Line::m>("m", Missing::Required),
    json::omitted_when_absent<&Line::o>(field<&Line::o>("o", Missing::ObjectOptional)),
};
// Unknown keys are let through, so a line with p, s, m and something more still counts as a file
// record.
constexpr json::RecordSpec<Line> kLineSpec{"Line", kLineFields, /*deny_unknown_fields=*/false, /*object_only=*/true};

}  // namespace

// A change in one of these five values makes an existing ledger unusable: with recursive turned
// from false to true the header no longer matches, and open_watch_ledger_in starts with an empty
// map. The folders are normalised so that different spellings of one folder can still match.
json::Value build_ledger_fingerprint(const WatchConfig& config) {
  json::Object fingerprint;
  fingerprint.insert_or_assign("onConflict", json::Value(json::enum_text(config.onConflict)));
  fingerprint.insert_or_assign("options", json::to_value(config.options));
  fingerprint.insert_or_assign("outputDir", json::Value(normalize_path_lenient(config.outputDir)));
  fingerprint.insert_or_assign("recursive", json::Value(config.recursive));
  fingerprint.insert_or_assign("watchDir", json::Value(normalize_path_lenient(config.watchDir)));
  return json::Value(std::move(fingerprint));
}

bool ledger_config_matches(const json::Value& config, const json::Value& fingerprint) { return config == fingerprint; }

std::string write_ledger_header_json(const json::Value& fingerprint) {
  return json::to_text(Header{kLedgerVersion, fingerprint});
}

std::string write_run_line_json(const RunLine& run) { return json::to_text(run); }

std::string write_ledger_line_json(const Line& line) { return json::to_text(line); }

json::ReadResult<Header> read_header_line(std::string_view line) { return json::from_text<Header>(line); }

json::ReadResult<RunLine> read_run_line(std::string_view line) { return json::from_text<RunLine>(line); }

json::ReadResult<Line> read_ledger_line(std::string_view line) { return json::from_text<Line>(line); }

LedgerContents read_ledger_text(std::string_view text, const json::Value& fingerprint) {
  LedgerContents contents;
  // Maps a path to its place in contents.lines. For the paths a, b, a it holds a at 0 and b at 1;
  // the third line overwrites place 0, leaving two lines with a still first.
  std::unordered_map<std::string, std::size_t> index_of_path;
  bool first = true;
  // An empty text still makes one pass, in which its empty first line fails as a header.
  for (std::size_t pos = 0; pos < text.size() || first;) {
    std::size_t end = text.find('\n', pos);
    // The last line may lack its line feed, as after an interrupted append; pos then moves past
    // the end and the loop stops.
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    pos = end + 1;
    // Each line is checked on its own, so one line cut mid-character costs that line only.
    const bool valid_text = text::is_valid_utf8(line);
    if (first) {
      first = false;
      if (!valid_text) return contents;
      const json::ReadResult<Header> header = read_header_line(line);
      if (!header.ok() || header->v != kLedgerVersion || !ledger_config_matches(header->config, fingerprint)) {
        return contents;
      }
      contents.usable = true;
      continue;
    }
    if (!valid_text) continue;
    // Tried before the run form; a run line lacks the required p, s and m, so it falls through to
    // the check below. A removal line is kept in the result like any other, and
    // open_watch_ledger_in drops it.
    if (json::ReadResult<Line> entry = read_ledger_line(line); entry.ok()) {
      const auto [it, inserted] = index_of_path.emplace(entry->p, contents.lines.size());
      if (inserted) {
        contents.lines.push_back(std::move(entry).value());
      } else {
        contents.lines[it->second] = std::move(entry).value();
      }
      continue;
    }
    if (const json::ReadResult<RunLine> run = read_run_line(line); run.ok()) contents.last_run = run->run;
  }
  return contents;
}

}  // namespace korvane::ledger

// The tables named here are in an unnamed namespace, so these definitions have to stay in the same
// source file, below the tables.
KV_JSON_DEFINE_RECORD_CODEC(korvane::ledger::Header, korvane::ledger::kHeaderSpec)
KV_JSON_DEFINE_RECORD_CODEC(korvane::ledger::RunLine, korvane::ledger::kRunSpec)
KV_JSON_DEFINE_RECORD_CODEC(korvane::ledger::Line, korvane::ledger::kLineSpec)
