#include "scripted_host.h"

#include <utility>

#include "context/capability.h"
#include "json/writer.h"
#include "version.h"

namespace korvane::devhost {
namespace {

std::string size_json(int width, int height) {
  return "{\"width\":" + std::to_string(width) + ",\"height\":" + std::to_string(height) + "}";
}

int positive_int(const json::Value* value, int fallback) {
  if (value == nullptr || !value->is_number()) return fallback;
  using Kind = json::Value::Kind;
  const double n = value->kind() == Kind::F64   ? value->as_f64()
                   : value->kind() == Kind::I64 ? static_cast<double>(value->as_i64())
                                                : static_cast<double>(value->as_u64());
  return n >= 1 && n <= 100000 ? static_cast<int>(n) : fallback;
}

}  // namespace

ScriptedHost::ScriptedHost() : start_(std::chrono::steady_clock::now()) {}

double ScriptedHost::now() const {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start_).count();
}

void ScriptedHost::queue_dialog_answers(std::vector<json::Value> answers) {
  std::lock_guard lock(mutex_);
  for (json::Value& answer : answers) dialog_answers_.push_back(std::move(answer));
}

void ScriptedHost::set_notification_permission(bool granted) {
  std::lock_guard lock(mutex_);
  notifications_granted_ = granted;
}

std::size_t ScriptedHost::command_started(std::string_view name, const json::Value& args) {
  std::lock_guard lock(mutex_);
  log_.push_back(Entry{"command", std::string(name), args, now()});
  return log_.size() - 1;
}

void ScriptedHost::command_ended(std::size_t entry, bool ok) {
  std::lock_guard lock(mutex_);
  if (entry >= log_.size()) return;
  log_[entry].ended = now();
  log_[entry].ok = ok;
}

CommandReply ScriptedHost::run(std::string_view command, const json::Value& args) {
  const std::optional<HostOperation> operation = parse_host_command(command);
  if (!operation) return CommandReply::error("Command " + std::string(command) + " not found");
  if (!capability_allows(main_window_capability(), "main", *operation)) {
    return CommandReply::error(host_operation_refusal(*operation));
  }
  std::lock_guard lock(mutex_);
  const double started = now();
  CommandReply reply = answer(operation->plugin, operation->operation, args);
  log_.push_back(Entry{"host", std::string(operation->plugin) + "|" + std::string(operation->operation), args, started,
                       now(), reply.ok()});
  return reply;
}

// Called with the lock held.
CommandReply ScriptedHost::answer(std::string_view plugin, std::string_view operation, const json::Value& args) {
  if (plugin == "dialog") {
    if (dialog_answers_.empty()) return CommandReply::null();
    json::Value next = std::move(dialog_answers_.front());
    dialog_answers_.pop_front();
    return CommandReply::value(json::write_value(next));
  }
  if (plugin == "notification") {
    if (operation == "notify") return CommandReply::null();
    return CommandReply::value(notifications_granted_ ? "true" : "false");
  }
  if (plugin == "shell") return CommandReply::null();
  if (plugin == "app") {
    if (operation == "version") return CommandReply::value(std::string("\"") + kVersion + "\"");
    if (operation == "name") return CommandReply::value("\"Korvane\"");
    if (operation == "identifier") return CommandReply::value("\"com.ravelostudio.korvane\"");
    return CommandReply::null();
  }
  if (plugin == "window") {
    if (operation == "is_maximized") return CommandReply::value(maximized_ ? "true" : "false");
    if (operation == "maximize") maximized_ = true;
    if (operation == "unmaximize") maximized_ = false;
    if (operation == "set_size") {
      width_ = positive_int(args.find("width"), width_);
      height_ = positive_int(args.find("height"), height_);
    }
    if (operation == "inner_size" || operation == "outer_size") return CommandReply::value(size_json(width_, height_));
    if (operation == "scale_factor") return CommandReply::value("1");
    return CommandReply::null();
  }
  if (plugin == "fs") return CommandReply::error("Listing folders is not available in the development host");
  return CommandReply::null();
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
    out += ",\"ended\":" + (e.ended < 0 ? std::string("null") : std::to_string(e.ended));
    out += e.ok ? ",\"ok\":true}" : ",\"ok\":false}";
  }
  return out + "]";
}

}  // namespace korvane::devhost
