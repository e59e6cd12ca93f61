/*
 * Checks the rules for where a conversion may write, applied to a single output file, an output
 * folder, and the two folders of a batch request. Each test runs a table of paths against one
 * validator, which returns a refusal text or nothing when the path is accepted. The paths are
 * judged against real files, folders and links in a temporary folder, and the tests confirm that
 * judging a path creates nothing on disk.
 */
#include "converter/commands/output_path_checks.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "support/test_support.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

// A path and the exact refusal expected; no refusal means the path is accepted.
struct PathCase {
  std::string path;
  std::optional<std::string> refusal;
};

TEST(OutputPathChecks, OutputFilePaths) {
  test::TempDir dir;
  const std::string root = dir.path().native();
  fs::create_directory(dir / "folder");
  // A link to a folder is refused like the folder itself, so the check follows links.
  fs::create_directory_symlink(dir / "folder", dir / "folder-link");
  // An existing regular file is accepted as an output path; what to do about the conflict is not
  // decided by this check.
  test::write_file_text(dir / "taken.png", "x");

  // In a refusal the path is quoted with escapes: a quote and a backslash get a backslash in
  // front, a tab becomes \t and the byte 0xFF, which is not valid UTF-8, becomes \xFF. Device
  // names match without regard to case, on the name with its last extension removed: con.webp
  // gives con and is refused, con.tar.png gives con.tar and passes. com0 is refused, com10 is not.
  const std::vector<PathCase> cases = {
      {"out.png", R"(Output path must be absolute: "out.png")"},
      {"", R"(Output path must be absolute: "")"},
      {"./pics/out.png", R"(Output path must be absolute: "./pics/out.png")"},
      {"a \"b\"\\c\td\xff.png", R"(Output path must be absolute: "a \"b\"\\c\td\xFF.png")"},
      {root + "/folder", "Output path is a directory, expected a file: \"" + root + "/folder\""},
      {root + "/folder-link", "Output path is a directory, expected a file: \"" + root + "/folder-link\""},
      {root + "/folder/", "Output path is a directory, expected a file: \"" + root + "/folder/\""},
      {"/", R"(Output path is a directory, expected a file: "/")"},
      {root + "/CON.png", "Reserved Windows device name: CON"},
      {root + "/con.webp", "Reserved Windows device name: con"},
      {root + "/com0.jpg", "Reserved Windows device name: com0"},
      {root + "/LPT9.avif", "Reserved Windows device name: LPT9"},
      {root + "/new/deeper/nul", "Reserved Windows device name: nul"},
      {root + "/console.png", std::nullopt},
      {root + "/com10.png", std::nullopt},
      {root + "/con.tar.png", std::nullopt},
      {root + "/taken.png", std::nullopt},
      {root + "/not/made/yet/out.png", std::nullopt},
      {root + "/name\xff.png", std::nullopt},
      {root + "/con\xff.png", std::nullopt},
  };
  for (const PathCase& c : cases) {
    EXPECT_EQ(validate_output_file_path(c.path), c.refusal) << c.path;
  }
  // Checking creates nothing.
  EXPECT_FALSE(fs::exists(dir / "not"));
  // Belongs to the nul case: its parent folders did not exist and still must not.
  EXPECT_FALSE(fs::exists(dir / "new"));
}

TEST(OutputPathChecks, OutputFolders) {
  test::TempDir dir;
  const std::string root = dir.path().native();
  test::write_file_text(dir / "file.txt", "x");
  // Followed like the folder link above: a link to a file is refused as a file.
  fs::create_symlink(dir / "file.txt", dir / "file-link");
  fs::create_directory(dir / "folder");

  // Folders that do not exist yet are accepted. So is /dev/null, which exists but is not a regular
  // file: the refusal is for regular files, not for everything that is no folder.
  const std::vector<PathCase> cases = {
      {"photos/out", R"(Output folder must be an absolute path: "photos/out")"},
      {"", R"(Output folder must be an absolute path: "")"},
      {"tab\there \"q\" \\ \x80", R"(Output folder must be an absolute path: "tab\there \"q\" \\ \x80")"},
      {root + "/file.txt", "Output folder is a file, not a folder: \"" + root + "/file.txt\""},
      {root + "/file-link", "Output folder is a file, not a folder: \"" + root + "/file-link\""},
      {root + "/folder", std::nullopt},
      {root + "/not/made/yet", std::nullopt},
      {"/dev/null", std::nullopt},
  };
  for (const PathCase& c : cases) {
    EXPECT_EQ(validate_output_folder(c.path), c.refusal) << c.path;
  }
  EXPECT_FALSE(fs::exists(dir / "not"));
}

TEST(OutputPathChecks, BatchRequestFolders) {
  test::TempDir dir;
  test::write_file_text(dir / "file.txt", "x");
  struct Case {
    std::optional<std::string> output_dir;
    std::optional<std::string> base_dir;
    std::optional<std::string> refusal;
  };
  const std::string file = (dir / "file.txt").native();
  // A blank value, empty or made of spaces and tabs, counts as not given. Any other value is taken
  // as it stands: " /abs/out" keeps its leading space and so is not absolute. When both folders
  // are relative, the output folder is the one reported.
  const std::vector<Case> cases = {
      {std::nullopt, std::nullopt, std::nullopt},
      {"", "", std::nullopt},
      {"  \t", " ", std::nullopt},
      {" /abs/out", std::nullopt, R"(Output folder must be an absolute path: " /abs/out")"},
      {"out", "base", R"(Output folder must be an absolute path: "out")"},
      {file, std::nullopt, "Output folder is a file, not a folder: \"" + file + "\""},
      {"/abs/out", "photos", R"(Base folder must be an absolute path: "photos")"},
      {std::nullopt, " /photos", R"(Base folder must be an absolute path: " /photos")"},
      {"/abs/out", "/photos", std::nullopt},
  };
  for (const Case& c : cases) {
    // A new request for each case, so no folder carries over from the case before.
    BatchConversionRequest request;
    request.outputDir = c.output_dir;
    request.baseDir = c.base_dir;
    EXPECT_EQ(validate_batch_request_paths(request), c.refusal)
        << c.output_dir.value_or("(none)") << " | " << c.base_dir.value_or("(none)");
  }
}

}  // namespace
}  // namespace korvane
