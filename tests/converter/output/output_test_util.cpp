/*
 * Gives the output tests their files and folders, listings to compare, and a way to run a helper
 * as an unprivileged user. Failed set-up throws, so a test does not go on with half its files,
 * while clean-up ignores errors.
 */
#include "output_test_util.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <stdexcept>

namespace korvane::test {

namespace fs = std::filesystem;

void touch(const fs::path& path) {
  if (path.has_parent_path()) fs::create_directories(path.parent_path());
  // Opening this way truncates, so a file that already exists is emptied.
  std::ofstream out(path, std::ios::binary);
  if (!out) throw std::runtime_error("cannot create " + path.string());
}

std::vector<std::string> folder_names(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  // Directory iteration has no fixed order, so the names are sorted to make comparisons
  // repeatable.
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> temp_files_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& name : folder_names(folder)) {
    if (name.find(".korvn-") != std::string::npos) names.push_back(name);
  }
  return names;
}

void make_empty_pictures(const fs::path& folder, int first, int count) {
  fs::create_directories(folder);
  std::string path = folder.string() + "/";
  const std::size_t base = path.size();
  for (int i = 0; i < count; ++i) {
    // Cuts the text back to the folder prefix so that one buffer serves each name.
    path.resize(base);
    path += std::to_string(first + i) + ".jpg";
    const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    if (fd < 0) throw std::runtime_error("cannot create " + path);
    ::close(fd);
  }
}

MemoryScratchDir::MemoryScratchDir() {
  std::string pattern = (::access("/dev/shm", W_OK) == 0 ? std::string("/dev/shm") : fs::temp_directory_path().string()) +
                        "/korvane-test-XXXXXX";
  // mkdtemp replaces the X characters in place, so pattern holds the real folder name afterwards.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a scratch folder");
  path_ = pattern;
}

MemoryScratchDir::~MemoryScratchDir() {
  std::error_code ec;
  fs::remove_all(path_, ec);
}

// Must be read in this process: once setpriv runs, the same link would point to setpriv.
static fs::path self_path() { return fs::read_symlink("/proc/self/exe"); }

bool can_run_as_nobody() {
  return ::geteuid() == 0 && fs::exists("/usr/bin/setpriv");
}

ProcessResult run_helper_as_nobody(const std::string& helper, const std::vector<std::string>& args) {
  std::vector<std::string> argv = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                                   self_path().string()};
  argv.insert(argv.end(), args.begin(), args.end());
  return run_process(argv, {{"KORVANE_OUTPUT_TEST_HELPER", helper}});
}

}  // namespace korvane::test
