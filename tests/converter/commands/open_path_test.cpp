/*
 * Checks which path is handed to the desktop when a file or folder is opened, and what reply comes
 * back. Two tests go through the real desktop lookup, with a small script installed as the default
 * for folders; since a launch runs apart from the caller, they poll the script's log to see it.
 * The last test passes in a function in place of the desktop, so it can read the target directly
 * and make opening fail.
 */
#include "converter/commands/open_path.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "converter/commands/command_test_support.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

// A handler installed as the desktop's default for folders: a script that appends each path
// it is given to a log. The desktop files go where GIO looks in this test process.
class RecordingFolderHandler {
 public:
  RecordingFolderHandler() {
    const test::DesktopFolders& folders = test::desktop_folders();
    fs::create_directories(folders.data_home() / "applications");
    // Nothing here empties the log, so opened() counts each line it holds, including lines written
    // before this object was made.
    log_ = folders.root / "opened.log";
    const fs::path script = folders.root / "record-open";
    // The quotes around $1 keep a path with spaces in one piece, and each launch appends one line.
    test::write_file_text(script, "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + log_.native() + "'\n");
    // The desktop entry runs the script as a program, so it needs the execute bit.
    fs::permissions(script, fs::perms::owner_all);
    // %f hands over a single local path, which becomes the script's $1. The entry claims
    // inode/directory and no other type.
    test::write_file_text(folders.data_home() / "applications" / "korvane-test-opener.desktop",
                          "[Desktop Entry]\nType=Application\nName=Recording opener\nExec=" + script.native() +
                              " %f\nMimeType=inode/directory;\nNoDisplay=true\n");
    // Declaring the type makes the entry a candidate; this list makes it the default.
    test::write_file_text(folders.config_home() / "mimeapps.list",
                          "[Default Applications]\ninode/directory=korvane-test-opener.desktop\n");
  }

  // The paths opened so far, waiting until there are `count` of them (at most ten seconds).
  std::vector<std::string> opened(std::size_t count) const {
    std::vector<std::string> lines;
    for (int i = 0; i < 1000; ++i) {
      // The whole log is read again in each round, so lines from the round before must go first.
      lines.clear();
      // Until the first launch the log may not exist; the stream then yields no lines and the wait
      // goes on.
      std::ifstream in(log_);
      for (std::string line; std::getline(in, line);) lines.push_back(line);
      // More lines than asked for are returned too, so an unexpected launch shows up when the
      // caller compares the list.
      if (lines.size() >= count) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // After the last round this returns what there is, and the caller's comparison fails instead
    // of hanging.
    return lines;
  }

 private:
  fs::path log_;
};

TEST(OpenPath, OpensTheFolderOfAFileOrTheFolderItself) {
  const RecordingFolderHandler handler;
  test::TempDir dir;
  fs::create_directories(dir / "photos" / "sub");
  fs::create_directories(dir / "links");
  test::write_file_text(dir / "photos" / "a.jpg", "x");
  // The link and its target sit in different folders. The expected folder is links, so the link
  // must not be resolved before its parent is taken.
  fs::create_symlink(dir / "photos" / "a.jpg", dir / "links" / "a-link.jpg");

  // Each launch runs on its own; waiting for its line keeps the log in the order of the calls.
  EXPECT_EQ(open_path((dir / "missing.jpg").native()),
            CommandReply::error("Path does not exist: " + (dir / "missing.jpg").native()));
  EXPECT_EQ(open_path((dir / "photos" / "a.jpg").native()), CommandReply::null());
  EXPECT_EQ(handler.opened(1).size(), 1u);
  EXPECT_EQ(open_path((dir / "links" / "a-link.jpg").native()), CommandReply::null());
  EXPECT_EQ(handler.opened(2).size(), 2u);
  EXPECT_EQ(open_path((dir / "photos" / "sub").native()), CommandReply::null());

  // The missing path launched nothing.
  EXPECT_EQ(handler.opened(3), (std::vector<std::string>{(dir / "photos").native(), (dir / "links").native(),
                                                         (dir / "photos" / "sub").native()}));
}

TEST(OpenPath, AKindWithoutAHandlerFails) {
  const RecordingFolderHandler handler;
  // /dev/null exists, so the existence check passes, but it is neither a regular file nor a
  // folder, and the handler above serves folders alone.
  const CommandReply reply = open_path("/dev/null");
  EXPECT_FALSE(reply.ok());
  EXPECT_TRUE(reply.text().starts_with("Failed to open path: ")) << reply.text();
  // Some reason has to follow the prefix.
  EXPECT_GT(reply.text().size(), std::string("Failed to open path: ").size());
}

TEST(OpenPath, TheTargetHandedToTheDesktop) {
  test::TempDir dir;
  test::write_file_text(dir / "a.png", "x");
  // A link whose target does not exist counts as a missing path, although the link itself is
  // there.
  fs::create_symlink("missing-target", dir / "broken-link");
  struct Case {
    std::string path;
    std::optional<fs::path> target;  // none: nothing is opened
    std::string reply_error;
  };
  const std::vector<Case> cases = {
      {(dir / "a.png").native(), dir.path(), ""},
      {dir.path().native(), dir.path(), ""},
      {(dir / "broken-link").native(), std::nullopt, "Path does not exist: " + (dir / "broken-link").native()},
      {"", std::nullopt, "Path does not exist: "},
  };
  for (const Case& c : cases) {
    std::vector<fs::path> targets;
    const OpenWithSystemFn record = [&](const fs::path& target) {
      targets.push_back(target);
      return platform::Outcome::success();
    };
    const CommandReply reply = open_path(c.path, record);
    // An empty reply_error stands for the null reply of a successful call.
    EXPECT_EQ(reply, c.reply_error.empty() ? CommandReply::null() : CommandReply::error(c.reply_error)) << c.path;
    // Compares the full list, so a second call to the opener or a call for a missing path fails as
    // well.
    EXPECT_EQ(targets, c.target ? std::vector<fs::path>{*c.target} : std::vector<fs::path>{}) << c.path;
  }
  // The opener's own message is passed on behind the prefix.
  const OpenWithSystemFn refusing = [](const fs::path&) { return platform::Outcome::failure("No handler for it"); };
  EXPECT_EQ(open_path(dir.path().native(), refusing), CommandReply::error("Failed to open path: No handler for it"));
}

}  // namespace
}  // namespace korvane
