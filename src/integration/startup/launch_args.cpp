/*
 * Works on command-line arguments: it drops texts that are not UTF-8, looks for two exact flags
 * and picks out the arguments that name regular files. It also finds the running program's own
 * file through /proc and can start it again.
 */
#include "integration/startup/launch_args.h"

#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <climits>

#include "converter/info/input_paths.h"
#include "text/utf8.h"

extern char** environ;

namespace korvane {

std::vector<std::string> valid_utf8_arguments(const std::vector<std::string>& arguments) {
  std::vector<std::string> out;
  for (const std::string& argument : arguments) {
    if (text::is_valid_utf8(argument)) out.push_back(argument);
  }
  return out;
}

bool all_valid_utf8(const std::vector<std::string>& arguments) {
  return std::all_of(arguments.begin(), arguments.end(), [](const std::string& a) { return text::is_valid_utf8(a); });
}

std::optional<std::filesystem::path> running_executable() {
  std::array<char, PATH_MAX + 1> buffer{};
  const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  // readlink adds no terminating zero and cuts a long path silently, so a result that fills the
  // whole allowance counts as cut and gives none.
  if (length <= 0 || static_cast<std::size_t>(length) >= buffer.size() - 1) return std::nullopt;
  return std::filesystem::path(std::string(buffer.data(), static_cast<std::size_t>(length)));
}

bool relaunch_self(const std::vector<std::string>& arguments) {
  const std::optional<std::filesystem::path> path = running_executable();
  if (!path) return false;
  const std::string executable = path->native();
  std::vector<std::string> argv_text{executable};
  argv_text.insert(argv_text.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // These pointers lead into argv_text, so it must be complete by now: adding to it later could
  // move the strings.
  for (std::string& text : argv_text) argv.push_back(text.data());
  // posix_spawn finds the end of the list by this null pointer.
  argv.push_back(nullptr);
  pid_t pid = 0;
  return posix_spawn(&pid, executable.c_str(), nullptr, nullptr, argv.data(), environ) == 0;
}

bool is_sign_in_launch(const std::vector<std::string>& arguments) {
  return std::find(arguments.begin(), arguments.end(), kSignInFlag) != arguments.end();
}

bool is_automation_launch(const std::vector<std::string>& arguments) {
  return std::find(arguments.begin(), arguments.end(), kAutomationFlag) != arguments.end();
}

std::vector<std::filesystem::path> launch_file_list(const std::vector<std::string>& arguments,
                                                    const std::optional<std::filesystem::path>& working_directory) {
  std::vector<std::filesystem::path> files;
  for (const std::string& argument : arguments) {
    if (argument.empty()) continue;
    std::filesystem::path candidate = argument;
    // "a.png" with "/home/u" becomes "/home/u/a.png"; without a folder it stays relative, and stat
    // resolves it against this process's own working directory.
    if (argument.front() != '/' && working_directory) candidate = *working_directory / argument;
    struct stat info {};
    // Flags such as "--autostart" drop out here as well, as long as no regular file bears that
    // name.
    if (::stat(candidate.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
    // Compares path texts, not files, so a symbolic link and its target are both kept.
    const bool seen = std::any_of(files.begin(), files.end(), [&](const auto& kept) { return path_equals(kept, candidate); });
    if (!seen) files.push_back(std::move(candidate));
  }
  return files;
}

}  // namespace korvane
