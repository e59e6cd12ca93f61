/*
 * Builds the content-security policy of a served page and the values it refers to. The base policy
 * text is parsed into directives, extended with script hashes and a style nonce, and written back
 * as text. The nonce passed to policy_for_page must be the one apply_style_nonce writes into the
 * same page, or the browser rejects the inline style. Script hashes come from inline_script_texts
 * followed by sha256_source, and must be taken over exactly the text that is served.
 */
#include "context/content_policy.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <random>

#include <glib.h>

namespace korvane {
namespace {

constexpr std::string_view kAssetOrigins = "asset: http://asset.localhost https://asset.localhost";
constexpr std::string_view kIpcOrigins = "ipc: http://ipc.localhost https://ipc.localhost";

// Returns a narrower view of the same characters, so nothing is copied. The casts to unsigned char
// are needed because std::isspace is undefined for negative values.
std::string_view trim(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return text;
}

struct Directive {
  std::string name;
  std::vector<std::string> sources;
};

// Splits at semicolons, then at whitespace: the first word of a part is the directive's name, the
// rest its sources. "img-src 'self' data:; ;" gives one directive with two sources, as blank parts
// are dropped.
std::vector<Directive> parse_policy(std::string_view policy) {
  std::vector<Directive> out;
  while (!policy.empty()) {
    // Without a further semicolon find gives npos, which min turns into the rest of the text; the
    // min below likewise keeps the removal within the view.
    const std::size_t end = std::min(policy.find(';'), policy.size());
    std::string_view part = trim(policy.substr(0, end));
    policy.remove_prefix(std::min(end + 1, policy.size()));
    if (part.empty()) continue;
    Directive directive;
    while (!part.empty()) {
      std::size_t space = 0;
      while (space < part.size() && !std::isspace(static_cast<unsigned char>(part[space]))) ++space;
      std::string word(part.substr(0, space));
      part = trim(part.substr(space));
      if (directive.name.empty()) {
        directive.name = std::move(word);
      } else {
        directive.sources.push_back(std::move(word));
      }
    }
    out.push_back(std::move(directive));
  }
  return out;
}

// Adds to the first directive of that name, or appends a new one at the end. A source already
// present is left where it is, so repeated hashes do not lengthen the policy.
void add_source(std::vector<Directive>& policy, std::string_view name, std::string_view source) {
  auto found = std::find_if(policy.begin(), policy.end(), [&](const Directive& d) { return d.name == name; });
  if (found == policy.end()) {
    policy.push_back(Directive{std::string(name), {}});
    found = policy.end() - 1;
  }
  if (std::find(found->sources.begin(), found->sources.end(), source) == found->sources.end()) {
    found->sources.emplace_back(source);
  }
}

std::string write_policy(const std::vector<Directive>& policy) {
  std::string out;
  for (const Directive& directive : policy) {
    if (!out.empty()) out += "; ";
    out += directive.name;
    for (const std::string& source : directive.sources) {
      out += ' ';
      out += source;
    }
  }
  return out;
}

// Only `text` is lowered, so `prefix` must be given in lower case or it can never match.
bool starts_with_ci(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  }
  return true;
}

// Whether the attributes of an opening script tag hold a src attribute.
bool has_src_attribute(std::string_view attributes) {
  // The name must stand alone: "data-src=" fails because a hyphen precedes it, and "srcset="
  // because an "s" follows. A bare "src" at the end of the tag counts, as does "SRC = x".
  for (std::size_t i = 0; i + 3 <= attributes.size(); ++i) {
    if (!starts_with_ci(attributes.substr(i), "src")) continue;
    const bool word_start = i == 0 || std::isspace(static_cast<unsigned char>(attributes[i - 1]));
    std::size_t after = i + 3;
    while (after < attributes.size() && std::isspace(static_cast<unsigned char>(attributes[after]))) ++after;
    if (word_start && (after == attributes.size() || attributes[after] == '=' || attributes[after] == '>' ||
                       attributes[after] == '/')) {
      return true;
    }
  }
  return false;
}

// Writing the bound as a sum avoids unsigned underflow when the text is shorter than the needle; a
// start beyond the end just finds nothing.
std::size_t find_ci(std::string_view text, std::string_view needle, std::size_t from) {
  for (std::size_t i = from; i + needle.size() <= text.size(); ++i) {
    if (starts_with_ci(text.substr(i), needle)) return i;
  }
  return std::string_view::npos;
}

}  // namespace

