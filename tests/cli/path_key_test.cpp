#include <gtest/gtest.h>

#include <filesystem>

#include "cli/output_placement.h"
#include "cli/path_key.h"
#include "cli/path_parts.h"
#include "cli_test_support.h"
#include "support/test_support.h"

namespace korvane::cli {
namespace {

namespace fs = std::filesystem;
using korvane::test::TempDir;

TEST(PathKey, SpellingsOfOneFolderGiveOneKey) {
  TempDir dir;
  test::ScopedCurrentDir cwd(dir.path());
  test::make_folder("Pics/inner");
  const std::string key = path_key("Pics");
  EXPECT_EQ(key, lower_case_text(fs::canonical("Pics").native()));
  for (const char* spelling : {"./Pics/", "PICS", "pics//", "Pics/inner/..", "Pics/./", "../" }) {
    if (std::string(spelling) == "../") continue;
    EXPECT_EQ(path_key(spelling), key) << spelling;
  }
  EXPECT_EQ(path_key(fs::absolute("Pics")), key);
  EXPECT_EQ(path_key("/"), "");
  EXPECT_EQ(path_key(""), "");
  EXPECT_EQ(path_key("/../tmp"), path_key("/tmp"));
}

TEST(PathKey, MissingTrailingNamesFollowTheDeepestExistingFolder) {
  TempDir dir;
  test::make_folder(dir / "real");
  fs::create_directory_symlink(dir / "real", dir / "link");
  EXPECT_EQ(path_key(dir / "link" / "New" / "Deeper"),
            lower_case_text(fs::canonical(dir / "real").native() + "/new/deeper"));
  EXPECT_TRUE(same_path_key(dir / "link" / "a.PNG", dir / "real" / "A.png"));
  EXPECT_FALSE(same_path_key(dir / "real" / "a.png", dir / "real" / "a.png.png"));
}

TEST(PathKey, FullUnicodeLowerCase) {
  EXPECT_EQ(lower_case_text("\u00C9T\u00C9.PNG"), "\u00e9t\u00e9.png");
  EXPECT_EQ(lower_case_text("\u0130"), "i\u0307");
  EXPECT_EQ(lower_case_text("\u039f\u03a3"), "\u03bf\u03c2") << "final sigma";
}

TEST(PathParts, NamesStemsAndExtensions) {
  EXPECT_EQ(path_file_name("a/b.png"), "b.png");
  EXPECT_EQ(path_file_name("a/b/"), "b");
  EXPECT_EQ(path_file_name("a/.."), std::nullopt);
  EXPECT_EQ(path_file_name("."), std::nullopt);
  EXPECT_EQ(path_file_name("/"), std::nullopt);
  EXPECT_EQ(path_parent("a.png"), "");
  EXPECT_EQ(path_parent("/a.png"), "/");
  EXPECT_EQ(path_parent("x//y/./z.png"), "x/y");
  EXPECT_EQ(path_parent("./z.png"), ".");
  EXPECT_EQ(path_parent("/"), std::nullopt);
  EXPECT_EQ(file_stem("holiday.photo.JPG"), "holiday.photo");
  EXPECT_EQ(file_stem(".hidden"), ".hidden");
  EXPECT_EQ(file_stem("a."), "a");
  EXPECT_EQ(file_extension("a."), "");
  EXPECT_EQ(file_extension(".png"), std::nullopt);
  EXPECT_EQ(file_extension("noext"), std::nullopt);
  EXPECT_EQ(output_file_name("dir/holiday.photo.JPG", OutputFormat::Webp), fs::path("holiday.photo.webp"));
  EXPECT_EQ(output_file_name(".hidden", OutputFormat::Webp), fs::path(".hidden.webp"));
  EXPECT_EQ(output_file_name("x/..", OutputFormat::Png), fs::path("output.png"));
}

}  // namespace
}  // namespace korvane::cli
