// korvane-dev watch (CONFIG.json | --restore) [--seconds N]
// Runs a real watch in the foreground with no window: starts it from a configuration file
// (saved as watch.json, as a start from the page is) or restores the saved one through the
// setup hook's restore, prints every event as "<name> <payload JSON>" as it comes, and
// stops cleanly on SIGINT or SIGTERM, or after N seconds.
#include <signal.h>
#include <time.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include "app/commands/watch_commands.h"
#include "app/headless/headless_app.h"
#include "app/startup_states.h"
#include "dev_command.h"
#include "watch/commands/start_watch.h"
#include "watch/records/watch_config_json.h"
#include "watch/state/watch_retirement.h"

namespace korvane::dev {
namespace {

constexpr const char* kUsage = "usage: korvane-dev watch (CONFIG.json | --restore) [--seconds N]\n";
constexpr std::size_t kMaxConfigBytes = 1024 * 1024;
// How often new events are printed while waiting for a signal.
constexpr long kPrintIntervalNs = 20'000'000;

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

// Prints the events recorded since the last call.
void print_new_events(const HeadlessApp& app, std::size_t& printed) {
  const std::vector<platform::RecordedEvent> events = app.recorded_events().events();
  for (; printed < events.size(); ++printed) {
    std::printf("%s %s\n", events[printed].name.c_str(), events[printed].payload.c_str());
  }
  std::fflush(stdout);
}

int finish(int status) {
  // The application's pools may still hold threads: end without running destructors under them.
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(status);
}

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

  // The application's threads inherit the blocked signals, so only this thread takes them.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  auto* app = new HeadlessApp(initial_managed_states({}));  // never destroyed: see finish()
  if (restore) {
    SetupServices services;
    services.start_watch = start_restored_watch;
    restore_saved_watch(*app, services);
    if (!app->watch_state().has_active_watch()) {
      std::fputs("korvane-dev watch: no saved watch was restored\n", stderr);
      return finish(1);
    }
  } else {
    std::optional<std::string> text = read_text_file(config_file);
    if (!text) {
      std::fprintf(stderr, "korvane-dev watch: cannot read %s\n", config_file.c_str());
      return finish(1);
    }
    json::ReadResult<WatchConfig> config = read_watch_config_json(*text);
    if (!config.ok()) {
      std::fprintf(stderr, "korvane-dev watch: %s\n", config.error().text().c_str());
      return finish(1);
    }
    std::variant<WatchStatus, std::string> started =
        start_watch(app->watch_state(), watch_host_for(*app), std::move(config).value(), false);
    if (auto* refusal = std::get_if<std::string>(&started)) {
      std::fprintf(stderr, "%s\n", refusal->c_str());
      return finish(1);
    }
  }

  std::size_t printed = 0;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds.value_or(0));
  for (;;) {
    print_new_events(*app, printed);
    if (seconds && std::chrono::steady_clock::now() >= end) break;
    const timespec interval{0, kPrintIntervalNs};
    if (sigtimedwait(&stop_signals, nullptr, &interval) >= 0) break;
  }
  const bool ended = stop_watch_and_wait(app->watch_state());
  print_new_events(*app, printed);
  return finish(ended ? 0 : 1);
}

const DevCommandRegistration registration({"watch", "watch (CONFIG.json | --restore) [--seconds N]", run});

}  // namespace
}  // namespace korvane::dev
