#pragma once

#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include <spdlog/sinks/ostream_sink.h>

#include "platform/log.h"

namespace korvane::test {

// Collects the log records of a test at info level and above; the previous sinks come back
// as standard error at warn level when it goes away.
class LogCapture {
 public:
  LogCapture() {
    auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(stream_);
    // The loggers' own form, also for loggers made before this capture (they keep theirs).
    sink->set_pattern("[%Y-%m-%d %H:%M:%S.%e] [%l] [%n] %v");
    log::set_sinks({sink}, spdlog::level::info);
  }
  ~LogCapture() { log::set_sinks({}, spdlog::level::warn); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  // Each record as "[level] [target] text", without its time.
  std::vector<std::string> records() const {
    std::vector<std::string> out;
    std::istringstream lines(stream_.str());
    for (std::string line; std::getline(lines, line);) {
      const std::size_t end_of_time = line.find("] ");
      out.push_back(end_of_time == std::string::npos ? line : line.substr(end_of_time + 2));
    }
    return out;
  }

 private:
  std::ostringstream stream_;
};

}  // namespace korvane::test
