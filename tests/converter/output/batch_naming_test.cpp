/*
 * Checks where a batch puts its results: the folder derived from an input path, an optional output
 * folder and an optional base, then the file name built inside that folder. The tests run tables
 * of cases through one call and print the input when a case fails. Just the linked-base test
 * creates anything on disk; the other paths are plain text. The last two tests cover the
 * blank-text and parent-path helpers on their own.
 */
#include "converter/output/batch_naming.h"

#include <gtest/gtest.h>

#include "converter/paths/path_parts.h"
#include "output_test_util.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

TEST(BatchNaming, OutputFolderWithAnOutputDir) {
  struct Case {
    const char* input;
    std::optional<std::string> base;
    bool preserve;
    const char* expected;
  };
  // What remains of the input's folder after the base is appended to /out, so /in/a/B/C/x.png
  // under /in/a/ gives B/C. An unrelated, blank or absent base falls back to plain /out and is not
  // an error.
  const Case cases[] = {
      {"/in/a/B/x.png", "/in/A", true, "/out/B"},
      {"/in/a/B/C/x.png", "/in/a/", true, "/out/B/C"},
      {"/in/a/x.png", "/in/a", true, "/out"},
      {"/elsewhere/x.png", "/in/a", true, "/out"},
      {"/in/a/B/x.png", "/in/a", false, "/out"},
      {"/in/a/B/x.png", "   ", true, "/out"},
      {"/in/a/B/x.png", std::nullopt, true, "/out"},
      {"/in/a/../a/B/x.png", "/in/a", true, "/out"},  // ".." never matches lexically
  };
  for (const auto& c : cases) {
    auto folder = batch_output_folder(c.input, std::string("/out"), c.base, c.preserve);
    ASSERT_TRUE(folder.ok());
    // Compares raw text because path equality works by component and would let a doubled slash
    // pass.
    EXPECT_EQ(folder->native(), c.expected) << c.input;
  }
}

TEST(BatchNaming, PreservedStructureThroughALinkedBase) {
  test::TempDir dir;
  const fs::path real = fs::canonical(dir.path()) / "real";
  test::touch(real / "Sub" / "x.png");
  fs::create_directory_symlink(real, dir / "link");
  // By spelling alone the input does not lie under dir/link, so Sub survives only if the link is
  // resolved before the comparison.
  auto folder = batch_output_folder(real / "Sub" / "x.png", std::string("/out"), (dir / "link").string(), true);
  ASSERT_TRUE(folder.ok());
  EXPECT_EQ(*folder, fs::path("/out/Sub"));
}

TEST(BatchNaming, OutputFolderBesideTheInput) {
  const std::pair<const char*, const char*> cases[] = {
      {"/photos/a.png", "/photos"},
      {"/a.png", "/"},
      {"relative/a.png", "error=Input path must be absolute: relative/a.png"},
      {"", "error=Input path must be absolute: "},
      {"/", "error=Input path has no folder: \"/\""},
  };
  for (const auto& [input, expected] : cases) {
    auto folder = batch_output_folder(input, std::nullopt, std::nullopt, false);
    // The "error=" prefix lets one text column hold both folders and failures.
    const std::string got = folder.ok() ? folder->string() : "error=" + error_user_text(folder.error());
    EXPECT_EQ(got, expected) << input;
  }
}

TEST(BatchNaming, FileNameFallsBackToTheStemThenOutput) {
  EXPECT_EQ(output_path_for_name("/o", "photo_64x48", "photo", OutputFormat::Webp), fs::path("/o/photo_64x48.webp"));
  // "..." has nothing left after cleaning, so the stem is used and cleaned in turn: the colon in
  // my:photo becomes an underscore.
  EXPECT_EQ(output_path_for_name("/o", "...", "my:photo", OutputFormat::Jpg), fs::path("/o/my_photo.jpg"));
  EXPECT_EQ(output_path_for_name("/o", "...", "", OutputFormat::Avif), fs::path("/o/output.avif"));
  EXPECT_EQ(output_path_for_name("/o", "con", "x", OutputFormat::Png), fs::path("/o/_con.png"));
}

TEST(BatchNaming, NonBlankText) {
  EXPECT_EQ(non_blank_text(std::nullopt), std::nullopt);
  EXPECT_EQ(non_blank_text(std::string(" \t\xE2\x80\x83")), std::nullopt);
  EXPECT_EQ(non_blank_text(std::string(" /out ")), std::string(" /out "));
}

TEST(PathParts, Parent) {
  // An empty parent differs from none: "a" has an empty one, while "/" and "" have none. A
  // trailing slash or "." is skipped, but ".." counts as a last component.
  const std::pair<const char*, std::optional<fs::path>> cases[] = {
      {"/a/b", fs::path("/a")},  {"/a/b/", fs::path("/a")},  {"/a/./b", fs::path("/a")}, {"/a", fs::path("/")},
      {"//a", fs::path("/")},    {"a", fs::path("")},        {"./a", fs::path(".")},     {"/a/..", fs::path("/a")},
      {"/", std::nullopt},       {"", std::nullopt},         {"a/.", fs::path("")},
  };
  for (const auto& [input, expected] : cases) EXPECT_EQ(path_parent(input), expected) << input;
}

}  // namespace
}  // namespace korvane
