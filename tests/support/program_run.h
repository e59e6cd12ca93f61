/*
 * Starts a program as a child process and follows it to its exit, for tests that must act while it
 * runs. The constructor sends the child's output to two files in a temporary folder, so out() and
 * err() can read it before the end too. wait() polls for the exit and keeps the status, which
 * terminate() and the destructor build on.
 */
#pragma once

// A program started as a child process for the desktop tests, its output in files, and a
// wait for a condition.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/test_support.h"

extern char** environ;

namespace korvane::test {

class ProgramRun {
 public:
  using Clock = std::chrono::steady_clock;

  // Starts `program` with the arguments, in the test's environment without the variables in
  // `unset` and with those of `set`.
  ProgramRun(const std::filesystem::path& program, const std::vector<std::string>& args,
             const std::vector<std::string>& unset = {}, const std::map<std::string, std::string>& set = {}) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string entry(*e);
      bool removed = false;
      // The "=" keeps a name from matching a longer one: unsetting HOME leaves HOMEPAGE alone.
      // Names in `set` are dropped as well, so the child gets one value for each.
      for (const std::string& name : unset) removed = removed || entry.rfind(name + "=", 0) == 0;
      for (const auto& [name, value] : set) removed = removed || entry.rfind(name + "=", 0) == 0;
      if (!removed) env.push_back(entry);
    }
    for (const auto& [name, value] : set) env.push_back(name + "=" + value);
    std::vector<std::string> argv_text{program.string()};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // These pointers lead into the strings of argv_text, which must not change or grow before the
    // spawn.
    for (auto& text : argv_text) argv.push_back(text.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& text : env) envp.push_back(text.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, (output_ / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, (output_ / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    started_ = Clock::now();
    EXPECT_EQ(posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
  }
  ~ProgramRun() {
    // A child that wait() has reaped must not be signalled: its pid may belong to another process
    // by now.
    if (!status_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  ProgramRun(const ProgramRun&) = delete;
  ProgramRun& operator=(const ProgramRun&) = delete;

  // The exit status (128 + the signal for a killed one), once it ended within the time.
  std::optional<int> wait(std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (!status_) {
      int raw = 0;
      if (waitpid(pid_, &raw, WNOHANG) == pid_) {
        // A child ended by SIGKILL (9) gives 137. Once set, the status is kept, so later calls
        // return it at once.
        status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
        ended_ = Clock::now();
        break;
      }
      // Checked after the poll, so even a zero timeout looks at the child once.
      if (Clock::now() >= deadline) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return status_;
  }
  std::optional<int> terminate(std::chrono::milliseconds timeout) {
    kill(pid_, SIGTERM);
    return wait(timeout);
  }
  // Holds only after wait() returned a status, and may include up to one polling pause after the
  // real exit.
  std::chrono::milliseconds ran_for() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(ended_ - started_);
  }
  pid_t pid() const { return pid_; }
  std::string out() const { return read_file_text(output_ / "out"); }
  std::string err() const { return read_file_text(output_ / "err"); }

 private:
  TempDir output_;
  pid_t pid_ = 0;
  Clock::time_point started_;
  Clock::time_point ended_;
  std::optional<int> status_;
};

// Whether `done` answers true within the time, asking every 50 ms.
inline bool eventually(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

}  // namespace korvane::test
