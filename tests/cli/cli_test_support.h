#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "cli/cli_services.h"

namespace korvane::cli::test {

// Makes a folder the current one for the lifetime of the object, so paths can be typed
// relative, as on a command line.
class ScopedCurrentDir {
 public:
  explicit ScopedCurrentDir(const std::filesystem::path& dir);
  ~ScopedCurrentDir();
  ScopedCurrentDir(const ScopedCurrentDir&) = delete;
  ScopedCurrentDir& operator=(const ScopedCurrentDir&) = delete;

 private:
  std::filesystem::path previous_;
};

// A stand-in for the conversion to a chosen path that follows its placement rules on the
// real file system (missing source, numbered names, replacement, own source never replaced)
// and writes a small file instead of a picture.
class FakeConverter {
 public:
  struct Call {
    std::filesystem::path source;
    std::filesystem::path target;
    ConversionOptions options;
    OnConflict policy;
  };

  std::vector<Call> calls;
  // Warnings of the result, by the source's file name.
  std::map<std::string, std::vector<std::string>> warnings;
  // Sources (by file name) whose conversion throws.
  std::vector<std::string> throwing;
  std::uint64_t written_size = 600;

  CliServices services();
  PathOutcome convert(const std::filesystem::path& source, const std::filesystem::path& target,
                      const ConversionOptions& options, OnConflict policy);
};

// Writes a file of the given size (its bytes do not matter).
void write_sized_file(const std::filesystem::path& path, std::size_t size);

// Makes a folder and its parents.
void make_folder(const std::filesystem::path& path);

}  // namespace korvane::cli::test
