/*
 * Checks which files scan_folder lists, in what order, how many it counts as unsupported and when
 * it refuses. touch builds folder trees out of empty files, and scan_of runs the command and
 * unpacks its JSON reply. As the files have no content, a picture is recognised by its name alone.
 * The larger trees probe the two bounds, the number of pictures and the depth of folders, which
 * end differently: too many pictures is an error, while folders that lie too deep are left out of
 * an ok reply.
 */
#include "converter/commands/scan_folder.h"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "converter/commands/command_test_support.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

// Creates missing parent folders as well, so a test can name a nested file directly. The assertion
// returns from touch only, not from the calling test.
void touch(const fs::path& path) {
  fs::create_directories(path.parent_path());
  const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0) << path;
  ::close(fd);
}

struct Scan {
  std::string base_dir;
  std::vector<std::string> files;
  std::uint64_t unsupported = 0;
};

Scan scan_of(const std::string& path, bool recursive) {
  const CommandReply reply = scan_folder(ScanFolderArgs{path, recursive});
  // Failure messages are cut short because a reply may hold a hundred thousand paths.
  EXPECT_TRUE(reply.ok()) << reply.text().substr(0, 200);
  Scan out;
  if (!reply.ok()) return out;
  EXPECT_TRUE(reply.text().starts_with(R"({"baseDir":)")) << reply.text().substr(0, 100);
  const json::Value value = test::parse_json(reply.text());
  out.base_dir = test::member(value, "baseDir").as_string();
  for (const json::Value& file : test::member(value, "files").as_array()) out.files.push_back(file.as_string());
  out.unsupported = test::member(value, "unsupported").as_u64();
  return out;
}

TEST(ScanFolder, NaturalOrderHiddenEntriesLinksAndTheUnsupportedCount) {
  test::TempDir dir;
  const fs::path root = dir / "photos";
  for (const char* name : {"img2.png", "img10.png", "Img1.png", "a1.jpg", "a01.jpg", "photo.HEIC", "notes.txt", "README",
                           ".hidden.jpg", ".korvn-0123456789abcdef0123456789abcdef.tmp", ".cache/inner.jpg",
                           "sub10/z.png", "sub2/y.png", "sub2/deeper/x.webp", "sub2/readme.md"}) {
    touch(root / name);
  }
  // Neither link may show up: link.png would add a picture, and following linked-folder would list
  // the files of sub2 twice.
  fs::create_symlink(root / "img2.png", root / "link.png");
  fs::create_directory_symlink(root / "sub2", root / "linked-folder");

  const std::string base = root.native();
  const Scan flat = scan_of(base, false);
  EXPECT_EQ(flat.base_dir, base);
  // Digits compare by value, so img2 precedes img10, and letter case is ignored, which puts Img1
  // between a1 and img2. For equal values the form with the leading zero comes first.
  EXPECT_EQ(flat.files, (std::vector<std::string>{base + "/a01.jpg", base + "/a1.jpg", base + "/Img1.png", base + "/img2.png",
                                                  base + "/img10.png", base + "/photo.HEIC"}));
  // notes.txt and README. Hidden files, links and folders are left out of this count as well as of
  // the list.
  EXPECT_EQ(flat.unsupported, 2u);

  const Scan deep = scan_of(base, true);
  std::vector<std::string> expected = flat.files;
  // A folder's own files come before those of its sub-folders, and sub2 with everything below it
  // precedes sub10. The third unsupported file is sub2/readme.md.
  expected.insert(expected.end(), {base + "/sub2/y.png", base + "/sub2/deeper/x.webp", base + "/sub10/z.png"});
  EXPECT_EQ(deep.files, expected);
  EXPECT_EQ(deep.unsupported, 3u);

  // The folder as the page sent it: a trailing separator stays, and a linked root is
  // followed while links inside it are not.
  const Scan slash = scan_of(base + "/", false);
  EXPECT_EQ(slash.base_dir, base + "/");
  ASSERT_FALSE(slash.files.empty());
  EXPECT_EQ(slash.files.front(), base + "/a01.jpg");
  // The link lies outside root, so it does not alter the tree being scanned. Listed paths keep the
  // link's name instead of its target's.
  fs::create_directory_symlink(root, dir / "shortcut");
  const Scan linked = scan_of((dir / "shortcut").native(), true);
  EXPECT_EQ(linked.files.size(), deep.files.size());
  EXPECT_EQ(linked.files.front(), (dir / "shortcut" / "a01.jpg").native());

  // The exact reply for a small folder.
  touch(dir / "small" / "b.png");
  touch(dir / "small" / "c.txt");
  const std::string small = (dir / "small").native();
  EXPECT_EQ(scan_folder(ScanFolderArgs{small, false}),
            CommandReply::value(R"({"baseDir":")" + small + R"(","files":[")" + small + R"(/b.png"],"unsupported":1})"));
}

