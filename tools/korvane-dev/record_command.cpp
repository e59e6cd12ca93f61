// korvane-dev record <RecordName> (--text FILE | --value FILE)
// korvane-dev record AppSettings --recover FILE
//
// Reads the file with the named record's reader: the text path, or the value path after
// parsing the file with our parser, or the settings recovery. Prints the record written
// compactly and a line feed (status 0), or "error: <message>" and a line feed (status 1).

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "converter/records/conversion_options_json.h"
#include "converter/records/requests_json.h"
#include "converter/records/resize_mode_json.h"
#include "dev_command.h"
#include "json/read.h"
#include "storage/records/app_settings_json.h"
#include "storage/records/presets_json.h"
#include "storage/records/settings_recovery.h"
#include "watch/records/ledger_json.h"
#include "watch/records/watch_config_json.h"

namespace korvane::dev {
namespace {

// 67,108,864 bytes. A file of exactly this size is still read, as the test below is "larger than".
constexpr std::size_t kMaxFileSize = 64u << 20;

// Text and Value reach read_record; Recover is handled in run_record itself.
enum class Mode { Text, Value, Recover };

struct Outcome {
  bool ok = false;
  std::string text;  // the compact record, or the message
};

// One instance per record type, all with the same signature, so that they fit in one table. A
// parse failure and a reader's refusal both come back as the message text.
template <class T>
Outcome read_record(Mode mode, const std::string& content) {
  // The return type is spelled out because the branches return different things, an error in one
  // and a result in others, and each must convert to the same type.
  json::ReadResult<T> result = [&]() -> json::ReadResult<T> {
    if (mode == Mode::Text) return json::from_text<T>(content);
    json::ReadResult<json::Value> parsed = json::parse(content);
    if (!parsed.ok()) return parsed.error();
    return json::from_value<T>(parsed.value());
  }();
  if (!result.ok()) return {false, result.error().text()};
  // The record is written again from the value that was read, so the output shows what the reader
  // kept and not the input's own text.
  return {true, json::to_text(result.value())};
}

using Reader = Outcome (*)(Mode, const std::string&);

const std::map<std::string, Reader>& readers() {
  // Built on the first call. The map keeps the names sorted, which is also the order in which
  // usage() lists them.
  static const std::map<std::string, Reader> table = {
      {"ConversionOptions", &read_record<ConversionOptions>},
      {"ResizeMode", &read_record<ResizeMode>},
      {"BatchConversionRequest", &read_record<BatchConversionRequest>},
      {"MultiSizeRequest", &read_record<MultiSizeRequest>},
      {"SizeSpec", &read_record<SizeSpec>},
      {"ConversionPreset", &read_record<ConversionPreset>},
      {"Macro", &read_record<Macro>},
      {"AppSettings", &read_record<AppSettings>},
      {"WatchConfig", &read_record<WatchConfig>},
      {"WatchSchedule", &read_record<WatchSchedule>},
      {"Header", &read_record<ledger::Header>},
      {"RunLine", &read_record<ledger::RunLine>},
      {"Line", &read_record<ledger::Line>},
  };
  return table;
}

// Prints its own message on failure, so the caller only has to return a status.
bool read_file(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "korvane-dev record: cannot read %s: %s\n", path.c_str(), std::strerror(errno));
    return false;
  }
  out.clear();
  char chunk[65536];
  // The last, short read fails but still reports its bytes through gcount. A file of 100,000 bytes
  // arrives as 65,536 and then 34,464, and the next read gets 0 and ends the loop.
  while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
    out.append(chunk, static_cast<std::size_t>(in.gcount()));
    // Tested after each chunk, so an oversized file is given up at most one chunk past the limit.
    if (out.size() > kMaxFileSize) {
      std::fprintf(stderr, "korvane-dev record: %s is larger than %zu bytes\n", path.c_str(), kMaxFileSize);
      return false;
    }
  }
  return true;
}

int usage() {
  std::fprintf(stderr,
               "usage: korvane-dev record <RecordName> (--text FILE | --value FILE)\n"
               "       korvane-dev record AppSettings --recover FILE\n"
               "records:");
  for (const auto& [name, reader] : readers()) std::fprintf(stderr, " %s", name.c_str());
  std::fprintf(stderr, "\n");
  return 2;
}

// The arguments are checked in full before the file is opened. Usage and file errors give 2, which
// keeps 1 for input that the reader refused.
int run_record(const std::vector<std::string>& args) {
  if (args.size() != 3) return usage();
  const auto found = readers().find(args[0]);
  if (found == readers().end()) return usage();
  Mode mode;
  if (args[1] == "--text") {
    mode = Mode::Text;
  } else if (args[1] == "--value") {
    // Recovery exists for one record only, so --recover with another name falls through to the
    // usage text.
    mode = Mode::Value;
  } else if (args[1] == "--recover" && args[0] == "AppSettings") {
    mode = Mode::Recover;
  } else {
    return usage();
  }
  std::string content;
  if (!read_file(args[2], content)) return 2;

  Outcome outcome;
  if (mode == Mode::Recover) {
    // Only the parse can fail here: recover_app_settings gives back a record directly, with no
    // error to test.
    const json::ReadResult<json::Value> parsed = json::parse(content);
    outcome = parsed.ok() ? Outcome{true, json::to_text(recover_app_settings(parsed.value()))}
                          : Outcome{false, parsed.error().text()};
  } else {
    outcome = found->second(mode, content);
  }
  const std::string line = (outcome.ok ? "" : "error: ") + outcome.text + "\n";
  // Written by length, so a zero byte inside the text would not cut the line short.
  std::fwrite(line.data(), 1, line.size(), stdout);
  return outcome.ok ? 0 : 1;
}

const DevCommandRegistration kRegistration(
    {"record", "record <RecordName> (--text FILE | --value FILE | --recover FILE)", &run_record});

}  // namespace
}  // namespace korvane::dev
