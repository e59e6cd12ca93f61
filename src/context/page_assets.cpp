/*
 * Looks up the files embedded in the program and prepares them for serving. find_asset gives the
 * entry for a path, decompress_asset unpacks its bytes and content_type_for names their type,
 * while inline_script_hashes gives the hashes for a page's policy. Lookups are linear and exact,
 * so the first entry with a path wins.
 */
#include "context/page_assets.h"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <utility>


namespace korvane {

// The pointer refers into the caller's asset table and is valid only as long as that table; null
// means no such path.
const EmbeddedAsset* find_asset(const PageAssets& assets, std::string_view path) {
  for (const EmbeddedAsset& asset : assets.assets) {
    if (asset.path == path) return &asset;
  }
  return nullptr;
}

std::span<const std::string_view> inline_script_hashes(const PageAssets& assets, std::string_view page) {
  for (const PageScriptHashes& entry : assets.page_script_hashes) {
    if (entry.page == page) return entry.hashes;
  }
  return {};
}

std::optional<std::string> decompress_asset(const EmbeddedAsset& asset) {
  // The recorded size fixes the buffer in advance. `decoded` goes in as its capacity and comes out
  // as the bytes written, so a stream that is longer fails to decode and a shorter one fails the
  // size comparison.
  std::string out(asset.size, '\0');
  std::size_t decoded = out.size();
  const BrotliDecoderResult result =
      BrotliDecoderDecompress(asset.brotli.size(), asset.brotli.data(), &decoded, reinterpret_cast<std::uint8_t*>(out.data()));
  if (result != BROTLI_DECODER_RESULT_SUCCESS || decoded != asset.size) return std::nullopt;
  return out;
}

std::string_view content_type_for(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 26> kTypes{{
      {"html", "text/html; charset=utf-8"},
      {"htm", "text/html; charset=utf-8"},
      {"js", "text/javascript; charset=utf-8"},
      {"mjs", "text/javascript; charset=utf-8"},
      {"css", "text/css; charset=utf-8"},
      {"json", "application/json"},
      {"webmanifest", "application/manifest+json"},
      {"svg", "image/svg+xml"},
      {"png", "image/png"},
      {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},
      {"jpe", "image/jpeg"},
      {"jfif", "image/jpeg"},
      {"gif", "image/gif"},
      {"webp", "image/webp"},
      {"avif", "image/avif"},
      {"heic", "image/heic"},
      {"heif", "image/heif"},
      {"tif", "image/tiff"},
      {"tiff", "image/tiff"},
      {"bmp", "image/bmp"},
      {"ico", "image/x-icon"},
      {"ttf", "font/ttf"},
      {"woff", "font/woff"},
      {"woff2", "font/woff2"},
      {"txt", "text/plain; charset=utf-8"},
  }};
  // The folder part is cut off first, so the dot in "/v1.2/readme" is not taken for an extension.
  const std::size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.rfind('.');
  // A leading dot marks a hidden name, not an extension: ".png" alone is served as a byte stream.
  if (dot == std::string_view::npos || dot == 0) return "application/octet-stream";
  std::string extension(name.substr(dot + 1));
  // Lowers ASCII letters only, independent of the locale: "/img/Logo.PNG" becomes "png" and gives
  // image/png.
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
  for (const auto& [ext, type] : kTypes) {
    if (ext == extension) return type;
  }
  return "application/octet-stream";
}

}  // namespace korvane
