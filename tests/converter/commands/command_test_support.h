#pragma once

#include <filesystem>
#include <functional>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "converter/commands/command_frame.h"
#include "json/value.h"
#include "support/test_support.h"

namespace korvane {

// How a reply shows in a failed expectation: its kind and its text (a long text cut short).
inline void PrintTo(const CommandReply& reply, std::ostream* out) {
  const std::string& text = reply.text();
  *out << (reply.ok() ? "value " : "error ") << (text.size() > 300 ? text.substr(0, 300) + "..." : text);
}

}  // namespace korvane

namespace korvane::test {

// Runs every body on a thread of its own; joins them all when it goes away.
class ThreadSpawner {
 public:
  ~ThreadSpawner() { join(); }

  BlockingSpawn spawn() {
    return [this](std::function<void()> body) {
      std::lock_guard lock(mutex_);
      threads_.emplace_back(std::move(body));
    };
  }
  void join() {
    std::vector<std::thread> threads;
    {
      std::lock_guard lock(mutex_);
      threads.swap(threads_);
    }
    for (std::thread& thread : threads) thread.join();
  }

 private:
  std::mutex mutex_;
  std::vector<std::thread> threads_;
};

// HOME and every XDG folder of this test process, in one temporary folder on disk (the
// Trash refuses other file systems) made before the first test runs and removed after the
// last. GIO reads them once per process, so they never change while tests run.
struct DesktopFolders {
  std::filesystem::path root;
  std::filesystem::path home() const { return root / "home"; }
  std::filesystem::path data_home() const { return root / "data"; }
  std::filesystem::path config_home() const { return root / "config"; }
  std::filesystem::path trash_files() const { return data_home() / "Trash" / "files"; }
};
const DesktopFolders& desktop_folders();

// A copy of a fixture picture under a new name (folders made as needed).
std::filesystem::path copy_fixture(const std::string& name, const std::filesystem::path& to);
// A copy of one of the photographs in examples/.
std::filesystem::path copy_example(const std::string& name, const std::filesystem::path& to);

// The JSON text of a reply or event, parsed (a test failure when it is not JSON).
json::Value parse_json(const std::string& text);
// A member of an object (a test failure, and null, when it is missing).
const json::Value& member(const json::Value& object, const char* key);
// The texts under `key` of each object in a list.
std::vector<std::string> texts_of(const json::Value& list, const char* key);

}  // namespace korvane::test
