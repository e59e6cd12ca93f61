#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "converter/commands/command_frame.h"
#include "converter/records/on_conflict.h"

namespace korvane {

// The arguments of write_export_file, by their JSON keys.
struct WriteExportFileArgs {
  std::string path;
  std::string contents;
  std::optional<OnConflict> onConflict;  // none: overwrite
};

inline constexpr std::size_t kExportLimitBytes = 5242880;

// The application's own folders, which an export must never write into (settings, presets,
// macros, the watch files, the webview's data). Worked out anew by every call; nothing is
// created.
using OwnFoldersFn = std::function<std::vector<std::filesystem::path>()>;

// Whether an export path lands in one of the own folders: by its text (both sides
// normalised, "." and ".." applied before links), and by where the kernel would put it (the
// parent folder resolved by the system, joined with the file name), so that a link followed
// by ".." cannot lead into an own folder unnoticed.
bool lies_in_own_folder(const std::filesystem::path& path, std::span<const std::filesystem::path> own_folders);

// The body of write_export_file: refuses a relative path, an extension other than csv,
// json, webmanifest, xml or txt, more than 5 MiB of text, a Windows device name, a folder,
// a path in an own folder, a path without a folder and a folder that does not exist; then
// writes the text through a temporary file beside the target, flushed before it is moved
// into place. An existing file is replaced only under overwrite; under skip it is left
// (reply null), under rename the text goes to the first free "<stem>-<n>" sibling. A name
// taken between the check and the move is treated the same way, never replaced. Replies
// the written path, or "Failed to write {target}: {cause}" with nothing changed on disk.
ConversionOutcome write_export_file_body(const WriteExportFileArgs& args,
                                         std::span<const std::filesystem::path> own_folders);

// The command: the body through the frame; the own folders are worked out in the body.
CommandReply write_export_file(const OwnFoldersFn& own_folders, const WriteExportFileArgs& args);

}  // namespace korvane
