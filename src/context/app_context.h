#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "context/capability.h"
#include "context/page_assets.h"

namespace korvane {

// The application's one window, as it is created (hidden, centred on the screen).
struct WindowConfig {
  std::string_view label = "main";
  std::string_view title = "Korvane";
  std::string_view page = "/index.html";
  int width = 1400;  // inner size, logical pixels
  int height = 900;
  int min_width = 1000;
  int min_height = 700;
  bool centered = true;
  bool visible = false;
  bool resizable = true;
  bool file_drop = true;  // drops reach the page as drag events with paths
};

// The updater's configuration: one endpoint with the placeholders {{target}}, {{arch}} and
// {{current_version}}, and the public key every update must be signed with. Both empty when
// the build names no update host or key.
struct UpdaterConfig {
  std::string endpoint;
  std::string public_key;
};

struct PluginConfig {
  bool fs_match_leading_dot = true;  // file-system scope patterns match names beginning with "."
  bool shell_open = true;            // opening URLs and paths with the system's handler
  UpdaterConfig updater;
};

// The fixed description of the desktop application, built once at start-up.
struct AppContext {
  std::string_view product_name;
  std::string_view version;
  std::string_view identifier;
  std::string_view description;
  // The package kind the build was made for ("deb" for Debian's packaging); empty for none.
  std::string_view bundle_type;
  WindowConfig main_window;
  std::string content_policy;
  const PageAssets* assets = nullptr;
  std::vector<std::filesystem::path> asset_scope_folders;
  PluginConfig plugins;
  const Capability* capability = nullptr;
  std::optional<RgbaIcon> window_icon;
};

// The scheme and host of the embedded page and the address of a page path on it.
inline constexpr std::string_view kPageScheme = "korvane";
inline constexpr std::string_view kPageOrigin = "korvane://localhost";
// The scheme of local picture files ("asset://localhost/<percent-encoded path>").
inline constexpr std::string_view kAssetScheme = "asset";

// The update endpoint for an update host ("" when none): https://<host>/updates/...
std::string update_endpoint_for_host(std::string_view host);

AppContext build_context(const PageAssets& assets);

// A response of the page scheme.
struct PageResponse {
  int status = 200;
  std::string content_type;
  std::string body;
  std::string content_policy;  // sent as Content-Security-Policy when not empty
};

// Serves one request of the page scheme by its URL path: "/" is "/index.html"; an HTML page
// gets the policy with its script hashes and a fresh style nonce, which is also written over
// the page's placeholder; an unknown path is 404.
PageResponse serve_page_request(const AppContext& context, std::string_view path);

}  // namespace korvane
