/*
 * Finds, fetches and puts in place a newer program file. The manifest answer decides whether there
 * is an update and supplies the address and signature for the download, whose bytes are handed out
 * only after the signature matches the configured key. Installation writes those bytes to a
 * temporary file and renames it over the program, after which exec_program can start it. Failures
 * travel as text, in the string alternative of a variant or in an Outcome. An Updater refers to
 * its setup by pointer, so the setup must outlive it.
 */
#include "integration/update/updater.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "integration/update/release_date.h"
#include "integration/update/semver.h"
#include "json/parse.h"
#include "platform/fs.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

// 1,048,576 bytes: the cap for a manifest answer, while the program download uses the limits of
// the setup unchanged.
constexpr std::uint64_t kManifestLimit = 1u << 20;

// The search resumes behind the inserted text, so a replacement that contains `from` is not
// expanded again. With "{{arch}}/{{arch}}" and "x86_64", the first match at 0 is replaced, the
// search resumes at 6 and finds the second at 7. `from` must not be empty, or the loop would not
// end.
void replace_all(std::string& text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

// An optional text member: absent and null are none; anything but a string is an error.
bool optional_text(const json::Value& manifest, std::string_view key, std::optional<std::string>& out) {
  const json::Value* value = manifest.find(key);
  if (value == nullptr || value->is_null()) return true;
  if (!value->is_string()) return false;
  out = value->as_string();
  return true;
}

// Two digits per byte, high half first: 0x3f gives "3f", and 8 bytes give 16 characters.
std::string hex(const unsigned char* bytes, std::size_t size) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < size; ++i) {
    out += kDigits[bytes[i] >> 4];
    out += kDigits[bytes[i] & 15];
  }
  return out;
}

std::string errno_text(std::string_view what, int error) { return std::string(what) + ": " + std::strerror(error); }

}  // namespace

std::string update_manifest_url(const UpdaterSetup& setup) {
  std::string url = setup.endpoint;
  replace_all(url, "{{target}}", setup.target);
  replace_all(url, "{{arch}}", setup.arch);
  replace_all(url, "{{current_version}}", setup.current_version);
  return url;
}

std::variant<std::optional<AvailableUpdate>, std::string> read_update_manifest(std::string_view text,
                                                                               std::string_view current_version) {
  json::ReadResult<json::Value> parsed = json::parse(text);
  if (!parsed.ok()) return "the update manifest is not JSON: " + parsed.error().text();
  const json::Value& manifest = parsed.value();
  if (!manifest.is_object()) return std::string("the update manifest is not a JSON object");
  const json::Value* version = manifest.find("version");
  if (version == nullptr || !version->is_string()) return std::string("the update manifest names no version");
  const std::optional<SemVer> offered = parse_semver(version->as_string());
  if (!offered) return "the update manifest's version is not a version number: " + version->as_string();
  const std::optional<SemVer> current = parse_semver(current_version);
  // Equal precedence is not newer: 1.4.0, 1.4.0+b2 and 1.4.0-rc.1 all give no update to a running
  // 1.4.0, and the remaining members are then not examined. If the running version does not parse,
  // there is nothing to compare and a well-formed offer counts as an update.
  if (current && compare_semver(*offered, *current) <= 0) return std::optional<AvailableUpdate>();
  AvailableUpdate update;
  update.version = version->as_string();
  std::optional<std::string> pub_date;
  if (!optional_text(manifest, "notes", update.notes)) return std::string("the update manifest's notes are not text");
  if (!optional_text(manifest, "pub_date", pub_date)) return std::string("the update manifest's pub_date is not text");
  // The date is optional, but one that is present and malformed refuses the whole manifest.
  if (pub_date) {
    const std::optional<ReleaseDate> date = parse_rfc3339(*pub_date);
    if (!date) return "the update manifest's pub_date is not an RFC 3339 date: " + *pub_date;
    update.release_date = release_date_text(*date);
  }
  const json::Value* url = manifest.find("url");
  if (url == nullptr || !url->is_string() || !is_http_url(url->as_string())) {
    return std::string("the update manifest names no http or https download");
  }
  update.url = url->as_string();
  const json::Value* signature = manifest.find("signature");
  std::optional<std::string> signature_file;
  // Only the Base64 layer is removed here; the signature is checked in download, once the bytes
  // exist. A missing member, a non-string and undecodable text share one message.
  if (signature != nullptr && signature->is_string()) signature_file = decode_base64(signature->as_string());
  if (!signature_file) return std::string("the update manifest holds no signature");
  update.signature = std::move(*signature_file);
  return std::optional<AvailableUpdate>(std::move(update));
}

