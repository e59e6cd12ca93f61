#pragma once

// HTTP(S) requests of the updater through libcurl: http and https only (redirects too),
// bounded in time and size, the body kept in memory.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace korvane {

struct HttpLimits {
  std::chrono::milliseconds connect_timeout{std::chrono::seconds(30)};
  // A transfer (connection included) that receives nothing for this long is given up.
  std::chrono::milliseconds stall_timeout{std::chrono::seconds(60)};
  std::uint64_t max_bytes = 256u << 20;  // 256 MiB
};

struct HttpResponse {
  long status = 0;
  std::string body;
};

// Called once per received chunk of a 2xx answer with its length and the size the server
// announced (none when it announced none, as with a chunked body).
using HttpChunkCallback = std::function<void(std::size_t bytes, std::optional<std::uint64_t> total)>;

// Whether a URL is an http or https address.
bool is_http_url(const std::string& url);

// GETs the URL, following up to five redirects. The response (any status), or the reason it
// failed (an empty body when the status is not 2xx is still a response).
std::optional<HttpResponse> http_get(const std::string& url, const HttpLimits& limits, const HttpChunkCallback& on_chunk,
                                     std::string& error);

}  // namespace korvane
