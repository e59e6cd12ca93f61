/*
 * Tests moving an original to the Trash: the path is checked first, then handed to a service, and
 * afterwards the file must really be gone. Most tests pass a fake service to move_to_trash_with;
 * the last one calls move_to_trash and looks into a real Trash folder.
 */
#include "converter/runner/move_to_trash.h"

#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/trash.h"
#include "support/test_support.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

struct FakeTrash {
  int calls = 0;
  bool remove = true;
  std::string error;  // non-empty: the service fails with it
  // The returned function points back to this object, which must outlive it.
  TrashFn fn() {
    return [this](const fs::path& path) {
      ++calls;
      // Checked before the removal, so a refused file stays on disk.
      if (!error.empty()) return platform::Outcome::failure(error);
      if (remove) fs::remove(path);
      return platform::Outcome::success();
    };
  }
};

TEST(MoveToTrash, OnlyOrdinaryFilesAreHandedToTheService) {
  test::TempDir dir;
  test::write_file_text(dir / "photo.jpg", "x");
  fs::create_directory(dir / "folder");
  // The link points to an ordinary file, so a check that followed links would let it through.
  fs::create_symlink(dir / "photo.jpg", dir / "link.jpg");

  struct Case {
    std::string name;
    std::string error;
  };
  const Case cases[] = {
      {"missing.jpg", "the file could not be found (No such file or directory (os error 2))"},
      {"folder", "it is not an ordinary file"},
      {"link.jpg", "it is not an ordinary file"},
  };
  for (const Case& c : cases) {
    FakeTrash trash;
    const platform::Outcome outcome = move_to_trash_with(dir / c.name, trash.fn());
    EXPECT_FALSE(outcome.ok()) << c.name;
    EXPECT_EQ(outcome.error(), c.error) << c.name;
    EXPECT_EQ(trash.calls, 0) << c.name;
  }
  EXPECT_TRUE(fs::exists(dir / "photo.jpg"));
}

TEST(MoveToTrash, TheServiceMustReallyTakeTheFile) {
  test::TempDir dir;
  test::write_file_text(dir / "photo.jpg", "x");

  // The first two services leave photo.jpg in place, so the third can still take it.
  FakeTrash refusing;
  refusing.error = "Trash is full";
  EXPECT_EQ(move_to_trash_with(dir / "photo.jpg", refusing.fn()).error(), "Trash is full");

  FakeTrash pretending;
  pretending.remove = false;
  // The service reported success, so this error comes from looking at the file again afterwards.
  EXPECT_EQ(move_to_trash_with(dir / "photo.jpg", pretending.fn()).error(), "the Trash did not take it");

  FakeTrash working;
  EXPECT_TRUE(move_to_trash_with(dir / "photo.jpg", working.fn()).ok());
  EXPECT_FALSE(fs::exists(dir / "photo.jpg"));
}

TEST(MoveToTrash, TheDesktopTrashReceivesTheFile) {
  test::TempDir dir;
  // The Trash lives in the data folder; GIO reads the variable on first use in this process.
  ASSERT_EQ(setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1), 0);
  fs::create_directories(dir / "data");
  test::write_file_text(dir / "photo one.jpg", "picture bytes");
  const platform::Outcome outcome = move_to_trash(dir / "photo one.jpg");
  ASSERT_TRUE(outcome.ok()) << outcome.error();
  EXPECT_FALSE(fs::exists(dir / "photo one.jpg"));
  EXPECT_EQ(test::read_file_text(dir / "data" / "Trash" / "files" / "photo one.jpg"), "picture bytes");
  // The desktop Trash layout pairs each stored file with an info record of the same name.
  EXPECT_TRUE(fs::exists(dir / "data" / "Trash" / "info" / "photo one.jpg.trashinfo"));
}

}  // namespace
}  // namespace korvane
