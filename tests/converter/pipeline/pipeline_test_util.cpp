/*
 * Makes the pictures, options and files that the pipeline tests start from, and reads back names
 * and times from disk. Picture samples are computed from their position alone, so equal arguments
 * give equal pictures on every run. Such a picture can be wrapped as a loaded image without any
 * file, while fixture files are copied into a test's own folder.
 */
#include "pipeline_test_util.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <fcntl.h>

namespace korvane::test {

std::vector<std::string> tree_names(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    names.push_back(std::filesystem::relative(entry.path(), folder).native());
  }
  // Directory iteration has no fixed order, so sorting is what lets tests compare with a written
  // list.
  std::sort(names.begin(), names.end());
  return names;
}

ConversionOptions options_for(OutputFormat format) {
  ConversionOptions options;
  options.format = format;
  options.speed = 10;
  return options;
}

Picture pattern_picture(PixelKind kind, std::uint32_t width, std::uint32_t height) {
  Picture picture = Picture::zeroed(kind, width, height);
  const std::uint32_t channels = channel_count(kind);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      for (std::uint32_t c = 0; c < channels; ++c) {
        // The sine is moved into the range 0 to 1, and the channel term shifts the wave so that
        // the channels differ.
        double value = 0.5 + 0.5 * std::sin(0.21 * x + 0.13 * y + 1.7 * c);
        // Alpha is the last channel and rises from 0 at the left edge to 1 at the right. With
        // width 5, x = 2 gives 0.5, stored as 128 in 8 bits. A single column is opaque, which
        // avoids dividing by zero.
        if (has_alpha(kind) && c + 1 == channels) value = width > 1 ? double(x) / (width - 1) : 1.0;
        const std::size_t i = (std::size_t{y} * width + x) * channels + c;
        switch (sample_type(kind)) {
          case SampleType::U8: picture.u8()[i] = static_cast<std::uint8_t>(std::lround(value * 255)); break;
          case SampleType::U16: picture.u16()[i] = static_cast<std::uint16_t>(std::lround(value * 65535)); break;
          case SampleType::F32: picture.f32()[i] = static_cast<float>(value); break;
        }
      }
    }
  }
  return picture;
}

std::shared_ptr<LoadedImage> loaded_picture(Picture picture, MetadataBundle metadata, std::uint8_t source_bit_depth) {
  auto image = std::make_shared<LoadedImage>();
  image->decoded.picture = std::move(picture);
  image->decoded.metadata = std::move(metadata);
  // The format name and the size below are fixed values, whatever picture is passed in.
  image->decoded.format = "png";
  image->decoded.sourceBitDepth = source_bit_depth;
  image->size = 1000;
  return image;
}

ByteBlock fixture_bytes(const std::string& name) { return read_file_bytes(fixture_path(name)); }

std::int64_t modified_nanos(const std::filesystem::path& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return -1;
  return std::int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec;
}

void set_modified(const std::filesystem::path& path, std::int64_t seconds, long nanos) {
  timespec times[2];
  times[0].tv_sec = 0;
  // Leaves the access time as it is; only the second entry, the modification time, is set.
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = static_cast<time_t>(seconds);
  times[1].tv_nsec = nanos;
  ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

std::filesystem::path copy_fixture(const std::string& name, const std::filesystem::path& folder,
                                   const std::string& as) {
  const std::filesystem::path target = folder / (as.empty() ? name : as);
  // The folder must exist first, because copy_file does not create it.
  std::filesystem::create_directories(folder);
  std::filesystem::copy_file(fixture_path(name), target, std::filesystem::copy_options::overwrite_existing);
  return target;
}

}  // namespace korvane::test
