/*
 * Checks the text keys that decide whether two paths mean the same file. Each key is lower-cased,
 * and they differ in how much they resolve: the key text nothing, the identity key the folder but
 * not the last name, and the canonical key the whole path. The tests build links in temporary
 * folders and compare the keys of different routes to one file. Two of them change the current
 * folder, which the whole process shares, and put it back.
 */
#include "converter/paths/path_keys.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include "output_test_util.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

// The temporary folder may itself sit behind a link: compare against its canonical form.
fs::path canonical_dir(const test::TempDir& dir) { return fs::canonical(dir.path()); }

TEST(PathKeys, AbsoluteFormIsLexical) {
  const std::string cwd = fs::current_path().string();
  // Repeated slashes, single dots and a trailing slash go away, but ".." stays: behind a linked
  // folder it can lead somewhere other than the text suggests.
  const std::pair<const char*, std::string> cases[] = {
      {"", ""},
      {"/", "/"},
      {"/a//b/./c/", "/a/b/c"},
      {"/a/../b", "/a/../b"},
      {"//a", "/a"},
      {"x/./y", cwd + "/x/y"},
      {".", cwd},
  };
  for (const auto& [input, expected] : cases) EXPECT_EQ(path_absolute_form(input).native(), expected) << input;
}

TEST(PathKeys, KeyTextIsLossyAndLowerCased) {
  EXPECT_EQ(path_key_text(""), "");
  EXPECT_EQ(path_key_text("/Users/ME/\xFFImg.JPG"), "/users/me/\xEF\xBF\xBDimg.jpg");
  EXPECT_EQ(path_key_text("rel/../X"), "rel/../x");  // nothing resolved, nothing trimmed
}

TEST(PathKeys, IdentityKeyResolvesTheFolderOnly) {
  test::TempDir dir;
  const fs::path real = canonical_dir(dir);
  fs::create_directory(real / "Real");
  fs::create_directory_symlink(real / "Real", real / "Alias");
  const std::string expected = path_key_text(real / "Real" / "new.jpg");

  // A file that does not exist yet, in an existing folder reached through a link.
  EXPECT_EQ(path_identity_key(dir.path() / "Alias" / "NEW.jpg"), expected);
  EXPECT_EQ(path_identity_key(real / "Real" / "." / "new.jpg"), expected);
  // A folder that does not exist: the absolute form, lower-cased.
  EXPECT_EQ(path_identity_key("/no-such-korvane-dir/Sub/A.JPG"), "/no-such-korvane-dir/sub/a.jpg");
  // No parent or no last name: the path stays as it is.
  EXPECT_EQ(path_identity_key("/"), "/");
  EXPECT_EQ(path_identity_key("/A/.."), "/a/..");
  EXPECT_EQ(path_identity_key(""), "");

  // A relative path is taken from the current folder.
  const fs::path saved = fs::current_path();
  // The relative name below resolves against this folder. A failed EXPECT does not leave the test,
  // so the line that restores the old folder is still reached.
  fs::current_path(real / "Real");
  EXPECT_EQ(path_identity_key("new.jpg"), expected);
  fs::current_path(saved);

  // The memo gives what the plain function gives.
  CanonicalFolderMemo memo;
  // One path in a folder that exists, one in a folder that does not, and one without a parent, so
  // the memo is compared on each route through the key.
  for (const fs::path& p : {dir.path() / "Alias" / "NEW.jpg", fs::path("/no-such-korvane-dir/x"), fs::path("/")}) {
    EXPECT_EQ(path_identity_key(p, memo), path_identity_key(p)) << p;
    EXPECT_EQ(path_identity_key(p, memo), path_identity_key(p)) << p;  // second time from the memo
  }
}

TEST(PathKeys, LetterCaseDoesNotMatter) {
  test::TempDir dir;
  const fs::path real = canonical_dir(dir);
  test::touch(real / "photo.jpg");
  // Both spellings give one key through lower-casing alone, so the match does not depend on
  // whether the file system ignores case.
  std::string upper = real.string() + "/PHOTO.JPG";
  EXPECT_EQ(path_identity_key(upper), path_identity_key(real / "photo.jpg"));
  EXPECT_EQ(path_key_text(upper), path_key_text(real / "photo.jpg"));
}

TEST(PathKeys, SetContainsSeesThroughALinkInTheLastName) {
  test::TempDir dir;
  test::touch(dir / "source.png");
  fs::create_symlink(dir / "source.png", dir / "out.jpg");
  const PathKeySet sources = {path_identity_key(dir / "source.png")};
  // The identity key leaves a link in the last name unresolved, so the two keys differ. The lookup
  // below still finds the source, so it must follow the link as well as compare keys.
  EXPECT_NE(path_identity_key(dir / "out.jpg"), *sources.begin());
  EXPECT_TRUE(path_set_contains(sources, dir / "out.jpg"));
  EXPECT_TRUE(path_set_contains(sources, dir / "SOURCE.PNG"));
  EXPECT_FALSE(path_set_contains(sources, dir / "other.png"));
  EXPECT_FALSE(path_set_contains({}, dir / "source.png"));
}

TEST(PathKeys, CanonicalKeyAgreesWithResolvingTheWholePath) {
  test::TempDir dir;
  const fs::path real = canonical_dir(dir);
  fs::create_directories(real / "Photos" / "sub");
  test::write_file_text(real / "Photos" / "a.jpg", "x");
  fs::create_directory_symlink(real / "Photos", real / "photos-link");
  fs::create_symlink(real / "Photos" / "a.jpg", real / "a-link.jpg");
  fs::create_symlink(real / "gone.jpg", real / "broken.jpg");
  const fs::path cwd = fs::current_path();
  // The relative entries in the table, such as "Photos/a.jpg", need this as the current folder.
  fs::current_path(real);
  const fs::path cases[] = {
      real / "Photos" / "a.jpg",
      real / "photos-link" / "a.jpg",
      real / "a-link.jpg",
      real / "broken.jpg",
      real / "missing.jpg",
      real / "missing" / "a.jpg",
      real / "Photos" / "a.jpg" / "below-a-file",
      real / "Photos" / "sub" / ".." / "a.jpg",
      real / "Photos" / "sub" / "..",
      real / "photos-link",
      "Photos/a.jpg",
      "./photos-link/./a.jpg",
      "/",
      "",
  };
  // Shared by all the cases, so a folder remembered for one path must also give the right answer
  // for later ones.
  CanonicalFolderMemo memo;
  for (const fs::path& path : cases) {
    // Resolving the whole path is the slower reference that the memo-based key has to match,
    // including nullopt when a path cannot be resolved.
    const auto resolved = canonical_path(path);
    const std::optional<std::string> expected =
        resolved ? std::optional<std::string>(path_key_text(*resolved)) : std::nullopt;
    EXPECT_EQ(canonical_key(path, memo), expected) << path;
  }
  fs::current_path(cwd);
}

}  // namespace
}  // namespace korvane
