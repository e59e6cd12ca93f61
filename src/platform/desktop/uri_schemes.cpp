#include <gio/gunixinputstream.h>
#include <libsoup/soup.h>

#include <string>

#include "platform/desktop/shell.h"

namespace korvane::desktop {
namespace {

DesktopApp::Shell& shell_of(gpointer data) { return *static_cast<DesktopApp::Shell*>(data); }

// The part of a request's address after "<scheme>://localhost", without query or fragment;
// nothing for another host.
std::optional<std::string> local_path(WebKitURISchemeRequest* request, std::string_view scheme) {
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  std::string_view text = uri != nullptr ? uri : "";
  const std::string prefix = std::string(scheme) + "://localhost";
  if (text.substr(0, prefix.size()) != prefix) return std::nullopt;
  text.remove_prefix(prefix.size());
  const std::size_t end = text.find_first_of("?#");
  if (end != std::string_view::npos) text = text.substr(0, end);
  if (!text.empty() && text.front() != '/') return std::nullopt;
  return std::string(text);
}

void finish(WebKitURISchemeRequest* request, GInputStream* body, gint64 length, int status,
            std::string_view content_type, std::string_view policy) {
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(body, length);
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), nullptr);
  webkit_uri_scheme_response_set_content_type(response, std::string(content_type).c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", std::string(content_type).c_str());
  if (!policy.empty()) soup_message_headers_append(headers, "Content-Security-Policy", std::string(policy).c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

void finish_with_text(WebKitURISchemeRequest* request, int status, std::string body, std::string_view content_type,
                      std::string_view policy) {
  const gsize size = body.size();
  GInputStream* stream = g_memory_input_stream_new_from_data(g_memdup2(body.data(), size), static_cast<gssize>(size), g_free);
  finish(request, stream, static_cast<gint64>(size), status, content_type, policy);
  g_object_unref(stream);
}

void on_page_request(WebKitURISchemeRequest* request, gpointer data) {
  const auto path = local_path(request, kPageScheme);
  if (!path) {
    finish_with_text(request, 404, "Not found", "text/plain; charset=utf-8", "");
    return;
  }
  PageResponse response = serve_page_request(*shell_of(data).setup.context, *path);
  finish_with_text(request, response.status, std::move(response.body), response.content_type, response.content_policy);
}

void on_asset_request(WebKitURISchemeRequest* request, gpointer data) {
  const auto path = local_path(request, kAssetScheme);
  std::optional<OpenedAsset> opened;
  if (path && path->size() > 1) opened = open_asset_file(*shell_of(data).scope, std::string_view(*path).substr(1));
  if (!opened) {
    finish_with_text(request, 403, "", "text/plain; charset=utf-8", "");
    return;
  }
  const gint64 size = static_cast<gint64>(opened->size);
  // The stream owns the descriptor from here.
  GInputStream* stream = g_unix_input_stream_new(opened->fd.release(), TRUE);
  finish(request, stream, size, 200, opened->content_type, "");
  g_object_unref(stream);
}

}  // namespace

void register_uri_schemes(DesktopApp::Shell& shell) {
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(shell.web_context);
  for (std::string_view scheme : {kPageScheme, kAssetScheme}) {
    const std::string name(scheme);
    webkit_security_manager_register_uri_scheme_as_secure(security, name.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, name.c_str());
  }
  webkit_web_context_register_uri_scheme(shell.web_context, std::string(kPageScheme).c_str(), on_page_request, &shell,
                                         nullptr);
  webkit_web_context_register_uri_scheme(shell.web_context, std::string(kAssetScheme).c_str(), on_asset_request,
                                         &shell, nullptr);
}

}  // namespace korvane::desktop
