// korvane-dev watch (CONFIG.json | --restore) [--seconds N]
// Runs a real watch in the foreground: starts it from a configuration file (saved as
// watch.json, like a start from the page) or restores the saved one, prints every event as
// "<name> <payload JSON>", and stops cleanly on SIGINT or SIGTERM, or after N seconds.
#include <signal.h>
#include <time.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>

#include "dev_command.h"
#include "watch/commands/start_watch.h"
#include "watch/records/watch_config_json.h"

namespace korvane::dev {
namespace {

constexpr const char* kUsage = "usage: korvane-dev watch (CONFIG.json | --restore) [--seconds N]\n";

constexpr std::size_t kMaxConfigBytes = 1024 * 1024;

std::optional<std::string> read_text_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text;
  char chunk[65536];
  while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
    text.append(chunk, static_cast<std::size_t>(in.gcount()));
    if (text.size() > kMaxConfigBytes) return std::nullopt;
  }
  return text;
}

class PrintingEmitter final : public platform::EventEmitter {
 public:
  platform::Outcome emit(std::string_view event, std::string_view json) override {
    std::lock_guard lock(mutex_);
    std::fprintf(stdout, "%.*s %.*s\n", static_cast<int>(event.size()), event.data(), static_cast<int>(json.size()),
                 json.data());
    std::fflush(stdout);
    return platform::Outcome::success();
  }

 private:
  std::mutex mutex_;
};

int run(const std::vector<std::string>& args) {
  bool restore = false;
  std::optional<long> seconds;
  std::string config_file;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--restore") {
      restore = true;
    } else if (args[i] == "--seconds" && i + 1 < args.size()) {
      char* end = nullptr;
      seconds = std::strtol(args[++i].c_str(), &end, 10);
      if (end == nullptr || *end != '\0' || *seconds < 0) {
        std::fputs(kUsage, stderr);
        return 2;
      }
    } else if (config_file.empty() && !args[i].empty() && args[i][0] != '-') {
      config_file = args[i];
    } else {
      std::fputs(kUsage, stderr);
      return 2;
    }
  }
  if (restore == !config_file.empty()) {
    std::fputs(kUsage, stderr);
    return 2;
  }

  // The watch's threads inherit the blocked signals, so only this thread takes them.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  PrintingEmitter emitter;
  WatchHost host;
  host.emitter = &emitter;
  WatchState state;
  if (restore) {
    if (!restore_saved_watch(state, host)) {
      std::fputs("korvane-dev watch: no saved watch was restored\n", stderr);
      return 1;
    }
  } else {
    std::optional<std::string> text = read_text_file(config_file);
    if (!text) {
      std::fprintf(stderr, "korvane-dev watch: cannot read %s\n", config_file.c_str());
      return 1;
    }
    json::ReadResult<WatchConfig> config = read_watch_config_json(*text);
    if (!config.ok()) {
      std::fprintf(stderr, "korvane-dev watch: %s\n", config.error().text().c_str());
      return 1;
    }
    std::variant<WatchStatus, std::string> started = start_watch(state, host, std::move(config).value(), false);
    if (auto* refusal = std::get_if<std::string>(&started)) {
      std::fprintf(stderr, "%s\n", refusal->c_str());
      return 1;
    }
  }

  if (seconds) {
    const timespec limit{static_cast<time_t>(*seconds), 0};
    while (sigtimedwait(&stop_signals, nullptr, &limit) < 0 && errno == EINTR) {
    }
  } else {
    int signal = 0;
    sigwait(&stop_signals, &signal);
  }
  return stop_watch_and_wait(state) ? 0 : 1;
}

const DevCommandRegistration registration({"watch", "watch (CONFIG.json | --restore) [--seconds N]", run});

}  // namespace
}  // namespace korvane::dev
