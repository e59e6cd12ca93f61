#pragma once

#include <chrono>

namespace korvane {

// The time constants of a watch worker in one place, so tests can shorten them.
struct WatchTimings {
  // Longest wait for a watcher message per cycle; interval between settle checks; first
  // retry delay of a file that cannot be opened.
  std::chrono::milliseconds poll{250};
  // How long a file's size and time must stay the same before it is tried.
  std::chrono::milliseconds settle{1000};
  // Ceiling of the retry delay of a file that cannot be opened.
  std::chrono::milliseconds open_retry_ceiling{5000};
  // Retry of an output folder that could not be created.
  std::chrono::milliseconds output_retry{5000};
  // A live watch rescans this long after the latest watcher message...
  std::chrono::milliseconds live_rescan_delay{2000};
  // ...and at least this often.
  std::chrono::milliseconds periodic_rescan{30000};
  // Retry of a scheduled scan that could not open the watched folder.
  std::chrono::milliseconds scheduled_retry{60000};
  // Shortest time between two attempts to write a ledger file that failed.
  std::chrono::milliseconds ledger_retry{30000};
};

}  // namespace korvane
