/*
 * Sends text to the process's streams or into strings. The memory version appends each text twice,
 * so `both` keeps the order of calls across streams.
 */
#include "cli/console.h"

#include "platform/std_streams.h"

namespace korvane::cli {

void StdConsole::out(std::string_view text) { platform::write_std_stream(platform::StdStream::Out, text); }
void StdConsole::err(std::string_view text) { platform::write_std_stream(platform::StdStream::Err, text); }

void MemoryConsole::out(std::string_view text) {
  out_text += text;
  both += text;
}

void MemoryConsole::err(std::string_view text) {
  err_text += text;
  both += text;
}

}  // namespace korvane::cli
