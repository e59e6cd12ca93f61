#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace korvane {

// One file of the embedded page: its URL path and its bytes as a brotli stream.
struct EmbeddedAsset {
  std::string_view path;  // "/index.html"
  std::span<const std::uint8_t> brotli;
  std::size_t size = 0;  // bytes once decompressed
};

// The SHA-256 source expressions ("'sha256-...'") of one HTML page's inline scripts.
struct PageScriptHashes {
  std::string_view page;
  std::span<const std::string_view> hashes;
};

// An RGBA picture, 8 bits per channel, rows top to bottom.
struct RgbaIcon {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::span<const std::uint8_t> pixels;
};

// What the build step embeds: the page's files, the scripts the window adds to every page
// (with their hashes), each page's inline-script hashes and the default window icon.
struct PageAssets {
  std::span<const EmbeddedAsset> assets;
  std::span<const std::string_view> bridge_scripts;
  std::span<const std::string_view> bridge_script_hashes;
  std::span<const PageScriptHashes> page_script_hashes;
  std::optional<RgbaIcon> window_icon;
};

// The assets of the page the program ships (made by the build step).
const PageAssets& embedded_page_assets();

const EmbeddedAsset* find_asset(const PageAssets& assets, std::string_view path);
// The inline-script hashes listed for a page; empty for none.
std::span<const std::string_view> inline_script_hashes(const PageAssets& assets, std::string_view page);
// The asset's bytes, or nothing when the stream does not decode to the recorded size.
std::optional<std::string> decompress_asset(const EmbeddedAsset& asset);

// The Content-Type of a served file by its extension (text types with "; charset=utf-8");
// "application/octet-stream" for an unknown one.
std::string_view content_type_for(std::string_view path);

}  // namespace korvane
