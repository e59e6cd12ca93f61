#pragma once

// What a second launch sends to the running instance: its working directory and its whole
// argument list (program path first). On the socket: a 4-byte little-endian length, then
// the body: each text as a 4-byte little-endian length and its bytes, the working directory
// first, then the number of arguments and the arguments.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvane {

inline constexpr std::size_t kLaunchMessageLimit = 8u << 20;  // 8 MiB
// The one byte the running instance answers once it has the message.
inline constexpr std::uint8_t kLaunchAck = 0x06;

struct LaunchMessage {
  std::string working_directory;  // "" when unknown
  std::vector<std::string> arguments;

  bool operator==(const LaunchMessage&) const = default;
};

// The body with its length in front.
std::string encode_launch_message(const LaunchMessage& message);

// Reads a body (without the length in front); none when it is malformed: a length past the
// end, bytes left over, or more arguments than the body can hold.
std::optional<LaunchMessage> decode_launch_message(std::string_view body);

}  // namespace korvane
