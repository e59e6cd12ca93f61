#pragma once

// minisign signatures checked with libsodium. A public key is "Ed", an 8-byte key id and a
// 32-byte Ed25519 key; a signature file holds an untrusted comment, the signature ("ED":
// over the BLAKE2b-512 hash of the bytes; "Ed", the legacy form: over the bytes), a trusted
// comment, and a global signature over the signature and the trusted comment.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korvane {

struct MinisignKey {
  std::array<std::uint8_t, 8> id{};
  std::array<std::uint8_t, 32> key{};
};

// Standard Base64 with padding; none for anything else.
std::optional<std::string> decode_base64(std::string_view text);

// The key from the build setting: the Base64 text of a whole public-key file (a comment line
// and the key line). An empty text on success, else what is wrong with it.
std::string parse_minisign_key_setting(std::string_view setting, MinisignKey& key);

// Checks a signature file against the bytes and the key: the key ids must match, the
// signature must verify over the bytes (or their hash), and the global signature over the
// signature and the trusted comment. An empty text when everything holds, else why not.
std::string verify_minisign(std::string_view bytes, std::string_view signature_file, const MinisignKey& key);

}  // namespace korvane
