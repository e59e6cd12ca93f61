#pragma once

#include <string>

#include "converter/commands/command_frame.h"

namespace korvane {

// The arguments of scan_folder, by their JSON keys.
struct ScanFolderArgs {
  std::string path;
  bool recursive = false;
};

// The body of scan_folder: the pictures of the folder (and of its sub-folders, when
// recursive) in the folder scan's order, with the count of other regular files, as
// {"baseDir":…,"files":[…],"unsupported":n}. `baseDir` is the path exactly as sent; each
// file is that path joined with the names below it, links never resolved. Refuses a
// relative path ("Folder path must be absolute: {}"), one that cannot be read ("Cannot read
// folder {}" over the system's error) and one that is not a folder ("Not a folder: {}");
// the scan's own limits come back as its messages. No partial list.
ConversionOutcome scan_folder_body(const ScanFolderArgs& args);

// The command: the body through the frame (no checks before it).
CommandReply scan_folder(const ScanFolderArgs& args);

}  // namespace korvane
