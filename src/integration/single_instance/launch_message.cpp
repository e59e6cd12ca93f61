/*
 * Turns a launch message into length-prefixed bytes and back. The encoder also writes the outer
 * length, while the decoder takes the body only, consuming its view from the front and giving up
 * at the first piece that does not fit.
 */
#include "integration/single_instance/launch_message.h"

namespace korvane {
namespace {

void put_u32(std::string& out, std::uint32_t n) {
  // Lowest byte first: 258 becomes 02 01 00 00.
  for (int i = 0; i < 4; ++i) out += static_cast<char>((n >> (8 * i)) & 0xFF);
}

bool take_u32(std::string_view& in, std::uint32_t& n) {
  if (in.size() < 4) return false;
  n = 0;
  // The cast keeps bytes from 0x80 up from being sign-extended into the higher bits where char is
  // signed.
  for (int i = 0; i < 4; ++i) n |= std::uint32_t{static_cast<std::uint8_t>(in[i])} << (8 * i);
  in.remove_prefix(4);
  return true;
}

bool take_text(std::string_view& in, std::string& text) {
  std::uint32_t length = 0;
  if (!take_u32(in, length) || length > in.size()) return false;
  text.assign(in.substr(0, length));
  in.remove_prefix(length);
  return true;
}

}  // namespace

std::string encode_launch_message(const LaunchMessage& message) {
  std::string body;
  put_u32(body, static_cast<std::uint32_t>(message.working_directory.size()));
  body += message.working_directory;
  put_u32(body, static_cast<std::uint32_t>(message.arguments.size()));
  for (const std::string& argument : message.arguments) {
    put_u32(body, static_cast<std::uint32_t>(argument.size()));
    body += argument;
  }
  std::string out;
  put_u32(out, static_cast<std::uint32_t>(body.size()));
  return out + body;
}

std::optional<LaunchMessage> decode_launch_message(std::string_view body) {
  LaunchMessage message;
  std::uint32_t count = 0;
  if (!take_text(body, message.working_directory) || !take_u32(body, count)) return std::nullopt;
  // Each argument needs at least its 4-byte length.
  if (count > body.size() / 4) return std::nullopt;
  // With the count bounded above, the allocation stays in proportion to the body: 40 bytes left
  // allow at most 10 arguments.
  message.arguments.resize(count);
  for (std::string& argument : message.arguments) {
    if (!take_text(body, argument)) return std::nullopt;
  }
  if (!body.empty()) return std::nullopt;
  return message;
}

}  // namespace korvane
