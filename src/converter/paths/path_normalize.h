#pragma once

#include <filesystem>
#include <string>

namespace korvane {

// The normalised folder key of a path, used to compare folders (a watched folder against
// its output folder) and as the key of a folder in records: the absolute form with "." and
// ".." applied lexically (before any link is followed), its longest existing ancestor made
// canonical with the missing names appended, as lossy text without trailing "/" or "\"
// (so the root is the empty text), fully lower-cased. Never fails; reads the file system
// only to resolve canonical forms.
std::string normalize_path_lenient(const std::filesystem::path& path);

}  // namespace korvane
