/*
 * Starts the Python update server as a child process for the tests and drives the minisign program
 * for keys and signatures. The constructor learns the port from the first line the child prints,
 * url() builds addresses on it, and requests() reads the log in the served folder, so that pipe
 * and the folder are the links between the two processes. Keys have to be made before signing,
 * because minisign_signature() hands minisign the secret file that make_minisign_keys() named.
 */
#include "support/update_server.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>
#include <stdexcept>

#include "support/test_support.h"

extern char** environ;

namespace korvane::test {

namespace fs = std::filesystem;

UpdateServer::UpdateServer(const fs::path& folder, int chunk) : folder_(folder) {
  int out[2];
  // O_CLOEXEC keeps both pipe ends out of the child; the dup2 action below makes its stdout a copy
  // without that flag, so that copy alone survives the exec.
  if (pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  const std::string script = std::string(KORVANE_SOURCE_DIR) + "/tests/support/update_server.py";
  std::vector<std::string> args{"python3", script, folder.string(), "--chunk", std::to_string(chunk)};
  std::vector<char*> argv;
  // The pointers lead into the strings of `args`, which must stay unchanged until the spawn has
  // returned.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const int rc = posix_spawnp(&pid_, "python3", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent's write end has to go, or the read loop below would wait forever if the child died
  // before printing a newline.
  close(out[1]);
  if (rc != 0) {
    close(out[0]);
    throw std::runtime_error("the update server cannot be started");
  }
  std::string line;
  char c = 0;
  while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
  close(out[0]);
  // "8123\n" gives port 8123; a child that prints nothing leaves an empty line, which atoi turns
  // into 0, and that throws.
  port_ = std::atoi(line.c_str());
  if (port_ <= 0) throw std::runtime_error("the update server named no port");
}

UpdateServer::~UpdateServer() {
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
}

std::string UpdateServer::url(std::string_view path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

std::vector<std::string> UpdateServer::requests() const {
  std::vector<std::string> out;
  const fs::path log = folder_ / "requests.log";
  if (!fs::exists(log)) return out;
  std::istringstream lines(read_file_text(log));
  for (std::string line; std::getline(lines, line);) out.push_back(line);
  return out;
}

std::string MinisignKeys::setting() const { return base64(read_file_text(public_file)); }

MinisignKeys make_minisign_keys(const fs::path& folder, const std::string& name) {
  MinisignKeys keys{folder / (name + ".pub"), folder / (name + ".sec")};
  // -W leaves the secret key without a password, so neither this run nor the later signing stops
  // to ask for one; -f overwrites an earlier pair of the same name.
  const ProcessResult made = run_process(
      {"minisign", "-G", "-W", "-f", "-p", keys.public_file.string(), "-s", keys.secret_file.string()});
  if (made.status != 0) throw std::runtime_error("minisign -G failed: " + made.err);
  return keys;
}

std::string minisign_signature(const MinisignKeys& keys, const fs::path& file, const std::string& trusted_comment,
                               bool legacy) {
  const fs::path signature = file.string() + ".minisig";
  std::vector<std::string> argv{"minisign", "-S", "-s", keys.secret_file.string(), "-m", file.string(),
                                "-x", signature.string(), "-t", trusted_comment};
  // begin() + 2 is the place right after -S.
  if (legacy) argv.insert(argv.begin() + 2, "-l");
  const ProcessResult signed_file = run_process(argv);
  if (signed_file.status != 0) throw std::runtime_error("minisign -S failed: " + signed_file.err);
  return read_file_text(signature);
}

std::string base64(std::string_view bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  // Three bytes make 24 bits, cut from the top into four 6-bit indexes: "foo" is 0x666F6F, giving
  // 25, 38, 61, 47, or "Zm9v". Writing i + 2 < size() avoids size() - 2, which would wrap around
  // for short input.
  for (; i + 2 < bytes.size(); i += 3) {
    const unsigned n = static_cast<unsigned char>(bytes[i]) << 16 | static_cast<unsigned char>(bytes[i + 1]) << 8 |
                       static_cast<unsigned char>(bytes[i + 2]);
    for (int shift = 18; shift >= 0; shift -= 6) out += kAlphabet[(n >> shift) & 63];
  }
  // One or two bytes are left: "f" becomes "Zg==", and "fo" also fills the third place, "Zm8=".
  if (i < bytes.size()) {
    unsigned n = static_cast<unsigned char>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) n |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += i + 1 < bytes.size() ? kAlphabet[(n >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

}  // namespace korvane::test
