#pragma once

#include <string>

#include "converter/commands/command_frame.h"

namespace korvane {

// The body of read_import_file: the text of a .json file (at most 1 MiB, valid UTF-8, one
// leading byte-order mark removed) as a JSON string. Refuses a relative path ("Import path
// must be absolute: {}"), another extension ("Cannot import a \".{}\" file. Only .json
// files can be imported."), anything but a regular file ("{} is not a file."), a larger
// file, before and after reading ("The file is too large to import ({} bytes; the limit is
// 1 MB)."), text that is not UTF-8 ("{} is not UTF-8 text.") and read failures ("Failed to
// read {}: {}"). The read never blocks on a FIFO put in the file's place.
ConversionOutcome read_import_file_body(const std::string& path);

// The command: the body through the frame (no checks before it).
CommandReply read_import_file(const std::string& path);

}  // namespace korvane
