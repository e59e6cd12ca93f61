#include "platform/std_streams.h"

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace korvane::platform {
namespace {

std::FILE* file_of(StdStream stream) { return stream == StdStream::Out ? stdout : stderr; }

}  // namespace

void write_std_stream(StdStream stream, std::string_view text) {
  std::FILE* file = file_of(stream);
  if (!text.empty()) std::fwrite(text.data(), 1, text.size(), file);
  std::fflush(file);
}

bool std_stream_wants_colour(StdStream stream) {
  const int fd = stream == StdStream::Out ? STDOUT_FILENO : STDERR_FILENO;
  if (isatty(fd) != 1) return false;
  const char* no_colour = std::getenv("NO_COLOR");
  if (no_colour != nullptr && no_colour[0] != '\0') return false;
  const char* term = std::getenv("TERM");
  return term == nullptr || std::strcmp(term, "dumb") != 0;
}

void ignore_broken_pipe_signal() { std::signal(SIGPIPE, SIG_IGN); }

}  // namespace korvane::platform
