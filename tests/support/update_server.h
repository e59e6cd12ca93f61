#pragma once

// The update side of the tests: tests/support/update_server.py on 127.0.0.1, and minisign
// keys and signatures made with Debian's minisign.

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::test {

// Serves the files of `folder` (see update_server.py for the path forms). It stops by
// itself after 60 s at most, and when it goes away.
class UpdateServer {
 public:
  explicit UpdateServer(const std::filesystem::path& folder, int chunk = 100);
  ~UpdateServer();
  UpdateServer(const UpdateServer&) = delete;
  UpdateServer& operator=(const UpdateServer&) = delete;

  // "http://127.0.0.1:<port>" followed by the path.
  std::string url(std::string_view path) const;
  // The paths asked for so far.
  std::vector<std::string> requests() const;

 private:
  std::filesystem::path folder_;
  pid_t pid_ = 0;
  int port_ = 0;
};

// A minisign key pair made with `minisign -G -W` in `folder`.
struct MinisignKeys {
  std::filesystem::path public_file;
  std::filesystem::path secret_file;
  // The Base64 text of the public-key file: the form of the updater's key setting.
  std::string setting() const;
};
MinisignKeys make_minisign_keys(const std::filesystem::path& folder, const std::string& name);

// The signature file of `file` made with `minisign -S` (`-l`: the legacy form).
std::string minisign_signature(const MinisignKeys& keys, const std::filesystem::path& file,
                               const std::string& trusted_comment = "test update", bool legacy = false);

std::string base64(std::string_view bytes);

}  // namespace korvane::test
