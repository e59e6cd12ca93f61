/*
 * Writes, reads and removes the desktop entry that starts the program at sign-in. The entry file
 * itself is the only record of the setting: every question reads it again, so a change made by
 * hand or by the desktop counts at once. Enabling builds the whole text from the program's path
 * and replaces the file, while disabling asks for the current state first and then unlinks. System
 * errors travel as errno values and become a message with the path only at the public methods.
 */
#include "integration/autostart/autostart_entry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "platform/fs.h"
#include "platform/user_folders.h"
#include "storage/atomic_write.h"
#include "text/utf8.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

// An entry is a few hundred bytes; anything much larger is not ours to read whole.
constexpr std::size_t kEntryReadLimit = 1u << 20;

std::string failure_text(std::string_view what, const fs::path& path, int error) {
  return std::string(what) + " " + text::utf8_lossy(path.native()) + ": " + std::strerror(error);
}

// A carriage return is dropped at the end only, so a line from a file with CRLF endings still
// compares equal: "Hidden=true\r" gives "Hidden=true". A line of blanks gives an empty view.
std::string_view trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

// The entry's text; none with `error` 0 when there is no regular file at the path.
std::optional<std::string> read_entry(const fs::path& path, int& error) {
  error = 0;
  // O_NONBLOCK keeps the open from waiting for a writer when the path is a FIFO; the S_ISREG test
  // below then turns it away.
  platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!fd.valid()) {
    // A missing file or folder is the normal "not set up" state, so `error` stays 0 and the caller
    // can tell it from a failed read.
    if (errno != ENOENT && errno != ENOTDIR) error = errno;
    return std::nullopt;
  }
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) {
    error = errno;
    return std::nullopt;
  }
  if (!S_ISREG(info.st_mode)) return std::nullopt;
  std::string text;
  char buffer[16384];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    // A read interrupted by a signal has delivered nothing and is simply repeated.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = errno;
      return std::nullopt;
    }
    if (n == 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
    // Tested after each append, so memory use stays within one buffer of the limit. A file of
    // exactly 1048576 bytes still passes; one byte more fails with EFBIG.
    if (text.size() > kEntryReadLimit) {
      error = EFBIG;
      return std::nullopt;
    }
  }
  return text;
}

}  // namespace

fs::path autostart_entry_path() {
  const fs::path base = platform::xdg_base_folder("XDG_CONFIG_HOME", ".config");
  // An empty base must stay empty: appending to it would give the relative path
  // "autostart/korvane.desktop", and callers test for an empty path.
  return base.empty() ? base : base / "autostart" / "korvane.desktop";
}

// Works in two passes whose order matters: quoting first, then string escaping, which also doubles
// the backslashes that quoting added. For example a$b becomes "a\$b" in the first pass and "a\\$b"
// in the second, with the double quotes part of the result. A reader undoes them in the opposite
// order.
std::string desktop_exec_argument(std::string_view argument) {
  constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";
  std::string quoted;
  // An empty argument is quoted too, since without the quotes it would leave nothing between the
  // separating blanks.
  if (argument.empty() || argument.find_first_of(kReserved) != std::string_view::npos) {
    quoted += '"';
    for (const char c : argument) {
      if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
      quoted += c;
    }
    quoted += '"';
  } else {
    quoted = argument;
  }
  std::string out;
  for (const char c : quoted) {
    switch (c) {
      case '%': out += "%%"; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
  return out;
}

std::string autostart_entry_text(const fs::path& executable) {
  std::string text = "[Desktop Entry]\n"
                     "Type=Application\n"
                     "Name=Korvane\n"
                     "Comment=Keeps watching a folder after you sign in\n"
                     "Exec=";
  // GLib looks for the program named in Exec before it turns "%%" back into "%", so it would
  // refuse an entry whose program path holds a "%": such a path goes to env instead.
  if (executable.native().find('%') != std::string::npos) text += "/usr/bin/env ";
  // For the path /opt/50%/korvane the line becomes Exec=/usr/bin/env /opt/50%%/korvane
  // --autostart.
  text += desktop_exec_argument(executable.native());
  text += " --autostart\n"
          "Icon=com.ravelostudio.korvane\n"
          "Terminal=false\n"
          "X-GNOME-Autostart-enabled=true\n";
  return text;
}

// Scans line by line and answers false at the first disabling key, so a later line cannot enable
// the entry again. Keys and values are compared exactly, including case, and a text without either
// key counts as enabled, even an empty one.
bool autostart_entry_enables(std::string_view text) {
  bool in_entry_group = false;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view line = trimmed(text.substr(0, end));
    // The last line may lack its newline; the rest then becomes empty and ends the loop.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (line.empty() || line.front() == '#') continue;
    if (line.front() == '[') {
      // Every group header decides anew, so a Hidden key in an action group further down has no
      // effect.
      in_entry_group = line == "[Desktop Entry]";
      continue;
    }
    const std::size_t equals = line.find('=');
    if (!in_entry_group || equals == std::string_view::npos) continue;
    const std::string_view key = trimmed(line.substr(0, equals));
    const std::string_view value = trimmed(line.substr(equals + 1));
    if (key == "Hidden" && value == "true") return false;
    if (key == "X-GNOME-Autostart-enabled" && value == "false") return false;
  }
  return true;
}

AutostartAnswer XdgAutostart::is_enabled() {
  const fs::path path = autostart_entry_path();
  if (path.empty()) return AutostartAnswer::failure("No home folder is known for the start-at-sign-in entry");
  int error = 0;
  const std::optional<std::string> text = read_entry(path, error);
  if (error != 0) return AutostartAnswer::failure(failure_text("Couldn't read", path, error));
  // A missing entry is a valid answer of "not enabled", not a failure.
  return AutostartAnswer::answer(text && autostart_entry_enables(*text));
}

platform::Outcome XdgAutostart::enable() {
  const fs::path path = autostart_entry_path();
  if (path.empty()) return platform::Outcome::failure("No home folder is known for the start-at-sign-in entry");
  if (executable_.empty() || !text::is_valid_utf8(executable_.native())) {
    return platform::Outcome::failure("The program's own path cannot be written into a start-at-sign-in entry");
  }
  // The error code is tested instead of the return value, which is also false when the folder
  // already exists.
  std::error_code made;
  fs::create_directories(path.parent_path(), made);
  if (made) return platform::Outcome::failure(failure_text("Couldn't create", path.parent_path(), made.value()));
  if (const int error = write_file_atomically(path, autostart_entry_text(executable_)); error != 0) {
    return platform::Outcome::failure(failure_text("Couldn't write", path, error));
  }
  return platform::Outcome::success();
}

// An entry that already disables the start is left in place. When the check itself fails there is
// no answer, so the removal is still tried: an entry that cannot be read can still be unlinked.
platform::Outcome XdgAutostart::disable() {
  const AutostartAnswer answer = is_enabled();
  if (answer.enabled && !*answer.enabled) return platform::Outcome::success();
  const fs::path path = autostart_entry_path();
  if (path.empty()) return platform::Outcome::failure("No home folder is known for the start-at-sign-in entry");
  // ENOENT means the entry vanished after the check, which is the wanted result.
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
    return platform::Outcome::failure(failure_text("Couldn't remove", path, errno));
  }
  return platform::Outcome::success();
}

}  // namespace korvane
