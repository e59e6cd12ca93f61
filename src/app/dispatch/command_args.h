#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "json/read.h"
#include "json/value.h"
#include "platform/command_reply.h"

namespace korvane {

// The reason given for a required argument the call does not hold.
std::string missing_key_text(std::string_view key, std::string_view command);

// An argument read from a call, or the reply that refuses the call when it is missing or
// malformed: "invalid args `{key}` for command `{command}`: {reason}", the reason being the
// JSON reader's message, or "command {command} missing required key {key}" for a key the
// call does not hold.
template <class T>
class ArgResult {
 public:
  ArgResult(T value) : state_(std::in_place_index<0>, std::move(value)) {}  // NOLINT: implicit by design
  ArgResult(CommandReply refusal) : state_(std::in_place_index<1>, std::move(refusal)) {}  // NOLINT

  bool ok() const { return state_.index() == 0; }
  T& value() { return std::get<0>(state_); }
  CommandReply& refusal() { return std::get<1>(state_); }

 private:
  std::variant<T, CommandReply> state_;
};

// The arguments object of one call, read key by key with the types' JSON readers (the same
// readers, and so the same messages, as the records' own). Arguments that are not an
// object count as having no keys.
class CommandArgs {
 public:
  CommandArgs(std::string_view command, const json::Value& args) : command_(command), args_(args) {}

  std::string_view command() const { return command_; }
  // The arguments as they came, for keys read in a way of their own.
  const json::Value& raw() const { return args_; }

  // A key the call must hold.
  template <class T>
  ArgResult<T> required(std::string_view key) const {
    const json::Value* value = args_.find(key);
    if (value == nullptr) return refuse(key, missing_key_text(key, command_));
    json::ReadResult<T> read = json::from_value<T>(*value);
    if (!read.ok()) return refuse(key, read.error().message);
    return std::move(read).value();
  }

  // A key the call may leave out; null counts as left out.
  template <class T>
  ArgResult<std::optional<T>> optional(std::string_view key) const {
    const json::Value* value = args_.find(key);
    if (value == nullptr || value->is_null()) return std::optional<T>();
    json::ReadResult<T> read = json::from_value<T>(*value);
    if (!read.ok()) return refuse(key, read.error().message);
    return std::optional<T>(std::move(read).value());
  }

  // The refusal of a call whose argument `key` was not usable.
  CommandReply refuse(std::string_view key, std::string_view reason) const;

 private:
  std::string_view command_;
  const json::Value& args_;
};

// The framework's text for an argument that is missing or malformed.
std::string invalid_args_text(std::string_view key, std::string_view command, std::string_view reason);


}  // namespace korvane

// Declares `var` from a command argument, or returns the refusal from the enclosing handler:
//   KV_ARG(enabled, args.required<bool>("enabled"));
#define KV_ARG(var, expr)                                        \
  auto var##_arg_ = (expr);                                      \
  if (!var##_arg_.ok()) return std::move(var##_arg_.refusal());  \
  auto var = std::move(var##_arg_.value())
