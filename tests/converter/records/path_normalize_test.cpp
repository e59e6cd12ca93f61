/*
 * Checks how paths are turned into one comparable text: made absolute, cleaned of dots and extra
 * separators, resolved through links as far as folders exist, and lower-cased. Expected values are
 * built from the real location of a temporary folder, because its own path may run through links.
 * Paths that exist nowhere are used where just the text rules matter.
 */
#include "converter/paths/path_normalize.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/test_support.h"

namespace korvane::test {
namespace {

namespace fs = std::filesystem;

// Lower-cases A to Z by adding 32 ('A' is 65, 'a' is 97) and leaves other bytes alone. That is
// enough for expected values as long as the temporary path has no capitals outside ASCII.
std::string lower_ascii(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return s;
}

TEST(NormalizePathLenient, RootAndEmptyGiveTheEmptyText) {
  EXPECT_EQ(normalize_path_lenient("/"), "");
  EXPECT_EQ(normalize_path_lenient("//"), "");
  EXPECT_EQ(normalize_path_lenient(""), "");
  // Going up from the root stays at the root, whose single slash is then trimmed away like any
  // other trailing one.
  EXPECT_EQ(normalize_path_lenient("/.."), "");
}

TEST(NormalizePathLenient, ExistingAndMissingFolders) {
  TempDir dir;
  const fs::path base = fs::canonical(dir.path());
  fs::create_directories(dir / "Pictures" / "Sub");
  const std::string expected = lower_ascii(base.native()) + "/pictures";
  EXPECT_EQ(normalize_path_lenient(dir / "Pictures/"), expected);
  EXPECT_EQ(normalize_path_lenient(dir.path().native() + "/Pictures//./"), expected);
  // On a case-sensitive file system neither spelling exists, and on a case-insensitive one both
  // name the folder Pictures. The two texts must be equal either way.
  EXPECT_EQ(normalize_path_lenient(dir / "PICTURES"), normalize_path_lenient(dir / "pictures"));
  // The last two folders do not exist yet: the deepest existing one, then the missing names.
  EXPECT_EQ(normalize_path_lenient(dir / "Pictures" / "New" / "Deeper"), expected + "/new/deeper");
  EXPECT_EQ(normalize_path_lenient(dir / "Pictures" / "Sub" / ".." / "Other"), expected + "/other");
  EXPECT_EQ(normalize_path_lenient("/../no-such-folder-korvane"), "/no-such-folder-korvane");
}

TEST(NormalizePathLenient, DotDotIsAppliedBeforeLinksAreFollowed) {
  TempDir dir;
  const fs::path base = fs::canonical(dir.path());
  fs::create_directories(dir / "a");
  fs::create_directories(dir / "elsewhere" / "deep");
  // Had the link been followed before the dots were applied, a/b/../c would end up in elsewhere/c.
  fs::create_directory_symlink(dir / "elsewhere" / "deep", dir / "a" / "b");
  // /a/b/../c is /a/c even though b leads elsewhere.
  EXPECT_EQ(normalize_path_lenient(dir / "a" / "b" / ".." / "c"), lower_ascii(base.native()) + "/a/c");
  // A link along the path is followed.
  EXPECT_EQ(normalize_path_lenient(dir / "a" / "b" / "x"), lower_ascii(base.native()) + "/elsewhere/deep/x");
}

TEST(NormalizePathLenient, RelativePathsAreJoinedOntoTheCurrentFolder) {
  EXPECT_EQ(normalize_path_lenient("no-such-korvane-dir/x"),
            normalize_path_lenient(fs::current_path() / "no-such-korvane-dir/x"));
}

TEST(NormalizePathLenient, TextIsLossyTrimmedAndFullyLowerCased) {
  // The byte 0xFF is not valid UTF-8 and comes out as U+FFFD, so the result is valid text even for
  // such names.
  EXPECT_EQ(normalize_path_lenient("/no-such-korvane-\xff"), "/no-such-korvane-\xef\xbf\xbd");
  // The literal holds two backslashes at the end, and both are trimmed as if they were slashes.
  EXPECT_EQ(normalize_path_lenient("/no-such-korvane\\\\"), "/no-such-korvane");
  // Full Unicode lower-casing with the final-sigma rule.
  EXPECT_EQ(normalize_path_lenient("/no-such-korvane/\xce\x9f\xce\x94\xce\x9f\xce\xa3"),
            "/no-such-korvane/\xce\xbf\xce\xb4\xce\xbf\xcf\x82");
}

}  // namespace
}  // namespace korvane::test
