/*
 * Serves the page, its assets and a control interface for tests over HTTP, and carries commands
 * and events over a WebSocket. Requests first meet an early handler that checks their headers and
 * a token; the page's first load brings the token in its address and receives a cookie for later
 * requests. A socket message is parsed, then run by the scripted host or the page dispatcher, and
 * its reply returns with the same id. Replies may come from any thread, but sockets are written to
 * on the main thread, which also owns the set of open connections.
 */
#include "http_server.h"

#include <unistd.h>

#include <cstring>
#include <utility>

#include "app/dispatch/invoke_handler.h"
#include "context/asset_scope.h"
#include "context/capability.h"
#include "integration/open_files/preview_access.h"
#include "json/parse.h"
#include "json/writer.h"

namespace korvane::devhost {
namespace {

constexpr std::string_view kCookie = "korvane_devhost";
// 512 MiB; serve_asset holds the whole file in memory while answering.
constexpr std::uint64_t kMaxAsset = 512ull << 20;
constexpr gsize kMaxBody = 1u << 20;
constexpr gint64 kMaxSocketMessage = 64 << 20;

// Goes through all bytes instead of stopping at the first difference, so the time taken does not
// show how much of a guess was right. A difference in length is answered at once.
bool same_secret(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

// A missing header gives an empty view. The view points into the message's own headers, so it must
// not be kept beyond them.
std::string_view header(SoupServerMessage* msg, const char* name) {
  const char* value = soup_message_headers_get_one(soup_server_message_get_request_headers(msg), name);
  return value != nullptr ? std::string_view(value) : std::string_view();
}

// Tells a missing header from an empty one, which header() cannot. allowed() applies some of its
// checks only to headers that are present.
bool has_header(SoupServerMessage* msg, const char* name) {
  return soup_message_headers_get_one(soup_server_message_get_request_headers(msg), name) != nullptr;
}

// Finds one cookie in a Cookie header: "a=1; b=2" asked for "b" drops the space after the
// semicolon and gives "2". The first match wins, a value may itself contain '=', and a name that
// is not found gives an empty string.
std::string cookie_value(std::string_view cookies, std::string_view name) {
  while (!cookies.empty()) {
    const std::size_t end = cookies.find(';');
    std::string_view pair = cookies.substr(0, end);
    // Without a further semicolon the rest becomes empty, which ends the loop after this pair.
    cookies = end == std::string_view::npos ? std::string_view() : cookies.substr(end + 1);
    while (!pair.empty() && pair.front() == ' ') pair.remove_prefix(1);
    const std::size_t eq = pair.find('=');
    if (eq != std::string_view::npos && pair.substr(0, eq) == name) return std::string(pair.substr(eq + 1));
  }
  return {};
}

// The body is copied into the message, so callers may pass text that dies with their own scope.
// no-store makes the browser ask again each time instead of reusing an earlier answer.
void respond(SoupServerMessage* msg, int status, std::string_view type, std::string_view body) {
  soup_server_message_set_status(msg, static_cast<guint>(status), nullptr);
  soup_server_message_set_response(msg, std::string(type).c_str(), SOUP_MEMORY_COPY, body.data(), body.size());
  soup_message_headers_replace(soup_server_message_get_response_headers(msg), "Cache-Control", "no-store");
}

void forbid(SoupServerMessage* msg) { respond(msg, 403, "text/plain; charset=utf-8", "Forbidden"); }

// The id is inserted as it stands and must already be JSON, such as 7 or null. A successful reply
// is JSON too, with an empty one written as null: {"id":7,"ok":null}. An error is plain text and
// is quoted here.
std::string reply_json(const std::string& id, const CommandReply& reply) {
  std::string out = "{\"id\":" + id;
  if (reply.ok()) {
    out += ",\"ok\":";
    out += reply.text().empty() ? std::string("null") : reply.text();
  } else {
    out += ",\"err\":";
    json::append_quoted(out, reply.text());
  }
  return out + "}";
}

// A reply can arrive after the page has closed its socket; it is then dropped.
void send_text(SoupWebsocketConnection* connection, const std::string& text) {
  if (soup_websocket_connection_get_state(connection) == SOUP_WEBSOCKET_STATE_OPEN) {
    soup_websocket_connection_send_text(connection, text.c_str());
  }
}

bool is_page_path(std::string_view path) { return path == "/" || path == "/index.html"; }

// Events the tests may send in place of the window and the system.
bool scripted_event(std::string_view event) {
  return event == "drag-enter" || event == "drag-leave" || event == "drag-drop" || event == "open-files";
}

}  // namespace

DevhostServer::DevhostServer(Parts parts) : parts_(std::move(parts)) {}

// Gives back the reference that on_socket took for each connection still open. server_ is null
// when listen was not called.
DevhostServer::~DevhostServer() {
  for (SoupWebsocketConnection* connection : sockets_) g_object_unref(connection);
  if (server_ != nullptr) {
    soup_server_disconnect(server_);
    g_object_unref(server_);
  }
}

// Binds the port and installs the handlers. Returns the address to open, token included, or an
// empty string with the reason in error.
std::string DevhostServer::listen(unsigned port, std::string& error) {
  server_ = soup_server_new("server-header", "korvane-devhost", nullptr);
  GError* failure = nullptr;
  // Bound to the IPv4 loopback address, so other machines cannot connect.
  GInetAddress* loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
  GSocketAddress* address = g_inet_socket_address_new(loopback, static_cast<guint16>(port));
  g_object_unref(loopback);
  const gboolean ok = soup_server_listen(server_, address, static_cast<SoupServerListenOptions>(0), &failure);
  g_object_unref(address);
  if (!ok) {
    error = failure != nullptr ? failure->message : "cannot listen";
    if (failure != nullptr) g_error_free(failure);
    return {};
  }
  // The server is asked for its port because a request for port 0 lets the system choose one.
  GSList* uris = soup_server_get_uris(server_);
  const int bound = uris != nullptr ? g_uri_get_port(static_cast<GUri*>(uris->data)) : -1;
  g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
  if (bound <= 0) {
    error = "no port was bound";
    return {};
  }
  // Requests are compared with these exact strings, so a page opened through "localhost" is
  // refused although it reaches the same port.
  host_header_ = "127.0.0.1:" + std::to_string(bound);
  origin_ = "http://" + host_header_;

  // Installed after origin_ is known, since the WebSocket handler takes it as the one origin it
  // accepts. The early handler runs once the headers are in, and a status set there keeps the
  // request from the normal handlers.
  soup_server_add_early_handler(server_, nullptr, &DevhostServer::on_early, this, nullptr);
  soup_server_add_handler(server_, nullptr, &DevhostServer::on_request, this, nullptr);
  soup_server_add_websocket_handler(server_, "/ipc", origin_.c_str(), nullptr, &DevhostServer::on_socket, this, nullptr);
  return origin_ + "/?k=" + parts_.token;
}

bool DevhostServer::token_in_query(GHashTable* query) const {
  if (query == nullptr) return false;
  const auto* k = static_cast<const char*>(g_hash_table_lookup(query, "k"));
  return k != nullptr && same_secret(k, parts_.token);
}

// Decides from the headers alone whether a request goes on. Host, and then origin, must fit this
// server before the token is looked at, and the token may come from the cookie or, for the page
// itself, from the address.
bool DevhostServer::allowed(SoupServerMessage* msg, const char* path) const {
  // A foreign host name that has been made to resolve to the loopback address still shows in this
  // header, so such a page is refused here.
  if (header(msg, "Host") != host_header_) return false;
  if (has_header(msg, "Origin")) {
    // Origin decides when it is present, and Sec-Fetch-Site is read only without it. "none" marks
    // a load the user started, such as a typed address. A request with neither header still has to
    // show the token.
    if (header(msg, "Origin") != origin_) return false;
  } else if (has_header(msg, "Sec-Fetch-Site")) {
    const std::string_view site = header(msg, "Sec-Fetch-Site");
    if (site != "same-origin" && site != "none") return false;
  }
  if (same_secret(cookie_value(header(msg, "Cookie"), kCookie), parts_.token)) return true;
  // Only the first load of the page carries the token in its address.
  if (!is_page_path(path)) return false;
  GUri* uri = soup_server_message_get_uri(msg);
  const char* query_text = uri != nullptr ? g_uri_get_query(uri) : nullptr;
  if (query_text == nullptr) return false;
  // Gives null for a query that cannot be parsed, which token_in_query answers with false.
  GHashTable* query = g_uri_parse_params(query_text, -1, "&", G_URI_PARAMS_NONE, nullptr);
  const bool ok = token_in_query(query);
  if (query != nullptr) g_hash_table_unref(query);
  return ok;
}

void DevhostServer::on_early(SoupServer*, SoupServerMessage* msg, const char* path, GHashTable*, gpointer self) {
  if (!static_cast<DevhostServer*>(self)->allowed(msg, path)) forbid(msg);
}

void DevhostServer::on_request(SoupServer*, SoupServerMessage* msg, const char* path, GHashTable* query, gpointer data) {
  auto* self = static_cast<DevhostServer*>(data);
  const std::string_view p(path);
  if (p == "/ipc") return;  // the WebSocket handler answers
  const std::string_view method = soup_server_message_get_method(msg);
  // Handled before the method test below, because these paths take POST.
  if (p.substr(0, 9) == "/devhost/") {
    self->serve_devhost(msg, p.substr(9));
    return;
  }
  if (method != "GET" && method != "HEAD") {
    respond(msg, 405, "text/plain; charset=utf-8", "Method not allowed");
    return;
  }
  if (p.substr(0, 7) == "/asset/") {
    // The raw, still percent-encoded path, as the window's asset scheme gets it.
    GUri* uri = soup_server_message_get_uri(msg);
    const char* raw = uri != nullptr ? g_uri_get_path(uri) : nullptr;
    self->serve_asset(msg, raw != nullptr ? std::string_view(raw).substr(7) : std::string_view());
    return;
  }
  PageResponse page = self->parts_.page.serve(p);
  respond(msg, page.status, page.content_type, page.body);
  SoupMessageHeaders* headers = soup_server_message_get_response_headers(msg);
  if (!page.content_policy.empty()) soup_message_headers_replace(headers, "Content-Security-Policy", page.content_policy.c_str());
  // The cookie is set only when the address carried the right token, and the page's further
  // requests then pass allowed() by it. HttpOnly hides it from scripts, and SameSite=Strict keeps
  // it off requests that other sites start.
  if (is_page_path(p) && self->token_in_query(query)) {
    const std::string cookie = std::string(kCookie) + "=" + self->parts_.token + "; Path=/; HttpOnly; SameSite=Strict";
    soup_message_headers_append(headers, "Set-Cookie", cookie.c_str());
  }
}

void DevhostServer::serve_asset(SoupServerMessage* msg, std::string_view encoded) {
  std::optional<OpenedAsset> opened = open_asset_file(parts_.app->asset_scope(), encoded);
  // A file that open_asset_file does not give and one above the limit get the same answer, so the
  // page cannot tell them apart.
  if (!opened || opened->size > kMaxAsset) {
    forbid(msg);
    return;
  }
  std::string bytes(static_cast<std::size_t>(opened->size), '\0');
  std::size_t done = 0;
  // One read may return less than was asked for, so the loop goes on until the buffer is full or
  // read gives nothing more.
  while (done < bytes.size()) {
    const ssize_t n = ::read(opened->fd.get(), bytes.data() + done, bytes.size() - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  // Cuts off what was not filled. If a file of 1000 bytes shrank to 600 after it was opened, 600
  // bytes are sent, with no zeros behind them.
  bytes.resize(done);
  respond(msg, 200, opened->content_type, bytes);
}

void DevhostServer::serve_devhost(SoupServerMessage* msg, std::string_view name) {
  const std::string_view method = soup_server_message_get_method(msg);
  // The only path here answered to GET; the others need a POST with a JSON body.
  if (name == "log" && method == "GET") {
    respond(msg, 200, "application/json", parts_.host->log_json());
    return;
  }
  if (method != "POST") {
    respond(msg, 404, "text/plain; charset=utf-8", "Not found");
    return;
  }
  SoupMessageBody* body = soup_server_message_get_request_body(msg);
  GBytes* flat = soup_message_body_flatten(body);
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(flat, &size));
  // An oversized body is replaced by "!", which is not JSON, so it takes the same 400 path as a
  // malformed one. 1,048,576 bytes are still accepted.
  auto parsed = size <= kMaxBody ? json::parse(std::string_view(data != nullptr ? data : "", size))
                                 : json::parse(std::string_view("!"));
  g_bytes_unref(flat);
  // Returns nothing, which lets the branches below answer and leave in one statement.
  const auto bad = [msg](std::string_view why) { respond(msg, 400, "text/plain; charset=utf-8", why); };
  if (!parsed.ok()) return bad("The body is not JSON");
  if (name == "dialog") {
    if (!parsed->is_array()) return bad("Expected a list of dialog answers");
    parts_.host->queue_dialog_answers(std::vector<json::Value>(parsed->as_array().begin(), parsed->as_array().end()));
  } else if (name == "permission") {
    const json::Value* granted = parsed->find("granted");
    if (granted == nullptr || !granted->is_bool()) return bad("Expected {granted: true or false}");
    parts_.host->set_notification_permission(granted->as_bool());
  } else if (name == "emit") {
    const json::Value* event = parsed->find("event");
    const json::Value* payload = parsed->find("payload");
    if (event == nullptr || !event->is_string() || !scripted_event(event->as_string())) {
      return bad("Only drag-enter, drag-leave, drag-drop and open-files can be sent");
    }
    const json::Value value = payload != nullptr ? *payload : json::Value();
    // Files handed over by the system may be shown, as the real hand-over allows them.
    if (event->as_string() == "open-files" && value.is_array()) {
      // Done before the event is sent, so the page can load the files as soon as it hears of them.
      // Entries that are not absolute paths get no access but stay in the payload.
      for (const json::Value& path : value.as_array()) {
        if (path.is_string() && !path.as_string().empty() && path.as_string().front() == '/') {
          allow_file_preview(*parts_.app, path.as_string());
        }
      }
    }
    platform::Outcome sent = parts_.app->emit(event->as_string(), json::write_value(value));
    if (!sent.ok()) return bad(sent.error());
  } else {
    respond(msg, 404, "text/plain; charset=utf-8", "Not found");
    return;
  }
  respond(msg, 200, "application/json", "null");
}

void DevhostServer::on_socket(SoupServer*, SoupServerMessage*, const char*, SoupWebsocketConnection* connection,
                              gpointer data) {
  auto* self = static_cast<DevhostServer*>(data);
  soup_websocket_connection_set_max_incoming_payload_size(connection, kMaxSocketMessage);
  // This reference keeps the connection alive after the callback returns. It belongs to sockets_
  // and is given back in the "closed" handler or in the destructor.
  g_object_ref(connection);
  self->sockets_.insert(connection);
  g_signal_connect(connection, "message",
                   G_CALLBACK(+[](SoupWebsocketConnection* c, gint type, GBytes* message, gpointer d) {
                     gsize size = 0;
                     const auto* text = static_cast<const char*>(g_bytes_get_data(message, &size));
                     if (type != SOUP_WEBSOCKET_DATA_TEXT) {
                       // Binary data is not parsed, so there is no id to answer with and null
                       // stands in its place.
                       send_text(c, reply_json("null", CommandReply::error("Malformed message: expected JSON text")));
                       return;
                     }
                     static_cast<DevhostServer*>(d)->on_message(c, std::string_view(text != nullptr ? text : "", size));
                   }),
                   self);
  g_signal_connect(connection, "closed", G_CALLBACK(+[](SoupWebsocketConnection* c, gpointer d) {
                     auto* server = static_cast<DevhostServer*>(d);
                     // The reference is released only if the connection was still in the set, so
                     // it cannot be given back twice.
                     if (server->sockets_.erase(c) > 0) g_object_unref(c);
                   }),
                   self);
}

// Answers a malformed message at once and passes a well-formed one on with a responder that can
// outlive this call.
void DevhostServer::on_message(SoupWebsocketConnection* connection, std::string_view text) {
  auto parsed = json::parse(text);
  std::string id = "null";
  if (parsed.ok()) {
    const json::Value* found = parsed->find("id");
    // Written back to JSON text because reply_json inserts it unquoted. An id that is not a number
    // is answered as null.
    if (found != nullptr && found->is_number()) id = json::write_value(*found);
  }
  const json::Value* cmd = parsed.ok() ? parsed->find("cmd") : nullptr;
  if (cmd == nullptr || !cmd->is_string()) {
    send_text(connection, reply_json(id, CommandReply::error("Malformed message: expected {id, cmd, args}")));
    return;
  }
  const json::Value* found_args = parsed->find("args");
  json::Value args = found_args != nullptr ? *found_args : json::Value();
  const std::string command = cmd->as_string();

  // The reply may come on any thread, after the page went away: the connection is held
  // until then and written to only on the main thread.
  std::shared_ptr<SoupWebsocketConnection> held(SOUP_WEBSOCKET_CONNECTION(g_object_ref(connection)), [](auto* c) {
    // The last holder may let go on a worker thread, so the release itself is passed to the main
    // context. G_SOURCE_REMOVE makes it run once.
    g_main_context_invoke(nullptr, [](gpointer p) { g_object_unref(p); return G_SOURCE_REMOVE; }, c);
  });
  DevhostApp* app = parts_.app;
  ScriptedHost* host = parts_.host;
  // Commands that the scripted host answers itself go straight to it, without the log entry made
  // below.
  if (parse_host_command(command)) {
    host->run(*app, command, std::move(args), Responder([app, held, id](CommandReply reply) {
                app->run_on_main_thread([held, text = reply_json(id, reply)] { send_text(held.get(), text); });
              }));
    return;
  }
  // Recorded before args is moved into the invocation. The returned entry lets the responder mark
  // this same call as ended, even when several are running.
  const std::size_t entry = host->command_started(command, args);
  Invocation invocation{command, std::move(args), Responder([app, host, held, id, entry](CommandReply reply) {
                          // Runs on whichever thread replies; only the sending is handed to the
                          // main thread.
                          host->command_ended(entry, reply.ok());
                          app->run_on_main_thread([held, text = reply_json(id, reply)] { send_text(held.get(), text); });
                        })};
  dispatch_page_call(*app, *parts_.commands, std::move(invocation));
}

// The payload is inserted as it stands and must be JSON, while the event name is quoted:
// {"event":"open-files","payload":["/a.png"]}. sockets_ has no lock, so this must be called on the
// main thread, where connections are added and removed.
void DevhostServer::broadcast(std::string_view event, std::string_view json) {
  std::string text = "{\"event\":";
  json::append_quoted(text, event);
  text += ",\"payload\":";
  text += json;
  text += '}';
  for (SoupWebsocketConnection* connection : sockets_) send_text(connection, text);
}

}  // namespace korvane::devhost
