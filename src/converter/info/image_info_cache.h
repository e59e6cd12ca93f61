#pragma once

#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "converter/info/image_info.h"
#include "converter/info/input_paths.h"

namespace korvane {

// Answers kept before the cache is emptied in one step.
inline constexpr std::size_t kImageInfoCacheCapacity = 4096;

struct ImageInfoCacheEntry {
  ImageInfo info;
  FileStamp stamp;  // the file's modification time and size when the facts were read
};

// Keyed by the component form (path_component_key) of the resolved path.
using ImageInfoTable = std::unordered_map<std::string, ImageInfoCacheEntry>;

// The process-wide cache, locked for as long as this value lives. Hold it only to look up
// or to insert, never while a file is read.
class LockedImageInfoCache {
 public:
  LockedImageInfoCache(std::mutex& mutex, ImageInfoTable& table) : lock_(mutex), table_(&table) {}
  ImageInfoTable& table() { return *table_; }

  // The entry's facts when the key is held with an equal stamp.
  std::optional<ImageInfo> find(const std::string& key, const FileStamp& stamp) const;
  // Adds or replaces the entry; a cache holding the capacity or more is emptied first.
  void insert(std::string key, ImageInfo info, const FileStamp& stamp);

 private:
  std::unique_lock<std::mutex> lock_;
  ImageInfoTable* table_;
};

// The cache, created empty on first use and kept until the process ends.
LockedImageInfoCache lock_image_info_cache();

// Drops every entry; the table keeps its allocated room.
void clear_image_info_entries(ImageInfoTable& table);

}  // namespace korvane
