/*
 * Checks the helpers behind importing and exporting files: splitting a path into name, stem and
 * extension, the exact wording of user-facing errors, and the choice of an unused sibling name.
 * The path and text tests compare fixed inputs with expected values. The sibling tests create real
 * files in scratch folders and look at which number comes back, and the last one uses up the
 * numbers to reach the clock-based name.
 */
#include "converter/output/import_export.h"

#include <gtest/gtest.h>

#include "converter/paths/path_parts.h"
#include "output_test_util.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

TEST(ImportExport, LowercaseExtension) {
  // The extension is what follows the last dot of the last name, so a.tar.GZ gives gz. Lowering
  // touches ASCII letters and leaves other characters alone: the two bytes of É stay while the T
  // after them becomes t. An extension with invalid UTF-8 gives the same empty string as having
  // none.
  const std::pair<const char*, const char*> cases[] = {
      {"presets.JSON", "json"}, {"/x/README", ""},          {"/x/.json", ""},         {"/x/a.tar.GZ", "gz"},
      {"/x/a.", ""},            {"/x/a.J\xFF", ""},         {"/x/a.\xC3\x89T", "\xC3\x89t"}, {"/", ""},
      {"/x/..", ""},            {"/x/report.CSV/", "csv"},  {"", ""},
  };
  for (const auto& [path, expected] : cases) EXPECT_EQ(lowercase_extension(path), expected) << path;
}

TEST(ImportExport, PathParts) {
  struct Case {
    const char* path;
    // nullopt and an empty string mean different things: "/x/a." has an empty extension, while
    // "notes" has none.
    std::optional<std::string_view> name, stem, extension;
  };
  const Case cases[] = {
      {"/x/photo.png", "photo.png", "photo", "png"}, {"notes", "notes", "notes", std::nullopt},
      {"/x/.json", ".json", ".json", std::nullopt},  {"/x/a.", "a.", "a", ""},
      {"/x/a.b/", "a.b", "a", "b"},                  {"/x/a.b/.", "a.b", "a", "b"},
      {"/", std::nullopt, std::nullopt, std::nullopt}, {"/x/..", std::nullopt, std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(path_file_name(c.path), c.name) << c.path;
    EXPECT_EQ(path_file_stem(c.path), c.stem) << c.path;
    EXPECT_EQ(path_extension(c.path), c.extension) << c.path;
  }
}

TEST(ImportExport, Texts) {
  EXPECT_EQ(import_too_large_text(2000000), "The file is too large to import (2000000 bytes; the limit is 1 MB).");
  // The invalid byte of the path appears as U+FFFD (EF BF BD), which keeps the message valid
  // UTF-8.
  EXPECT_EQ(read_error_text("/x/a\xFF.json", IoError::from_errno(2)),
            "Failed to read /x/a\xEF\xBF\xBD.json: No such file or directory (os error 2)");
  EXPECT_EQ(export_write_error_text(IoError::from_errno(28), "/x/r.csv"),
            "Failed to write /x/r.csv: No space left on device (os error 28)");
  // An empty optional stands for a write without an error and must not turn into a text.
  EXPECT_EQ(export_write_error_text(std::optional<IoError>{}, "/x/r.csv"), std::nullopt);

  auto bad = require_utf8_text("ab\xFF", "/x/p.json");
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(error_user_text(bad.error()), "/x/p.json is not UTF-8 text.");
  auto empty = require_utf8_text("", "/x/p.json");
  ASSERT_TRUE(empty.ok());
  EXPECT_EQ(*empty, "");

  auto root = export_folder_of("/");
  ASSERT_FALSE(root.ok());
  EXPECT_EQ(error_user_text(root.error()), "Export path has no folder: /");
  auto bare = export_folder_of("report.csv");
  ASSERT_FALSE(bare.ok());
  EXPECT_EQ(error_user_text(bare.error()), "Export path has no folder: report.csv");
  auto folder = export_folder_of("/x/report.csv");
  ASSERT_TRUE(folder.ok());
  EXPECT_EQ(*folder, fs::path("/x"));

  Result<int> failed = io_error_to_error(IoError::from_errno(13));
  auto mapped = map_export_write_error(std::move(failed), "/x/r.csv");
  ASSERT_FALSE(mapped.ok());
  EXPECT_EQ(error_user_text(mapped.error()), "Failed to write /x/r.csv: Permission denied (os error 13)");
}

TEST(ImportExport, FreeSiblingPath) {
  test::TempDir dir;
  test::touch(dir / "list.csv");
  test::touch(dir / "list-1.csv");
  test::touch(dir / "list-2.csv");
  // Numbers are tried upwards from 1, so with 1 and 2 on disk the answer is 3. The next check
  // shows that the plain name is not offered even when it is free: notes does not exist, yet
  // notes-1 comes back.
  EXPECT_EQ(free_sibling_path(dir / "list.csv"), dir / "list-3.csv");
  EXPECT_EQ(free_sibling_path(dir / "notes"), dir / "notes-1");
  // Extension and stem keep their spelling and raw bytes.
  EXPECT_EQ(free_sibling_path(dir / "R\xFF.CSV"), dir / "R\xFF-1.CSV");

  fs::create_symlink(dir / "nowhere", dir / "other-1.csv");  // dangling: counts as free
  EXPECT_EQ(free_sibling_path(dir / "other.csv"), dir / "other-1.csv");
  EXPECT_EQ(numbered_variant_path("a", std::nullopt, "/x/y", 7), fs::path("/x/a-7"));
  EXPECT_EQ(numbered_variant_path("a", std::string_view("txt"), "/x/y.txt", 12), fs::path("/x/a-12.txt"));
  EXPECT_TRUE(path_exists(dir / "list.csv"));
  EXPECT_FALSE(path_exists(dir / "other-1.csv"));
}

TEST(ImportExport, FreeSiblingPathFallsBackToTheClock) {
  test::MemoryScratchDir dir;
  for (int n = 1; n <= 9999; ++n) test::touch(dir.path() / ("r-" + std::to_string(n) + ".txt"));
  const auto before = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::system_clock::now().time_since_epoch()).count();
  const std::string name = free_sibling_path(dir.path() / "r.txt").filename().string();
  ASSERT_TRUE(name.starts_with("r-") && name.ends_with(".txt")) << name;
  // Dropping "r-" leaves the number in front, and stoll stops at ".txt". The clock was read before
  // the call, so the millisecond value in the name cannot be smaller.
  EXPECT_GE(std::stoll(name.substr(2)), before);
}

}  // namespace
}  // namespace korvane
