#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace korvane {

// One record of an inotify read: the watch it belongs to, its event bits, the cookie that
// pairs the two halves of a rename, and the entry's name (raw bytes, no padding; empty for
// events about the watched folder itself).
struct InotifyRecord {
  int wd = -1;
  std::uint32_t mask = 0;
  std::uint32_t cookie = 0;
  std::string name;

  bool operator==(const InotifyRecord&) const = default;
};

struct DecodedInotify {
  std::vector<InotifyRecord> records;
  // The buffer ended inside a record (its header or its name); the rest was not used.
  bool truncated = false;
};

// Splits the bytes of one read of an inotify descriptor into records. Never reads outside
// the buffer; the buffer need not be aligned.
DecodedInotify decode_inotify_records(std::span<const std::byte> buffer);

// What one record means for the worker, by its bits: the queue overflowed or a file system
// went away (Rescan), an entry went away or was moved out (Removed), an entry appeared,
// changed or was moved in (Changed), or nothing.
enum class InotifyAction : std::uint8_t { None, Changed, Removed, Rescan };
InotifyAction inotify_action(std::uint32_t mask);

}  // namespace korvane
