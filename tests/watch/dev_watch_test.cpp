/*
 * Runs the developer tool's watch and invoke commands as real processes and checks their output,
 * their exit status and the files they leave. DevWatch is for runs that are followed or killed
 * midway: it starts the child, read_until() collects its lines, and stop_with() signals and reaps
 * it. run_process() is for runs that end by themselves. Runs given the same WatchFolders share a
 * configuration folder, which is how a later --restore finds what an earlier run saved.
 */
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "json/read.h"
#include "watch/records/watch_config_json.h"
#include "watch_test_support.h"
#include "worker_harness.h"

namespace korvane {
namespace {

using namespace std::chrono_literals;
using test::WatchFolders;

// korvane-dev watch as a child process whose output is read line by line as it comes.
class DevWatch {
 public:
  // Starts the tool with the test's own environment, except that HOME and XDG_CONFIG_HOME point
  // below folders.temp. The folders must outlive the child.
  DevWatch(const std::vector<std::string>& args, const WatchFolders& folders) {
    std::vector<std::string> argv{test::dev_tool_path().string(), "watch"};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string entry = *e;
      // rfind from position 0 matches at the front alone, so an entry such as MY_HOME=x is kept.
      // The old entries are left out because with a name listed twice it would be open which value
      // the child sees.
      if (entry.rfind("HOME=", 0) != 0 && entry.rfind("XDG_CONFIG_HOME=", 0) != 0) env.push_back(entry);
    }
    env.push_back("HOME=" + (folders.temp / "home").string());
    env.push_back("XDG_CONFIG_HOME=" + (folders.temp / "config").string());
    // Both arrays point into `argv` and `env`, which must not change from here on. They are built
    // before the fork so that the child has nothing to allocate: a lock held by another thread at
    // that moment would stay locked in the child.
    std::vector<char*> argv_c, env_c;
    for (std::string& a : argv) argv_c.push_back(a.data());
    argv_c.push_back(nullptr);
    for (std::string& e : env) env_c.push_back(e.data());
    env_c.push_back(nullptr);
    int fds[2];
    EXPECT_EQ(pipe2(fds, O_CLOEXEC), 0);
    pid_ = fork();
    if (pid_ == 0) {
      // The copy made by dup2 lacks the close-on-exec flag, so stdout stays open in the new
      // program while both original pipe ends close.
      dup2(fds[1], STDOUT_FILENO);
      execve(argv_c[0], argv_c.data(), env_c.data());
      // Reached when execve fails. _exit skips the exit handlers and stream buffers that the child
      // has copied from the test; 127 is the shell's status for a command it can't find.
      _exit(127);
    }
    // Without this the parent would itself keep the pipe open, and read_until() would not see the
    // end of output.
    close(fds[1]);
    out_ = fds[0];
  }
  ~DevWatch() {
    // stop_with() leaves -1 here, as does a failed fork. The test matters, since kill(-1, ...)
    // signals every process the caller is allowed to signal.
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(out_);
  }

  // Reads output until `done` holds for the lines so far; false on timeout or end of output.
  bool read_until(const std::function<bool(const std::vector<std::string>&)>& done,
                  std::chrono::milliseconds timeout = 30s) {
    // The deadline is set once, so output that trickles in doesn't extend the timeout.
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!done(lines)) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      if (left <= 0ms) return false;
      pollfd p{out_, POLLIN, 0};
      // Wakes now and then too, for conditions on the file system rather than on the output.
      if (poll(&p, 1, static_cast<int>(std::min<std::chrono::milliseconds>(left, 100ms).count())) <= 0) continue;
      char chunk[4096];
      // poll also wakes when the other end is closed, and read then gives 0. The condition gets a
      // last look in that case, because it may depend on files rather than on lines.
      const ssize_t n = read(out_, chunk, sizeof chunk);
      if (n <= 0) return done(lines);
      // A chunk can end in mid-line, and the rest waits in pending_ for its newline: "ab\ncd" and
      // then "e\n" give the lines "ab" and "cde". A last line without a newline does not reach
      // `lines`.
      pending_.append(chunk, static_cast<std::size_t>(n));
      for (std::size_t nl; (nl = pending_.find('\n')) != std::string::npos;) {
        lines.push_back(pending_.substr(0, nl));
        pending_.erase(0, nl + 1);
      }
    }
    return true;
  }

  // Sends a signal and waits for the exit status (128 + signal when killed by it).
  int stop_with(int signal) {
    kill(pid_, signal);
    int status = 0;
    waitpid(pid_, &status, 0);
    // Tells the destructor that the child is reaped, so call this once per object. out_ stays
    // open, and what is still in the pipe can be read afterwards.
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  // Grows over all calls of read_until() and is not cleared between them, so a condition sees the
  // output from the start.
  std::vector<std::string> lines;

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  std::string pending_;
};

