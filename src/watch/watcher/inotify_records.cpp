/*
 * Splits the bytes of an inotify read into records and sorts event masks into actions, without
 * making system calls. Each record is a fixed header followed by `len` name bytes, so one header
 * tells where the next begins.
 */
#include "watch/watcher/inotify_records.h"

#include <sys/inotify.h>

#include <cstring>

namespace korvane {
namespace {

constexpr std::size_t kHeaderSize = sizeof(int) + 3 * sizeof(std::uint32_t);
static_assert(kHeaderSize == offsetof(inotify_event, name), "inotify_event layout");

}  // namespace

DecodedInotify decode_inotify_records(std::span<const std::byte> buffer) {
  DecodedInotify decoded;
  std::size_t pos = 0;
  while (pos < buffer.size()) {
    if (buffer.size() - pos < kHeaderSize) {
      decoded.truncated = true;
      break;
    }
    inotify_event header{};
    // Copied into a local struct because the span need not be aligned for inotify_event.
    std::memcpy(&header, buffer.data() + pos, kHeaderSize);
    pos += kHeaderSize;
    // Compared with the bytes left, so a huge length cannot wrap the sum around.
    if (header.len > buffer.size() - pos) {
      decoded.truncated = true;
      break;
    }
    const char* name = reinterpret_cast<const char*>(buffer.data() + pos);
    // Names are padded with null bytes: "a.jpg" with a len of 16 yields 5 characters, while pos
    // still moves on by 16.
    const std::size_t name_length = strnlen(name, header.len);
    decoded.records.push_back(InotifyRecord{header.wd, header.mask, header.cookie, std::string(name, name_length)});
    pos += header.len;
  }
  return decoded;
}

InotifyAction inotify_action(std::uint32_t mask) {
  // The first match wins, so a mask holding both IN_DELETE and IN_MODIFY counts as Removed.
  if ((mask & (IN_Q_OVERFLOW | IN_UNMOUNT)) != 0) return InotifyAction::Rescan;
  if ((mask & (IN_DELETE | IN_MOVED_FROM)) != 0) return InotifyAction::Removed;
  if ((mask & (IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_MOVED_TO)) != 0) return InotifyAction::Changed;
  return InotifyAction::None;
}

}  // namespace korvane
