#pragma once

#include <libsoup/soup.h>

#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "app/dispatch/command_table.h"
#include "devhost_app.h"
#include "page_source.h"
#include "scripted_host.h"

namespace korvane::devhost {

// The loopback server: the page and its pictures over HTTP, the page's commands and events
// over one WebSocket (/ipc), and the /devhost/ endpoints the tests script the window-only
// services with. Every request needs the token cookie (set by the first load with ?k=TOKEN),
// the right Host and, when the browser sends one, the right Origin; else 403.
class DevhostServer {
 public:
  struct Parts {
    DevhostApp* app = nullptr;
    ScriptedHost* host = nullptr;
    const CommandTable* commands = nullptr;
    PageSource page;
    std::string token;
  };

  explicit DevhostServer(Parts parts);
  ~DevhostServer();
  DevhostServer(const DevhostServer&) = delete;
  DevhostServer& operator=(const DevhostServer&) = delete;

  // Listens on 127.0.0.1 (port 0: a free one) and answers the page's address with the
  // token, or an empty text with the reason in `error`.
  std::string listen(unsigned port, std::string& error);

  // Sends an event to every page connected (main thread).
  void broadcast(std::string_view event, std::string_view json);

 private:
  static void on_early(SoupServer*, SoupServerMessage* msg, const char* path, GHashTable*, gpointer self);
  static void on_request(SoupServer*, SoupServerMessage* msg, const char* path, GHashTable* query, gpointer self);
  static void on_socket(SoupServer*, SoupServerMessage*, const char*, SoupWebsocketConnection* connection, gpointer self);

  bool allowed(SoupServerMessage* msg, const char* path) const;
  bool token_in_query(GHashTable* query) const;
  void serve_asset(SoupServerMessage* msg, std::string_view encoded);
  void serve_devhost(SoupServerMessage* msg, std::string_view name);
  void on_message(SoupWebsocketConnection* connection, std::string_view text);

  Parts parts_;
  SoupServer* server_ = nullptr;
  std::string host_header_;
  std::string origin_;
  std::set<SoupWebsocketConnection*> sockets_;
};

}  // namespace korvane::devhost
