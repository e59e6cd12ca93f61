/*
 * Keeps picture facts in one table for the whole process, reached through a guard that holds the
 * mutex while it lives. A lookup whose stamp differs from the stored one is a miss, and the stale
 * entry stays until an insert under the same key replaces it or the table is emptied.
 */
#include "converter/info/image_info_cache.h"

namespace korvane {

std::optional<ImageInfo> LockedImageInfoCache::find(const std::string& key, const FileStamp& stamp) const {
  const auto found = table_->find(key);
  if (found == table_->end() || !(found->second.stamp == stamp)) return std::nullopt;
  // Returned as a copy, so the caller may use it after the lock is gone.
  return found->second.info;
}

void LockedImageInfoCache::insert(std::string key, ImageInfo info, const FileStamp& stamp) {
  // The size is tested before the key is looked up, so replacing an entry in a table of 4096 also
  // empties it first.
  if (table_->size() >= kImageInfoCacheCapacity) clear_image_info_entries(*table_);
  table_->insert_or_assign(std::move(key), ImageInfoCacheEntry{std::move(info), stamp});
}

LockedImageInfoCache lock_image_info_cache() {
  struct Cache {
    std::mutex mutex;
    ImageInfoTable table;
  };
  // Never destroyed: a worker still asking while the process exits finds it intact.
  static Cache* const cache = new Cache;
  return LockedImageInfoCache(cache->mutex, cache->table);
}

void clear_image_info_entries(ImageInfoTable& table) { table.clear(); }

}  // namespace korvane
