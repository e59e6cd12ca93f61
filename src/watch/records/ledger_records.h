#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "json/value.h"

namespace korvane::ledger {

inline constexpr std::uint32_t kLedgerVersion = 1;

// The first line of watch-ledger.jsonl: the format version and the fingerprint of the
// configuration the ledger belongs to.
struct Header {
  std::uint32_t v = kLedgerVersion;
  json::Value config;

  bool operator==(const Header&) const = default;
};

// One scheduled run: its time in milliseconds since the Unix epoch.
struct RunLine {
  std::int64_t run = 0;

  bool operator==(const RunLine&) const = default;
};

// One handled file: its path relative to the watched folder ("/" between parts), its size
// and modification time (ms since the epoch, 0 when unknown) when handled, and the absolute
// path of the output written for it, if any.
struct Line {
  std::string p;
  std::uint64_t s = 0;
  std::int64_t m = 0;
  std::optional<std::string> o;

  bool operator==(const Line&) const = default;
};

}  // namespace korvane::ledger
