#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "converter/info/loaded_image.h"
#include "converter/picture/picture.h"
#include "converter/records/conversion_options.h"
#include "converter/runner/cancel_check.h"
#include "platform/fs.h"
#include "support/test_support.h"

namespace korvane::test {

// Every entry below a folder, as paths relative to it, sorted by bytes.
std::vector<std::string> tree_names(const std::filesystem::path& folder);

// A smooth colour field with an alpha ramp (kinds with alpha), in any pixel kind.
Picture pattern_picture(PixelKind kind, std::uint32_t width, std::uint32_t height);

// A loaded picture made in memory (no file behind it).
std::shared_ptr<LoadedImage> loaded_picture(Picture picture, MetadataBundle metadata = {},
                                            std::uint8_t source_bit_depth = 8);

// The default options for a format, at the fastest encoder speed.
ConversionOptions options_for(OutputFormat format);

// The bytes of a fixture file.
ByteBlock fixture_bytes(const std::string& name);

// A cancellation check that answers true from its n-th call on (0: never), counting calls.
class CountingCancel {
 public:
  explicit CountingCancel(int fire_at = 0) : fire_at_(fire_at) {}
  CancelCheck check() {
    return [this] { return ++calls_ >= fire_at_ && fire_at_ > 0; };
  }
  int calls() const { return calls_.load(); }

 private:
  int fire_at_;
  std::atomic<int> calls_{0};
};

// File calls whose writes or replacing renames fail with the given errno (0: real call).
class FailingFileCalls : public platform::FileCalls {
 public:
  int write_error = 0;
  int rename_replace_error = 0;
  int write_some(int fd, const void* data, std::size_t size, std::size_t& written) override {
    return write_error != 0 ? write_error : FileCalls::write_some(fd, data, size, written);
  }
  int rename_replace(const char* from, const char* to) override {
    return rename_replace_error != 0 ? rename_replace_error : FileCalls::rename_replace(from, to);
  }
  void sleep_for(std::chrono::milliseconds) override {}
};

// Modification time of a file, in nanoseconds since the epoch.
std::int64_t modified_nanos(const std::filesystem::path& path);
void set_modified(const std::filesystem::path& path, std::int64_t seconds, long nanos);

// A fixture copied into a folder (so tests can change or watch it).
std::filesystem::path copy_fixture(const std::string& name, const std::filesystem::path& folder,
                                   const std::string& as = {});

}  // namespace korvane::test
