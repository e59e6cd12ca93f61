#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace korvane::test {

// Makes an empty file (and its missing folders).
void touch(const std::filesystem::path& path);
// The names in a folder, sorted by bytes.
std::vector<std::string> folder_names(const std::filesystem::path& folder);
// Names in the folder that look like the writer's temporary files.
std::vector<std::string> temp_files_in(const std::filesystem::path& folder);

// Makes many empty files fast (plain system calls), names "<first+i>.jpg" in the folder.
void make_empty_pictures(const std::filesystem::path& folder, int first, int count);

// A scratch folder in memory (/dev/shm) when there is one, else in the temporary folder:
// for tests that make very many files.
class MemoryScratchDir {
 public:
  MemoryScratchDir();
  ~MemoryScratchDir();
  MemoryScratchDir(const MemoryScratchDir&) = delete;
  MemoryScratchDir& operator=(const MemoryScratchDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Runs one of the helpers of helper_main.cpp in a child process of this test program, as
// the unprivileged user 65534 (permission bits only stop non-root users).
ProcessResult run_helper_as_nobody(const std::string& helper, const std::vector<std::string>& args);
bool can_run_as_nobody();

}  // namespace korvane::test