std::size_t count_prefix(const std::vector<std::string>& lines, const std::string& prefix) {
  return static_cast<std::size_t>(
      std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
}

// Two runs share the same folders. The first is killed with SIGKILL, which leaves it no chance to
// clean up, and the second has to carry on from what is on disk.
TEST(DevWatch, KilledAfterItsSuccessesAndRestoredNeverConvertsThoseAgain) {
  WatchFolders folders;
  const std::vector<std::string> names = {"a.jpg", "b.png", "c.jpg", "d.png"};
  for (const std::string& name : names) test::put_picture(name.ends_with(".jpg") ? "photo.jpg" : "photo.png", folders.in / name);
  WatchConfig config = test::live_config(folders);
  config.processExisting = true;
  test::write_file_text(folders.temp / "config.json", write_watch_config_json(config));

  std::vector<std::string> converted;
  {
    DevWatch first({(folders.temp / "config.json").string()}, folders);
    // Counts events of whatever kind; the loop below then requires each to be a success. One chunk
    // can bring several lines, so more than two may have arrived, and `converted` is built from
    // the lines themselves.
    ASSERT_TRUE(first.read_until([](const auto& lines) { return count_prefix(lines, "watch-event ") >= 2; }));
    EXPECT_EQ(first.stop_with(SIGKILL), 128 + SIGKILL);
    for (const std::string& line : first.lines) {
      ASSERT_EQ(line.rfind("watch-event {\"kind\":\"success\"", 0), 0u) << line;
      for (const std::string& name : names) {
        if (line.find("/in/" + name) != std::string::npos) converted.push_back(name);
      }
    }
  }
  ASSERT_GE(converted.size(), 2u);

  // A file may have been finished (ledger written) after the last event the test read and
  // before the kill, so "remaining" is what has no output yet; the restored watch converts
  // those, and never one whose success was reported.
  auto all_outputs_exist = [&] {
    return std::all_of(names.begin(), names.end(), [&](const std::string& name) {
      return std::filesystem::exists(folders.out / (name.substr(0, name.find('.')) + ".avif"));
    });
  };
  DevWatch second({"--restore"}, folders);
  // Waits for the files and not for events, as a picture finished just before the kill gives no
  // event in this run.
  ASSERT_TRUE(second.read_until([&](const auto&) { return all_outputs_exist(); })) << ::testing::PrintToString(second.lines);
  std::this_thread::sleep_for(1500ms);  // a file converted twice would show by now
  // Status 0 instead of 128 + 15 shows that the tool handles SIGTERM and ends by itself.
  EXPECT_EQ(second.stop_with(SIGTERM), 0);
  // The condition can't hold, so this just drains the pipe until the end of output or for 500 ms;
  // the false it returns is expected.
  second.read_until([](const auto&) { return false; }, 500ms);
  ASSERT_FALSE(second.lines.empty());
  EXPECT_EQ(second.lines[0].rfind("watch-restored {\"watchDir\":\"" + folders.in.string() + "\"", 0), 0u)
      << second.lines[0];
  EXPECT_NE(second.lines[0].find("\"restored\":true"), std::string::npos);
  for (std::size_t i = 1; i < second.lines.size(); ++i) {
    EXPECT_EQ(second.lines[i].rfind("watch-event {\"kind\":\"success\"", 0), 0u) << second.lines[i];
  }
  for (const std::string& name : converted) {
    for (const std::string& line : second.lines) EXPECT_EQ(line.find("/in/" + name), std::string::npos) << line;
    // A repeated conversion could also show as a numbered copy, a-1.avif beside a.avif.
    EXPECT_FALSE(std::filesystem::exists(folders.out / (name.substr(0, name.find('.')) + "-1.avif"))) << name;
  }
  for (const std::string& name : names) {
    EXPECT_TRUE(test::avif_info_ok(folders.out / (name.substr(0, name.find('.')) + ".avif"))) << name;
  }
}

// Tells the exit statuses apart: 2 for missing arguments, 1 when there is nothing to restore or
// the configuration is refused, 0 for a timed run that completes.
TEST(DevWatch, UsageAndRefusals) {
  WatchFolders folders;
  const test::ProcessResult usage = test::run_process({test::dev_tool_path().string(), "watch"});
  EXPECT_EQ(usage.status, 2);
  EXPECT_EQ(usage.err, "usage: korvane-dev watch (CONFIG.json | --restore) [--seconds N]\n");
  const std::map<std::string, std::string> env = {{"HOME", (folders.temp / "home").string()},
                                                  {"XDG_CONFIG_HOME", (folders.temp / "config").string()}};
  const test::ProcessResult none = test::run_process({test::dev_tool_path().string(), "watch", "--restore"}, env);
  EXPECT_EQ(none.status, 1);
  WatchConfig config = test::live_config(folders);
  // 0 lies just below the accepted range of 1 to 1440.
  config.schedule = WatchSchedule::interval(0);
  test::write_file_text(folders.temp / "bad.json", write_watch_config_json(config));
  const test::ProcessResult refused =
      test::run_process({test::dev_tool_path().string(), "watch", (folders.temp / "bad.json").string()}, env);
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err, "The interval must be between 1 and 1440 minutes.\n");
  config.schedule = WatchSchedule::live();
  test::write_file_text(folders.temp / "good.json", write_watch_config_json(config));
  // A run of 0 seconds prints nothing, yet it must have saved the configuration, which the check
  // for watch.json confirms.
  const test::ProcessResult timed = test::run_process(
      {test::dev_tool_path().string(), "watch", (folders.temp / "good.json").string(), "--seconds", "0"}, env);
  EXPECT_EQ(timed.status, 0);
  EXPECT_EQ(timed.out, "");
  EXPECT_TRUE(std::filesystem::exists(folders.temp / "config/Korvane/watch.json"));
}

