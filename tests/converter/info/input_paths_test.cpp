// Path helpers of the loaders: resolution, names, component equality; and the JSON reply.
#include <gtest/gtest.h>

#include "converter/info/image_info.h"
#include "converter/info/input_paths.h"
#include "info_test_support.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

// Feeds tables of spellings to the path helpers and one filled ImageInfo to the JSON writer.
// path_equals and file_name_text work on the text alone, so their cases name files that need not
// exist. resolve_input_path asks the file system, so its test builds a real file, a folder and a
// link first.
TEST(PathEquals, ComparesComponents) {
  const struct {
    const char* a;
    const char* b;
    bool equal;
  } cases[] = {
      {"/a/b.png", "/a/b.png", true},
      {"/a//b.png", "/a/b.png", true},
      {"/a/./b.png", "/a/b.png", true},
      {"/a/b/", "/a/b", true},
      {"a/b", "a//b/", true},
      {"./a", "./a/.", true},
      {"/./a", "/a", true},
      {"", "", true},
      {"./a", "a", false},
      {"/a/../b", "/b", false},
      {"/A/b", "/a/b", false},
      {"/a/b", "a/b", false},
      {"/a/b", "/a/bb", false},
  };
  // A leading "./" of a relative path counts as a component, so "./a" differs from "a", while
  // "/./a" equals "/a". ".." is not folded.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    EXPECT_EQ(path_equals(c.a, c.b), c.equal);
    // Swapped arguments must give the same answer.
    EXPECT_EQ(path_equals(c.b, c.a), c.equal);
  }
}

TEST(FileNameText, LastNameWhenItIsUtf8) {
  const struct {
    std::string path;
    std::string name;
  } cases[] = {
      {"/x/a.png", "a.png"}, {"/x/a.png/", "a.png"}, {"a.png/.", "a.png"}, {"b", "b"},
      {"/x/..", ""},         {"/", ""},              {"", ""},              {"/x/caf\xC3\xA9.jpg", "caf\xC3\xA9.jpg"},
      {"/x/caf\xE9.jpg", ""},
  };
  // A name holding the lone byte 0xE9 is not valid UTF-8 and gives an empty text, like a path that
  // ends in "..".
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(file_name_text(c.path), c.name);
  }
}

TEST(ResolveInputPath, CanonicalElseAbsoluteElseAsGiven) {
  test::TempDir dir;
  const fs::path real = dir.path() / "real.png";
  test::write_file_text(real, "x");
  fs::create_directory(dir / "sub");
  fs::create_symlink(real, dir / "sub" / "link.png");
  // The temporary folder may itself be reached through a link, so the expected path is made
  // canonical too.
  const fs::path canonical_real = fs::canonical(real);
  EXPECT_EQ(resolve_input_path(dir / "sub" / ".." / "sub" / "link.png"), canonical_real);

  const fs::path previous = fs::current_path();
  // The working directory belongs to the whole process and has to be put back; EXPECT lets the
  // test reach that line after a mismatch.
  fs::current_path(dir.path());
  EXPECT_EQ(resolve_input_path("./sub//link.png"), canonical_real);
  // Missing: the absolute form, ".." kept, "." and repeated separators dropped.
  EXPECT_EQ(resolve_input_path("./missing/../x.png"), fs::path(fs::canonical(dir.path()).string() + "/missing/../x.png"));
  fs::current_path(previous);
  EXPECT_EQ(resolve_input_path(""), fs::path());
  EXPECT_EQ(resolve_input_path("/nonexistent//a/./b"), fs::path("/nonexistent/a/b"));
}

TEST(ImageInfoJson, CompactWithTheKeysInOrder) {
  ImageInfo info;
  info.path = "/pics/say \"hi\"\\.png";
  info.name = "say \"hi\"\\.png";
  info.width = 4000;
  info.height = 3000;
  // Larger than 4294967295, so a size squeezed into 32 bits would show.
  info.size = 5000000000ULL;
  info.format = "png";
  info.hasAlpha = true;
  info.bitDepth = 16;
  EXPECT_EQ(write_image_info_json(info),
            R"({"path":"/pics/say \"hi\"\\.png","name":"say \"hi\"\\.png","width":4000,"height":3000,)"
            R"("size":5000000000,"format":"png","hasAlpha":true,"bitDepth":16})");
}

}  // namespace
}  // namespace korvane
