#include "platform/log.h"

#include <map>
#include <mutex>

#include <spdlog/sinks/stdout_sinks.h>

namespace korvane::log {
namespace {

struct Registry {
  std::mutex mutex;
  std::vector<spdlog::sink_ptr> sinks{std::make_shared<spdlog::sinks::stderr_sink_mt>()};
  spdlog::level::level_enum level = spdlog::level::warn;
  std::map<std::string, std::shared_ptr<spdlog::logger>> loggers;
};

Registry& registry() {
  static Registry instance;
  return instance;
}

}  // namespace

std::shared_ptr<spdlog::logger> logger(const std::string& target) {
  Registry& reg = registry();
  std::lock_guard lock(reg.mutex);
  auto found = reg.loggers.find(target);
  if (found != reg.loggers.end()) return found->second;
  auto made = std::make_shared<spdlog::logger>(target, reg.sinks.begin(), reg.sinks.end());
  made->set_level(reg.level);
  made->flush_on(reg.level);
  made->set_pattern("[%Y-%m-%d %H:%M:%S.%e] [%l] [%n] %v");
  reg.loggers.emplace(target, made);
  return made;
}

void set_sinks(std::vector<spdlog::sink_ptr> sinks, spdlog::level::level_enum level) {
  Registry& reg = registry();
  std::lock_guard lock(reg.mutex);
  reg.sinks = std::move(sinks);
  reg.level = level;
  for (auto& [name, existing] : reg.loggers) {
    existing->sinks() = reg.sinks;
    existing->set_level(level);
    existing->flush_on(level);
  }
}

void flush_all() {
  Registry& reg = registry();
  std::lock_guard lock(reg.mutex);
  for (auto& sink : reg.sinks) sink->flush();
}

}  // namespace korvane::log
