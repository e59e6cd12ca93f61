/*
 * Builds the application's fixed description from build settings and embedded assets, and answers
 * page requests from it. build_context gathers the values once; serve_page_request then looks up a
 * path, unpacks the asset and, for HTML, adds a content policy made for that one response.
 */
#include "context/app_context.h"

#include <vector>

#include "context/app_identity.h"
#include "context/asset_scope.h"
#include "context/content_policy.h"

#ifndef KORVANE_UPDATE_HOST
#define KORVANE_UPDATE_HOST ""
#endif
#ifndef KORVANE_UPDATE_PUBLIC_KEY
#define KORVANE_UPDATE_PUBLIC_KEY ""
#endif
#ifndef KORVANE_BUNDLE_TYPE
#define KORVANE_BUNDLE_TYPE ""
#endif

namespace korvane {

std::string update_endpoint_for_host(std::string_view host) {
  if (host.empty()) return {};
  std::string endpoint = "https://";
  endpoint += host;
  // The doubled braces are appended as ordinary text; nothing is substituted here.
  endpoint += "/updates/{{target}}-{{arch}}/{{current_version}}.json";
  return endpoint;
}

AppContext build_context(const PageAssets& assets) {
  AppContext context;
  context.product_name = kProductName;
  context.version = kProductVersion;
  context.identifier = kProductIdentifier;
  context.description = kProductDescription;
  context.bundle_type = KORVANE_BUNDLE_TYPE;
  context.content_policy = base_content_policy();
  // Only the address is kept, so the assets must outlive the context.
  context.assets = &assets;
  context.asset_scope_folders = default_asset_scope_folders();
  context.plugins.updater.endpoint = update_endpoint_for_host(KORVANE_UPDATE_HOST);
  context.plugins.updater.public_key = KORVANE_UPDATE_PUBLIC_KEY;
  context.capability = &main_window_capability();
  context.window_icon = assets.window_icon;
  return context;
}

PageResponse serve_page_request(const AppContext& context, std::string_view path) {
  PageResponse response;
  if (path.empty() || path == "/") path = "/index.html";
  const EmbeddedAsset* asset = context.assets != nullptr ? find_asset(*context.assets, path) : nullptr;
  // An unknown path and an asset that fails to decompress both end up as an empty optional, and so
  // as the 404 below.
  std::optional<std::string> bytes = asset != nullptr ? decompress_asset(*asset) : std::nullopt;
  if (!bytes) {
    response.status = 404;
    response.content_type = "text/plain; charset=utf-8";
    response.body = "Not found";
    return response;
  }
  response.content_type = content_type_for(path);
  // A prefix test, so a type followed by a charset parameter also counts as HTML.
  if (response.content_type.starts_with("text/html")) {
    // Holds views and not copies, so the strings behind them must live until the policy has been
    // built.
    std::vector<std::string_view> hashes(context.assets->bridge_script_hashes.begin(),
                                         context.assets->bridge_script_hashes.end());
    for (std::string_view hash : inline_script_hashes(*context.assets, path)) hashes.push_back(hash);
    // The same nonce must go into both the policy and the page: browsers reject inline styles
    // whose nonce differs from the header's.
    const std::string nonce = new_style_nonce();
    response.content_policy = policy_for_page(context.content_policy, hashes, nonce);
    response.body = apply_style_nonce(*bytes, nonce);
  } else {
    response.body = std::move(*bytes);
  }
  return response;
}

}  // namespace korvane
