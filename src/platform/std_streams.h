#pragma once

#include <string_view>

namespace korvane::platform {

enum class StdStream { Out, Err };

// Writes the text whole and flushes it, so lines of the two streams reach a terminal in the
// order they were produced. A stream that cannot be written is ignored.
void write_std_stream(StdStream stream, std::string_view text);

// Whether the stream is a terminal that should get colours: it must be a terminal, NO_COLOR
// must be unset or empty and TERM must not be "dumb".
bool std_stream_wants_colour(StdStream stream);

// A closed pipe makes writes fail instead of ending the process, so a run that has started
// writing files always finishes them (no temporary file is left behind by a signal).
void ignore_broken_pipe_signal();

}  // namespace korvane::platform
