/*
 * Fetches one URL into memory with a blocking libcurl transfer. http_get checks the address, sets
 * up a handle and shares a Transfer on its stack with two callbacks: on_data collects the body and
 * on_progress watches for silence. A callback that gives up sets a flag in the Transfer and makes
 * curl stop, and http_get reads the flags before curl's own result to choose the error text.
 */
#include "integration/update/http_fetch.h"

#include <curl/curl.h>
#include <fmt/format.h>

#include <memory>
#include <mutex>

#include "version.h"

namespace korvane {
namespace {

// The callbacks reach this through curl's user pointers. It borrows the handle, the limits and the
// chunk callback, which must stay alive while the transfer runs.
struct Transfer {
  CURL* curl = nullptr;
  const HttpLimits* limits = nullptr;
  const HttpChunkCallback* on_chunk = nullptr;
  std::string body;
  bool too_large = false;
  bool stalled = false;
  // When bytes last arrived (or the transfer started).
  std::chrono::steady_clock::time_point last_progress = std::chrono::steady_clock::now();
  curl_off_t last_received = 0;
};

// curl calls this at least once a second: a transfer that received nothing for the stall
// time is given up.
int on_progress(void* user, curl_off_t, curl_off_t received, curl_off_t, curl_off_t) {
  auto* transfer = static_cast<Transfer*>(user);
  const auto now = std::chrono::steady_clock::now();
  if (received != transfer->last_received) {
    transfer->last_received = received;
    transfer->last_progress = now;
    return 0;
  }
  if (now - transfer->last_progress < transfer->limits->stall_timeout) return 0;
  transfer->stalled = true;
  return 1;
}

// curl gives -1 for an unknown length, which becomes none; an announced length of 0 stays a size.
std::optional<std::uint64_t> announced_size(CURL* curl) {
  curl_off_t length = -1;
  if (curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK || length < 0) {
    return std::nullopt;
  }
  return static_cast<std::uint64_t>(length);
}

std::size_t on_data(char* data, std::size_t size, std::size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const std::size_t bytes = size * count;
  const std::optional<std::uint64_t> total = announced_size(transfer->curl);
  // The announced size counts too, so an oversized download ends at its first chunk rather than
  // after filling memory up to the limit.
  if (transfer->body.size() + bytes > transfer->limits->max_bytes || (total && *total > transfer->limits->max_bytes)) {
    transfer->too_large = true;
    return CURL_WRITEFUNC_ERROR;
  }
  transfer->body.append(data, bytes);
  long status = 0;
  curl_easy_getinfo(transfer->curl, CURLINFO_RESPONSE_CODE, &status);
  // Progress is for the answer itself, never for an error page.
  if (status >= 200 && status < 300 && *transfer->on_chunk) (*transfer->on_chunk)(bytes, total);
  return bytes;
}

bool curl_ready() {
  // The static runs curl's global start once, even with several threads calling, and keeps a
  // failure for later calls.
  static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  return ready;
}

}  // namespace

bool is_http_url(const std::string& url) {
  std::string scheme = url.substr(0, url.find(':'));
  for (char& c : scheme) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  // Without a colon the scheme is the whole text and the comparison starts at its end, so "http"
  // alone is refused without reading past it.
  return (scheme == "http" || scheme == "https") && url.compare(scheme.size(), 3, "://") == 0;
}

std::optional<HttpResponse> http_get(const std::string& url, const HttpLimits& limits, const HttpChunkCallback& on_chunk,
                                     std::string& error) {
  if (!is_http_url(url)) {
    error = "only http and https addresses are used";
    return std::nullopt;
  }
  if (!curl_ready()) {
    error = "the network library could not be started";
    return std::nullopt;
  }
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) {
    error = "the network library could not be started";
    return std::nullopt;
  }
  Transfer transfer;
  transfer.curl = curl.get();
  transfer.limits = &limits;
  transfer.on_chunk = &on_chunk;
  char message[CURL_ERROR_SIZE] = {};
  const std::string agent = std::string("Korvane/") + kVersion;
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  // Holds redirects to the same schemes, as is_http_url sees only the first address.
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
  // Keeps curl from using signals for timeouts, which do not suit a program with threads.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_USERAGENT, agent.c_str());
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connect_timeout.count()));
  // curl calls on_progress only when its progress meter is not switched off.
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, on_progress);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, &transfer);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_data);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, message);
  const CURLcode result = curl_easy_perform(c);
  if (transfer.too_large) {
    error = "the download is larger than " + std::to_string(limits.max_bytes >> 20) + " MiB";
    return std::nullopt;
  }
  if (transfer.stalled) {
    error = fmt::format("the server sent nothing for {:g} s", limits.stall_timeout.count() / 1000.0);
    return std::nullopt;
  }
  if (result != CURLE_OK) {
    // curl may leave the buffer empty, hence the general text for the code.
    error = message[0] != '\0' ? message : curl_easy_strerror(result);
    return std::nullopt;
  }
  HttpResponse response;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &response.status);
  response.body = std::move(transfer.body);
  return response;
}

}  // namespace korvane