TEST(ScanFolder, RefusalsReplyTheirTexts) {
  test::TempDir dir;
  touch(dir / "file.png");
  const std::string missing = (dir / "missing").native();
  const std::pair<std::string, std::string> cases[] = {
      {"photos", "Folder path must be absolute: photos"},
      {"", "Folder path must be absolute: "},
      {missing, "Cannot read folder " + missing + ": No such file or directory (os error 2)"},
      {(dir / "file.png").native(), "Not a folder: " + (dir / "file.png").native()},
  };
  for (const auto& [path, text] : cases) {
    EXPECT_EQ(scan_folder(ScanFolderArgs{path, true}), CommandReply::error(text)) << path;
  }
}

// A folder in memory when the machine has one: a hundred thousand files are made and
// removed several times faster there than on disk.
fs::path memory_folder_base() {
  std::error_code ec;
  // The error_code overload returns false where /dev/shm does not exist instead of throwing. The
  // folder must also be writable, otherwise the usual temporary folder is used.
  return fs::is_directory("/dev/shm", ec) && ::access("/dev/shm", W_OK) == 0 ? fs::path("/dev/shm") : fs::temp_directory_path();
}

TEST(ScanFolder, AtMostOneHundredThousandPictures) {
  std::string pattern = (memory_folder_base() / "korvane-scan-XXXXXX").native();
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  // Taken only after mkdtemp, which writes the final name over the X characters in pattern.
  const fs::path root = pattern;
  // Removes the files on every return from the test, including one caused by a failed assertion.
  struct Remove {
    fs::path path;
    ~Remove() { fs::remove_all(path); }
  } remove{root};
  for (int i = 0; i < 100000; ++i) touch(root / ("p" + std::to_string(i) + ".jpg"));
  const Scan all = scan_of(root.native(), false);
  EXPECT_EQ(all.files.size(), 100000u);
  // Natural order puts p9 at index 9 and p10 right behind it; plain text order would place p10
  // directly after p1.
  EXPECT_EQ(all.files[9], (root / "p9.jpg").native());
  EXPECT_EQ(all.files[10], (root / "p10.jpg").native());

  // Exactly 100000 pictures were accepted above. One more in a sub-folder tips the recursive scan
  // over, so the bound covers the whole tree, not each folder.
  touch(root / "sub" / "one-more.png");
  EXPECT_EQ(scan_folder(ScanFolderArgs{root.native(), true}),
            CommandReply::error("This folder holds more than 100000 images. Choose a smaller folder."));
}

TEST(ScanFolder, SubFoldersAreEnteredDownTo64LevelsBelow) {
  test::TempDir dir;
  fs::path level = dir / "tree";
  for (int depth = 0; depth <= 70; ++depth) {
    touch(level / ("level" + std::to_string(depth) + ".png"));
    level /= "d";
  }
  const Scan scan = scan_of((dir / "tree").native(), true);
  // Files level0 to level64 make 65, since the scanned folder itself is depth 0. The deepest is
  // last because a folder's files precede its sub-folders.
  ASSERT_EQ(scan.files.size(), 65u);
  EXPECT_TRUE(scan.files.back().ends_with("/level64.png")) << scan.files.back();
}

}  // namespace
}  // namespace korvane
