// korvane-devhost: the page's development host for browser tests, never installed. It serves
// the embedded page (or --assets DIR) on 127.0.0.1 with the window's policy, runs the real
// command dispatcher and events, restores a saved watch folder as the program does at
// start-up, and scripts the window-only services.
//
//   korvane-devhost [--assets DIR] [--open PATH]... [--port N]
//
// The first line on standard output is the page's address with its token.
#include <glib-unix.h>
#include <sys/random.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "app/commands/command_list.h"
#include "app/commands/watch_commands.h"
#include "app/managed_states.h"
#include "app/setup/setup_app.h"
#include "context/asset_scope.h"
#include "devhost_app.h"
#include "http_server.h"
#include "integration/open_files/preview_access.h"
#include "scripted_host.h"
#include "watch/state/watch_retirement.h"

namespace {

using namespace korvane;

struct Options {
  std::optional<std::filesystem::path> assets;
  std::vector<std::filesystem::path> open;
  unsigned port = 0;
};

std::optional<Options> read_options(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool has_value = i + 1 < argc;
    if (arg == "--assets" && has_value) {
      options.assets = argv[++i];
    } else if (arg == "--open" && has_value) {
      options.open.emplace_back(argv[++i]);
    } else if (arg == "--port" && has_value) {
      try {
        const unsigned long port = std::stoul(argv[++i]);
        if (port > 65535) return std::nullopt;
        options.port = static_cast<unsigned>(port);
      } catch (...) {
        return std::nullopt;
      }
    } else {
      return std::nullopt;
    }
  }
  return options;
}

std::string new_token() {
  unsigned char bytes[24];
  std::size_t got = 0;
  while (got < sizeof bytes) {
    const ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    if (n <= 0) throw std::runtime_error("no random bytes for the token");
    got += static_cast<std::size_t>(n);
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string token;
  for (unsigned char b : bytes) {
    token += kHex[b >> 4];
    token += kHex[b & 15];
  }
  return token;
}

// The files named at launch as the program collects them: existing regular files, made
// absolute, each once.
std::vector<std::filesystem::path> launch_files(const std::vector<std::filesystem::path>& named) {
  std::vector<std::filesystem::path> files;
  for (const std::filesystem::path& path : named) {
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(path, ec).lexically_normal();
    if (ec || !std::filesystem::is_regular_file(absolute, ec)) continue;
    if (std::find(files.begin(), files.end(), absolute) == files.end()) files.push_back(absolute);
  }
  return files;
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<Options> options = read_options(argc, argv);
  if (!options) {
    std::cerr << "usage: korvane-devhost [--assets DIR] [--open PATH]... [--port N]\n";
    return 2;
  }
  std::optional<devhost::PageSource> page;
  if (options->assets) {
    std::string error;
    page = devhost::PageSource::folder(*options->assets, error);
    if (!page) {
      std::cerr << "korvane-devhost: " << error << "\n";
      return 2;
    }
  } else {
    page = devhost::PageSource::embedded();
  }

  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  devhost::ScriptedHost host;
  std::unique_ptr<devhost::DevhostServer> server;
  const std::vector<std::filesystem::path> files = launch_files(options->open);
  devhost::DevhostApp app(
      ManagedStates::create(files, false), default_asset_scope_folders(),
      [&server](std::string_view event, std::string_view json) {
        if (server) server->broadcast(event, json);
      },
      [loop] { g_main_loop_quit(loop); });
  for (const std::filesystem::path& file : files) allow_file_preview(app, file);
  // A watch saved by an earlier host starts again, as at the program's start-up.
  SetupServices services;
  services.start_watch = start_restored_watch;
  restore_saved_watch(app, services);

  server = std::make_unique<devhost::DevhostServer>(
      devhost::DevhostServer::Parts{&app, &host, &default_command_table(), std::move(*page), new_token()});
  std::string error;
  const std::string url = server->listen(options->port, error);
  if (url.empty()) {
    std::cerr << "korvane-devhost: " << error << "\n";
    return 1;
  }
  std::cout << url << std::endl;

  const GSourceFunc quit = [](gpointer data) -> gboolean {
    g_main_loop_quit(static_cast<GMainLoop*>(data));
    return G_SOURCE_CONTINUE;
  };
  g_unix_signal_add(SIGTERM, quit, loop);
  g_unix_signal_add(SIGINT, quit, loop);
  g_main_loop_run(loop);

  stop_watch_and_wait(app.watch_state());
  app.shut_down();
  server.reset();
  g_main_loop_unref(loop);
  return 0;
}