std::string base_content_policy() {
  std::string policy = "default-src 'self'; img-src 'self' ";
  policy += kAssetOrigins;
  policy += " data: blob:; style-src 'self' 'unsafe-inline'; font-src 'self' data:; connect-src 'self' ";
  policy += kIpcOrigins;
  return policy;
}

// 16 bytes encode to 24 Base64 characters, two of them padding, so the nonce has 22 characters.
std::string new_style_nonce() {
  std::array<std::uint8_t, 16> bytes{};
  std::random_device device;
  for (auto& byte : bytes) byte = static_cast<std::uint8_t>(device());
  gchar* encoded = g_base64_encode(bytes.data(), bytes.size());
  // The copy is made before g_free, since GLib owns the allocation of the encoded text.
  std::string nonce(encoded);
  g_free(encoded);
  for (char& c : nonce) {
    if (c == '+') c = '-';
    if (c == '/') c = '_';
  }
  while (!nonce.empty() && nonce.back() == '=') nonce.pop_back();
  return nonce;
}

std::string policy_for_page(std::string_view base, std::span<const std::string_view> script_hashes,
                            std::string_view style_nonce) {
  std::vector<Directive> policy = parse_policy(base);
  for (std::string_view hash : script_hashes) add_source(policy, "default-src", hash);
  // An empty nonce leaves style-src as it was. Once a nonce is present, browsers that support
  // nonces ignore 'unsafe-inline' there, so inline styles depend on the nonce.
  if (!style_nonce.empty()) add_source(policy, "style-src", "'nonce-" + std::string(style_nonce) + "'");
  return write_policy(policy);
}

std::string apply_style_nonce(std::string_view html, std::string_view nonce) {
  std::string out;
  out.reserve(html.size());
  for (;;) {
    const std::size_t at = html.find(kStyleNoncePlaceholder);
    if (at == std::string_view::npos) break;
    out += html.substr(0, at);
    out += nonce;
    // The scan goes on behind the placeholder in the source text, so the inserted nonce is never
    // searched itself.
    html.remove_prefix(at + kStyleNoncePlaceholder.size());
  }
  out += html;
  return out;
}

// Walks from one opening script tag to its closing tag and resumes after it, so markup inside a
// script's text is not taken for another element. The texts are not trimmed, because a single
// changed space would give another hash.
std::vector<std::string> inline_script_texts(std::string_view html) {
  std::vector<std::string> out;
  std::size_t at = 0;
  for (;;) {
    const std::size_t open = find_ci(html, "<script", at);
    if (open == std::string_view::npos) break;
    // 7 is the length of "<script"; the 8 added further down is the length of "</script".
    const std::size_t name_end = open + 7;
    if (name_end < html.size() && !std::isspace(static_cast<unsigned char>(html[name_end])) && html[name_end] != '>') {
      at = name_end;  // "<scripts" or similar: not a script element
      continue;
    }
    const std::size_t tag_end = html.find('>', name_end);
    if (tag_end == std::string_view::npos) break;
    const std::size_t close = find_ci(html, "</script", tag_end + 1);
    // A script without a closing tag ends the scan; the texts found before it are still returned.
    if (close == std::string_view::npos) break;
    if (!has_src_attribute(html.substr(name_end, tag_end - name_end))) {
      out.emplace_back(html.substr(tag_end + 1, close - tag_end - 1));
    }
    at = close + 8;
  }
  return out;
}

std::string sha256_source(std::string_view script) {
  GChecksum* checksum = g_checksum_new(G_CHECKSUM_SHA256);
  g_checksum_update(checksum, reinterpret_cast<const guchar*>(script.data()), static_cast<gssize>(script.size()));
  std::array<std::uint8_t, 32> digest{};
  // In: the buffer's capacity. Out: the bytes written, which are then what gets encoded.
  gsize length = digest.size();
  g_checksum_get_digest(checksum, digest.data(), &length);
  g_checksum_free(checksum);
  gchar* encoded = g_base64_encode(digest.data(), length);
  std::string source = "'sha256-";
  source += encoded;
  source += '\'';
  g_free(encoded);
  return source;
}

}  // namespace korvane