std::variant<Updater, std::string> Updater::build(const UpdaterSetup& setup) {
  if (setup.endpoint.empty()) return std::string("no update endpoint is configured");
  if (!is_http_url(setup.endpoint)) return std::string("the update endpoint is not an http or https address");
  if (setup.public_key.empty()) return std::string("no public key is configured for updates");
  MinisignKey key;
  if (std::string wrong = parse_minisign_key_setting(setup.public_key, key); !wrong.empty()) return wrong;
  // Stores the address of `setup`, not a copy, while the parsed key is held by value.
  return Updater(setup, key);
}

std::variant<std::optional<AvailableUpdate>, std::string> Updater::check() const {
  HttpLimits limits = setup_->limits;
  // The smaller limit wins: a configured 500,000 stays, a configured 500,000,000 becomes
  // 1,048,576.
  limits.max_bytes = std::min<std::uint64_t>(limits.max_bytes, kManifestLimit);
  std::string error;
  const std::optional<HttpResponse> response = http_get(update_manifest_url(*setup_), limits, {}, error);
  if (!response) return error;
  // Must come before the range test: 204 lies within 200 to 299, and its empty body would be
  // refused as not being JSON.
  if (response->status == 204) return std::optional<AvailableUpdate>();
  if (response->status < 200 || response->status >= 300) {
    return "the update server answered with HTTP status " + std::to_string(response->status);
  }
  return read_update_manifest(response->body, setup_->current_version);
}

std::variant<VerifiedDownload, std::string> Updater::download(const AvailableUpdate& update,
                                                              const HttpChunkCallback& on_chunk) const {
  std::string error;
  // on_chunk sees bytes that are not verified yet, so it should serve progress and not use the
  // content.
  std::optional<HttpResponse> response = http_get(update.url, setup_->limits, on_chunk, error);
  if (!response) return error;
  if (response->status < 200 || response->status >= 300) {
    return "the download server answered with HTTP status " + std::to_string(response->status);
  }
  // The check covers the complete body, and an empty text means it passed. Wrapping the body in
  // VerifiedDownload before this point would break what that type promises.
  if (std::string wrong = verify_minisign(response->body, update.signature, key_); !wrong.empty()) return wrong;
  return VerifiedDownload{std::move(response->body)};
}

// Takes plain bytes and checks no signature, so callers must pass the content of a
// VerifiedDownload.
platform::Outcome Updater::install(std::string_view bytes) const {
  const fs::path& target = setup_->executable;
  if (target.empty()) return platform::Outcome::failure("the program's own path is not known");
  struct stat info {};
  if (::stat(target.c_str(), &info) != 0) return platform::Outcome::failure(errno_text("the program cannot be found", errno));
  platform::FileCalls& calls = platform::file_calls();
  unsigned char random[8];
  if (int error = calls.random_bytes(random, sizeof random); error != 0) {
    return platform::Outcome::failure(errno_text("no temporary name", error));
  }
  // Kept in the program's own folder because a rename replaces a file atomically only within one
  // file system. For /opt/app/prog the name is /opt/app/.prog.update- and 16 hex digits.
  const fs::path temporary = target.parent_path() / ("." + target.filename().string() + ".update-" + hex(random, 8));
  int fd = -1;
  // Mode 0600 keeps other users from reading or running the file while it is incomplete.
  if (int error = calls.create_exclusive(temporary.c_str(), 0600, fd); error != 0) {
    return platform::Outcome::failure(errno_text("the new program cannot be written beside the old one", error));
  }
  int error = platform::write_all(fd, bytes);
  // The mask drops the file-type bits and keeps the permissions: 0100755 becomes 0755. fchmod is
  // not subject to the umask, so the old mode carries over exactly.
  if (error == 0 && ::fchmod(fd, info.st_mode & 07777) != 0) error = errno;
  // Flushed before the rename, or a crash could leave the program's name on a file whose contents
  // never reached the disk.
  if (error == 0) error = calls.flush_to_disk(fd);
  // Closed even after a failure so the descriptor does not leak; its own error counts only when no
  // earlier step failed, which keeps the first cause in the message.
  const int closed = calls.close_fd(fd);
  if (error == 0) error = closed;
  // The running process keeps using the old file's data after the rename; opening a running
  // program's file for writing fails on Linux.
  if (error == 0) error = calls.rename_replace(temporary.c_str(), target.c_str());
  if (error != 0) {
    calls.remove_file(temporary.c_str());
    return platform::Outcome::failure(errno_text("the new program could not be put in place", error));
  }
  // The rename itself reaches the disk with the folder.
  platform::UniqueFd folder(::open(target.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // A failure here is ignored, since the new program is already in place under its name.
  if (folder.valid()) calls.flush_to_disk(folder.get());
  return platform::Outcome::success();
}

// argv needs writable characters, hence the local copy of the path; the path is also the new
// program's argv[0].
std::string exec_program(const fs::path& executable) {
  std::string path = executable.native();
  char* argv[] = {path.data(), nullptr};
  ::execv(path.c_str(), argv);
  // Reached only after a failed execv, and errno must be read before another call can change it.
  return std::strerror(errno);
}

}  // namespace korvane
