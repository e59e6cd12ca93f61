#pragma once

#include <memory>
#include <string>
#include <vector>

#include <spdlog/spdlog.h>

namespace korvane::log {

// One logger per target name (for example "korvane_lib::converter::paths"), all writing to
// the same process-wide sinks. Loggers are made on first use and live until the process ends.
std::shared_ptr<spdlog::logger> logger(const std::string& target);

// Replaces the sinks of every logger, present and future; the level applies to all of them,
// and every record that passes it is written out at once (a crash loses none). The default
// is standard error at warn level.
void set_sinks(std::vector<spdlog::sink_ptr> sinks, spdlog::level::level_enum level);

// Writes out whatever the sinks still hold.
void flush_all();

}  // namespace korvane::log
