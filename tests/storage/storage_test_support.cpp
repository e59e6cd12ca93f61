#include "storage_test_support.h"

#include <thread>

#include "storage/settings/settings_file.h"

namespace korvane::test {

bool settings_lock_is_held() {
  bool taken = false;
  std::thread probe([&] {
    taken = settings_lock().try_lock();
    if (taken) settings_lock().unlock();
  });
  probe.join();
  return !taken;
}

}  // namespace korvane::test
