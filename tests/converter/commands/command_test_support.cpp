/*
 * Sets up a private desktop for the whole test process and holds helpers the command tests share.
 * A global googletest environment makes one temporary folder and points HOME and the XDG variables
 * into it, and desktop_folders() hands out the same paths for checks. call_by_name runs a command
 * through the default table and waits for its outcome, while the copy helpers put real pictures
 * where a test wants them.
 */
#include "converter/commands/command_test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "app/commands/command_list.h"
#include "converter/state/converter_state.h"
#include "json/writer.h"

namespace korvane::test {
namespace {

namespace fs = std::filesystem;

class DesktopEnvironment : public testing::Environment {
 public:
  void SetUp() override {
    temp_ = std::make_unique<TempDir>();
    folders_.root = temp_->path();
    const std::pair<const char*, fs::path> places[] = {
        {"HOME", folders_.home()},
        {"XDG_DATA_HOME", folders_.data_home()},
        {"XDG_CONFIG_HOME", folders_.config_home()},
        {"XDG_STATE_HOME", folders_.root / "state"},
        {"XDG_CACHE_HOME", folders_.root / "cache"},
        {"XDG_RUNTIME_DIR", folders_.root / "runtime"},
        {"XDG_DATA_DIRS", folders_.root / "system-data"},
        {"XDG_CONFIG_DIRS", folders_.root / "system-config"},
    };
    for (const auto& [name, folder] : places) {
      fs::create_directories(folder);
      setenv(name, folder.c_str(), 1);
    }
    // The XDG base directory rules want the runtime folder open to its owner alone; replace drops
    // the group and other bits that create_directories may have left, where add would keep them.
    fs::permissions(folders_.root / "runtime", fs::perms::owner_all, fs::perm_options::replace);
  }
  void TearDown() override { temp_.reset(); }

  const DesktopFolders& folders() const { return folders_; }

 private:
  std::unique_ptr<TempDir> temp_;
  DesktopFolders folders_;
};

// Registered while static objects are built, before main can start the tests. Googletest owns and
// deletes the object, so this pointer must not be deleted.
DesktopEnvironment* const environment =
    static_cast<DesktopEnvironment*>(testing::AddGlobalTestEnvironment(new DesktopEnvironment));

}  // namespace

const DesktopFolders& desktop_folders() { return environment->folders(); }

InvokeOutcome call_by_name(HeadlessApp& app, const std::string& command, const std::string& args) {
  InvokeOutcome outcome = invoke_and_wait(app, default_command_table(), command, parse_json(args), std::chrono::minutes(1));
  // An ASSERT cannot be used in a function that returns a value, so after a timeout the caller
  // still gets an outcome and goes on.
  EXPECT_TRUE(outcome.answered) << command;
  return outcome;
}

std::string json_quoted(const std::string& text) {
  std::string out;
  json::append_quoted(out, text);
  return out;
}

bool converter_is_free(const ConverterState& state) {
  return !state.converting.load() && !state.cancelRequested.load() && !state.paused.load();
}

std::vector<platform::RecordedEvent> named(const std::vector<platform::RecordedEvent>& events, std::string_view name) {
  std::vector<platform::RecordedEvent> found;
  for (const platform::RecordedEvent& event : events) {
    if (event.name == name) found.push_back(event);
  }
  return found;
}

fs::path copy_fixture(const std::string& name, const fs::path& to) {
  fs::create_directories(to.parent_path());
  fs::copy_file(fixture_path(name), to, fs::copy_options::overwrite_existing);
  return to;
}

fs::path copy_example(const std::string& name, const fs::path& to) {
  fs::create_directories(to.parent_path());
  fs::copy_file(fs::path(KORVANE_SOURCE_DIR) / "examples" / name, to, fs::copy_options::overwrite_existing);
  return to;
}

}  // namespace korvane::test
