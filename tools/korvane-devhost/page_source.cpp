/*
 * Answers a URL path from one of two sources. With context_ set, serve hands the path to
 * serve_page_request; otherwise it reads the file below folder_ anew on each request, so a rebuilt
 * page shows without a restart. Each refusal on the folder route gives the same 404, whatever the
 * cause.
 */
#include "page_source.h"

#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

#include "context/content_policy.h"
#include "context/page_assets.h"
#include "platform/path_below.h"

namespace korvane::devhost {
namespace {

constexpr std::uintmax_t kMaxPageFile = 64u << 20;

bool ends_with(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

}  // namespace

PageSource PageSource::embedded() {
  PageSource source;
  source.context_ = std::make_shared<const AppContext>(build_context(embedded_page_assets()));
  return source;
}

std::optional<PageSource> PageSource::folder(const std::filesystem::path& dir, std::string& error) {
  std::error_code ec;
  // The root is stored with its links resolved, because serve compares it with file paths that are
  // resolved too.
  const std::filesystem::path resolved = std::filesystem::canonical(dir, ec);
  if (ec || !std::filesystem::is_regular_file(resolved / "index.html", ec)) {
    error = "no index.html in " + dir.string();
    return std::nullopt;
  }
  PageSource source;
  source.folder_ = resolved;
  return source;
}

PageResponse PageSource::serve(std::string_view path) const {
  if (context_) return serve_page_request(*context_, path);

  PageResponse missing{404, "text/plain; charset=utf-8", "Not found", ""};
  std::string relative(path == "/" ? std::string_view("/index.html") : path);
  if (relative.empty() || relative.front() != '/' || relative.find('\0') != std::string::npos) return missing;
  std::error_code ec;
  // Dropping the leading slash keeps the join below folder_: "/a.js" becomes "a.js". "//etc/x"
  // still leaves the absolute "/etc/x", which replaces folder_ in the join and is then refused by
  // the check below.
  const std::filesystem::path file = std::filesystem::weakly_canonical(folder_ / relative.substr(1), ec);
  if (ec) return missing;
  // Only files inside the folder, never through ".." or a link out of it.
  if (!platform::is_at_or_below(file, folder_) || !std::filesystem::is_regular_file(file, ec)) return missing;
  if (std::filesystem::file_size(file, ec) > kMaxPageFile || ec) return missing;
  std::ifstream in(file, std::ios::binary);
  std::string body((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in.good() && !in.eof()) return missing;

  PageResponse response{200, std::string(content_type_for(relative)), std::move(body), ""};
  if (ends_with(relative, ".html")) {
    std::vector<std::string> hashes;
    for (const std::string& script : inline_script_texts(response.body)) hashes.push_back(sha256_source(script));
    // The views point into hashes, so hashes must not change until the policy is built. Policy and
    // body must carry the same nonce, or the browser drops the styles.
    std::vector<std::string_view> views(hashes.begin(), hashes.end());
    const std::string nonce = new_style_nonce();
    response.content_policy = policy_for_page(base_content_policy(), views, nonce);
    response.body = apply_style_nonce(response.body, nonce);
  }
  return response;
}

}  // namespace korvane::devhost