// Each invoke is a process of its own, so a watch started by one is gone in the next. What carries
// over is what was saved in the folders that `env` names.
TEST(DevWatch, TheCommandsThroughInvokeAndARestoreOfAMissingFolder) {
  WatchFolders folders;
  const std::map<std::string, std::string> env = {{"HOME", (folders.temp / "home").string()},
                                                  {"XDG_CONFIG_HOME", (folders.temp / "config").string()}};
  const std::string dev = test::dev_tool_path().string();
  EXPECT_EQ(test::run_process({dev, "invoke", "get_watch_status"}, env).out, "ok null\n");
  // Stopping with no watch running still sends the event, and the command answers false.
  EXPECT_EQ(test::run_process({dev, "invoke", "stop_watch_folder"}, env).out, "event watch-stopped null\nok false\n");
  WatchConfig config = test::live_config(folders);
  config.schedule = WatchSchedule::interval(0);
  const test::ProcessResult refused = test::run_process(
      {dev, "invoke", "start_watch_folder", "{\"config\":" + json::to_text(config) + "}"}, env);
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.out, "error \"The interval must be between 1 and 1440 minutes.\"\n");
  // The time comes back as "06:30", so the test also covers the padding of the hour.
  config.schedule = WatchSchedule::daily("6:30");
  const test::ProcessResult ok = test::run_process(
      {dev, "invoke", "start_watch_folder", "{\"config\":" + json::to_text(config) + "}"}, env);
  EXPECT_EQ(ok.status, 0) << ok.out << ok.err;
  EXPECT_EQ(ok.out.rfind("ok {\"watchDir\":\"" + folders.in.string() + "\"", 0), 0u) << ok.out;
  EXPECT_NE(ok.out.find("\"schedule\":{\"kind\":\"daily\",\"time\":\"06:30\"}"), std::string::npos) << ok.out;
  // Replaces the saved daily schedule, which might give the restore below nothing to do within its
  // one second.
  config.schedule = WatchSchedule::live();
  EXPECT_EQ(test::run_process({dev, "invoke", "start_watch_folder", "{\"config\":" + json::to_text(config) + "}"}, env)
                .status,
            0);

  // The saved watch now names a folder that is gone: restored, then paused at its first scan.
  std::filesystem::rename(folders.in, folders.temp / "gone");
  const test::ProcessResult restored = test::run_process({dev, "watch", "--restore", "--seconds", "1"}, env);
  // The missing folder is reported as an error event in the output, while the run itself still
  // counts as a success.
  EXPECT_EQ(restored.status, 0);
  EXPECT_NE(restored.out.find("watch-restored {\"watchDir\":\"" + folders.in.string()), std::string::npos)
      << restored.out;
  EXPECT_NE(restored.out.find("watch-event {\"kind\":\"error\",\"inputPath\":\"" + folders.in.string() +
                              "\",\"error\":\"The watched folder can't be opened."),
            std::string::npos)
      << restored.out;
}

}  // namespace
}  // namespace korvane
