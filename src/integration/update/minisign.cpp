/*
 * Reads a minisign public key and checks update bytes against a signature file with libsodium.
 * Both kinds of file are split into lines, their Base64 lines decoded and the decoded lengths
 * checked before fixed offsets are read. verify_minisign takes the key that
 * parse_minisign_key_setting fills. Both return an empty text for success, so a caller must treat
 * a non-empty result as failure.
 */
#include "integration/update/minisign.h"

#include <sodium.h>

#include <cstring>
#include <mutex>
#include <vector>

namespace korvane {
namespace {

// Two bytes of algorithm and eight of key id come before the payload, giving 74 bytes for a
// signature and 42 for a key; the payload thus starts at offset 10.
constexpr std::size_t kSignatureLength = 2 + 8 + crypto_sign_BYTES;
constexpr std::size_t kKeyLength = 2 + 8 + crypto_sign_PUBLICKEYBYTES;
constexpr std::string_view kTrustedPrefix = "trusted comment: ";
constexpr std::string_view kUntrustedPrefix = "untrusted comment: ";

bool sodium_ready() {
  // sodium_init returns 1 when the library was already started, so only a negative result is a
  // failure.
  static const bool ready = sodium_init() >= 0;
  return ready;
}

// The lines of a text, "\r\n" or "\n" ending each.
std::vector<std::string_view> lines_of(std::string_view text) {
  // The views point into the text, which must outlive them. A final line end adds no empty line:
  // "a\r\nb\n" gives "a" and "b".
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

}  // namespace

std::optional<std::string> decode_base64(std::string_view text) {
  if (!sodium_ready()) return std::nullopt;
  std::string out(text.size() / 4 * 3 + 3, '\0');
  std::size_t length = 0;
  const char* end = nullptr;
  // Given an end pointer, the decoder stops at the first foreign character and can still succeed,
  // so the end has to be compared with the text's.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), nullptr,
                        &length, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return std::nullopt;
  }
  out.resize(length);
  return out;
}

std::string parse_minisign_key_setting(std::string_view setting, MinisignKey& key) {
  // The setting is encoded twice: the decoded file holds a key line that is Base64 itself.
  const std::optional<std::string> file = decode_base64(setting);
  if (!file) return "the public key is not Base64 text";
  const std::vector<std::string_view> lines = lines_of(*file);
  if (lines.size() != 2 || !lines[0].starts_with(kUntrustedPrefix)) return "the public key is not a minisign public key";
  const std::optional<std::string> bytes = decode_base64(lines[1]);
  if (!bytes || bytes->size() != kKeyLength || bytes->compare(0, 2, "Ed") != 0) {
    return "the public key is not a minisign Ed25519 public key";
  }
  // The key is written only after the checks have passed, so a refused setting leaves it as it
  // was.
  std::memcpy(key.id.data(), bytes->data() + 2, key.id.size());
  std::memcpy(key.key.data(), bytes->data() + 10, key.key.size());
  return {};
}

std::string verify_minisign(std::string_view bytes, std::string_view signature_file, const MinisignKey& key) {
  // Asked first because decode_base64 would give none here and the signature would be called
  // malformed.
  if (!sodium_ready()) return "the signature library could not be started";
  const std::vector<std::string_view> lines = lines_of(signature_file);
  if (lines.size() != 4 || !lines[0].starts_with(kUntrustedPrefix) || !lines[2].starts_with(kTrustedPrefix)) {
    return "the signature is not a minisign signature";
  }
  const std::optional<std::string> signature = decode_base64(lines[1]);
  const std::optional<std::string> global = decode_base64(lines[3]);
  if (!signature || signature->size() != kSignatureLength || !global || global->size() != crypto_sign_BYTES) {
    return "the signature is not a minisign signature";
  }
  const std::string_view algorithm = std::string_view(*signature).substr(0, 2);
  const bool hashed = algorithm == "ED";
  if (!hashed && algorithm != "Ed") return "the signature uses an unknown algorithm";
  if (std::memcmp(signature->data() + 2, key.id.data(), key.id.size()) != 0) {
    return "the update was signed with another key";
  }
  const auto* sig = reinterpret_cast<const unsigned char*>(signature->data() + 10);
  int verified = -1;
  if (hashed) {
    unsigned char digest[crypto_generichash_BYTES_MAX];
    crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                       nullptr, 0);
    verified = crypto_sign_verify_detached(sig, digest, sizeof digest, key.key.data());
  } else {
    verified = crypto_sign_verify_detached(sig, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                                           key.key.data());
  }
  if (verified != 0) return "the signature does not match the update";
  const std::string_view trusted = lines[2].substr(kTrustedPrefix.size());
  // The global signature covers the 64 signature bytes and then the comment without its prefix, in
  // that order.
  std::string signed_comment(signature->data() + 10, crypto_sign_BYTES);
  signed_comment += trusted;
  if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(global->data()),
                                  reinterpret_cast<const unsigned char*>(signed_comment.data()), signed_comment.size(),
                                  key.key.data()) != 0) {
    return "the signature's trusted comment was changed";
  }
  return {};
}

}  // namespace korvane
