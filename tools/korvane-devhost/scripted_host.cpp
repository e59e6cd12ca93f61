/*
 * Runs host commands against scripted services and keeps a timed log of them and of page commands.
 * Starting a call appends an entry and hands back its index; ending it fills in the time and
 * result through that index. mutex_ guards the log alone and is not held while a command runs, so
 * a reply given at once can close its own entry.
 */
#include "scripted_host.h"

#include <optional>
#include <utility>

#include "app/host/host_commands.h"
#include "context/app_identity.h"
#include "context/capability.h"
#include "json/writer.h"

namespace korvane::devhost {
namespace {

AppContext identity_context() {
  AppContext context;
  context.product_name = kProductName;
  context.version = kProductVersion;
  context.identifier = kProductIdentifier;
  context.description = kProductDescription;
  context.capability = &main_window_capability();
  return context;
}

// A dialog answer as the tests give it: a path, a list of paths, or anything else for none.
std::optional<std::vector<std::string>> dialog_answer(const json::Value& answer) {
  if (answer.is_string()) return std::vector<std::string>{answer.as_string()};
  // An array keeps its strings and drops the rest: ["/a", 3] gives one path. An empty array gives
  // an empty list, which is not the same as no answer.
  if (!answer.is_array()) return std::nullopt;
  std::vector<std::string> paths;
  for (const json::Value& path : answer.as_array()) {
    if (path.is_string()) paths.push_back(path.as_string());
  }
  return paths;
}

}  // namespace

ScriptedHost::ScriptedHost() : start_(std::chrono::steady_clock::now()), context_(identity_context()) {}

double ScriptedHost::now() const {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start_).count();
}

void ScriptedHost::queue_dialog_answers(std::vector<json::Value> answers) {
  for (const json::Value& answer : answers) services_.queue_dialog_answer(dialog_answer(answer));
}

void ScriptedHost::set_notification_permission(bool granted) { services_.set_notification_server(granted); }

std::size_t ScriptedHost::log_started(std::string kind, std::string name, const json::Value& args) {
  std::lock_guard lock(mutex_);
  log_.push_back(Entry{std::move(kind), std::move(name), args, now()});
  // The index is taken under the same lock as the append, so another thread's entry cannot shift
  // it. It stays valid because entries are not removed.
  return log_.size() - 1;
}

std::size_t ScriptedHost::command_started(std::string_view name, const json::Value& args) {
  return log_started("command", std::string(name), args);
}

void ScriptedHost::command_ended(std::size_t entry, bool ok) {
  std::lock_guard lock(mutex_);
  if (entry >= log_.size()) return;
  log_[entry].ended = now();
  log_[entry].ok = ok;
}

void ScriptedHost::run(Application& app, std::string command, json::Value args, Responder responder) {
  // Calls the capability refuses are answered without an entry.
  const std::optional<HostOperation> operation = parse_host_command(command);
  if (operation && capability_allows(main_window_capability(), "main", *operation)) {
    const std::size_t entry =
        log_started("host", std::string(operation->plugin) + "|" + std::string(operation->operation), args);
    // The wrapper closes the entry before passing the reply on, so whoever receives the reply
    // finds the call ended in the log. It reads ok() before the reply is moved, and it holds this,
    // so the host must outlive any pending reply.
    responder = Responder([this, entry, responder](CommandReply reply) {
      command_ended(entry, reply.ok());
      responder.reply(std::move(reply));
    });
  }
  run_host_command(HostEnvironment{app, context_, services_}, Invocation{std::move(command), std::move(args), responder});
}

std::string ScriptedHost::log_json() {
  std::lock_guard lock(mutex_);
  std::string out = "[";
  for (const Entry& e : log_) {
    if (out.size() > 1) out += ',';
    out += "{\"kind\":";
    json::append_quoted(out, e.kind);
    out += ",\"name\":";
    json::append_quoted(out, e.name);
    out += ",\"args\":";
    out += json::write_value(e.args.is_null() ? json::Value(json::Object()) : e.args);
    out += ",\"started\":" + std::to_string(e.started);
    // A call still running has ended at -1 and is written as null; its ok is still the initial
    // true, so it means something only once ended is a number.
    out += ",\"ended\":" + (e.ended < 0 ? std::string("null") : std::to_string(e.ended));
    out += e.ok ? ",\"ok\":true}" : ",\"ok\":false}";
  }
  return out + "]";
}

}  // namespace korvane::devhost
