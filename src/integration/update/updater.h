#pragma once

// The updater: the manifest of the newest release from the configured endpoint, the
// download with its signature checked against the configured key, and the replacement of
// the running program's file.
//
// The manifest is a JSON object: "version" (Semantic Versioning; not newer than ours, or
// an answer of 204, means no update), "notes" and "pub_date" (RFC 3339), both optional,
// "url" (http or https) and "signature" (the Base64 text of a minisign signature file of the
// download). The download is the new `Korvane` program itself.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <variant>

#include "integration/update/http_fetch.h"
#include "integration/update/minisign.h"
#include "platform/outcome.h"

namespace korvane {

struct UpdaterSetup {
  // With the placeholders {{target}}, {{arch}} and {{current_version}}.
  std::string endpoint;
  // The Base64 text of a minisign public-key file.
  std::string public_key;
  std::string current_version;
  std::string target = "linux";
  std::string arch = "x86_64";
  // The running program's file, read when it started; an install replaces it.
  std::filesystem::path executable;
  HttpLimits limits;
  // Starts `executable` in place of this process without arguments; answers only when that
  // failed, with the reason. Empty: execv.
  std::function<std::string(const std::filesystem::path&)> exec;
};

// What the manifest offers when it is newer than the running version.
struct AvailableUpdate {
  std::string version;
  std::optional<std::string> notes;
  std::optional<std::string> release_date;  // in the form of release_date_text
  std::string url;
  std::string signature;  // the minisign signature file
};

// Downloaded bytes whose signature was checked.
struct VerifiedDownload {
  std::string bytes;
};

// The endpoint with its placeholders filled in.
std::string update_manifest_url(const UpdaterSetup& setup);

// Reads a manifest's text; none when it offers nothing newer than `current_version`, else the
// update, or why the manifest cannot be used.
std::variant<std::optional<AvailableUpdate>, std::string> read_update_manifest(std::string_view text,
                                                                               std::string_view current_version);

class Updater {
 public:
  // The updater of a setup, or why there is none (no endpoint, an endpoint that is not http
  // or https, a key that is not a minisign public key).
  static std::variant<Updater, std::string> build(const UpdaterSetup& setup);

  // Asks the endpoint: none when nothing newer is offered, the update, or the error text.
  std::variant<std::optional<AvailableUpdate>, std::string> check() const;

  // Downloads the update (reporting each chunk) and checks its signature: the verified
  // bytes, or the error text.
  std::variant<VerifiedDownload, std::string> download(const AvailableUpdate& update,
                                                      const HttpChunkCallback& on_chunk) const;

  // Replaces the program's file with the bytes: a temporary file beside it with the old
  // file's mode, flushed to disk, renamed over it. On failure nothing is left behind.
  platform::Outcome install(std::string_view bytes) const;

  const UpdaterSetup& setup() const { return *setup_; }

 private:
  Updater(const UpdaterSetup& setup, MinisignKey key) : setup_(&setup), key_(key) {}
  const UpdaterSetup* setup_;
  MinisignKey key_;
};

// Replaces this process with the program at `executable`, without arguments (execv); answers
// the reason only when that failed.
std::string exec_program(const std::filesystem::path& executable);

}  // namespace korvane
