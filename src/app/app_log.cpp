/*
 * Sends log output to standard output and, when the log folder is known and can be created, also
 * to a size-limited file in it.
 */
#include "app/app_log.h"

#include <system_error>
#include <vector>

#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/sinks/stdout_sinks.h>

#include "platform/log.h"
#include "platform/user_folders.h"

namespace korvane {
namespace {

// 4u << 20 is 4,194,304 bytes, so the current file and its one rotated predecessor take about 8
// MiB.
constexpr std::size_t kLogFileBytes = 4u << 20;
constexpr std::size_t kKeptLogFiles = 1;

}  // namespace

std::filesystem::path application_log_file() {
  const std::filesystem::path folder = platform::log_folder();
  return folder.empty() ? folder : folder / "korvane";
}

void install_application_log() {
  std::vector<spdlog::sink_ptr> sinks{std::make_shared<spdlog::sinks::stdout_sink_mt>()};
  const std::filesystem::path file = application_log_file();
  std::error_code error;
  // create_directories returns false for a folder that already exists, so the comma expression
  // drops that result and tests the error code.
  if (!file.empty() && (std::filesystem::create_directories(file.parent_path(), error), !error)) {
    try {
      sinks.push_back(std::make_shared<spdlog::sinks::rotating_file_sink_mt>(file.string(), kLogFileBytes, kKeptLogFiles));
    } catch (const spdlog::spdlog_ex&) {
      // Logging goes on to standard output alone.
    }
  }
  log::set_sinks(std::move(sinks), spdlog::level::info);
}

}  // namespace korvane
