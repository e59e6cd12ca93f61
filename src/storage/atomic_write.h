#pragma once

#include <filesystem>
#include <string_view>

namespace korvane {

// Replaces the whole content of a small file so that a reader sees the old content or the
// new, never a part: the bytes go to "<name>.tmp-<pid>-<counter>" beside the target (one
// counter for the whole process), are flushed to disk, and the temporary file is renamed
// over the target, with up to five attempts 20, 40, 60, 80 and 100 ms apart. A symbolic
// link at the target is replaced by the file; what it pointed to is not written.
//
// Answers 0, or the errno of the step that failed, unaltered (EIO when a write accepted no
// byte at all). On failure the target is untouched and no temporary file is left. Takes no
// lock: callers that need one writer at a time serialise themselves. Every system call goes
// through platform::file_calls().
int write_file_atomically(const std::filesystem::path& target, std::string_view bytes);

}  // namespace korvane
