#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace korvane {

// The page's content-security policy as the context holds it: default-src, img-src,
// style-src, font-src and connect-src, in this order, separated by "; ". There is no script
// directive: scripts fall under default-src.
std::string base_content_policy();

// The placeholder that the page's inline style carries as its nonce attribute; every serve
// writes a fresh nonce over it.
inline constexpr std::string_view kStyleNoncePlaceholder = "__KORVANE_STYLE_NONCE__";

// A fresh nonce for one serve of a page: 128 random bits as unpadded URL-safe Base64.
std::string new_style_nonce();

// The policy sent with one HTML page: the script hashes added to default-src (in order,
// each once) and 'nonce-<nonce>' added to style-src. A missing directive is appended.
std::string policy_for_page(std::string_view base, std::span<const std::string_view> script_hashes,
                            std::string_view style_nonce);

// The page with every style-nonce placeholder replaced by the nonce.
std::string apply_style_nonce(std::string_view html, std::string_view nonce);

// The texts of the inline scripts of an HTML page (script elements without a src
// attribute), in document order, exactly as they stand between the tags.
std::vector<std::string> inline_script_texts(std::string_view html);

// The SHA-256 source expression of a script text: 'sha256-<Base64 of the digest>'.
std::string sha256_source(std::string_view script);

}  // namespace korvane
