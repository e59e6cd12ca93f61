/*
 * Checks a path comparison that goes by components as they are written. Doubled and trailing
 * slashes and an inner "." make no difference, while "..", a leading "." and letter case do. Both
 * argument orders are tried, so the result must be symmetric.
 */
#include "integration/open_files/path_equals.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

TEST(PathEquals, ComparesComponentsWithoutTouchingTheDisk) {
  struct Case {
    const char* a;
    const char* b;
    bool equal;
  };
  for (const Case& c : {Case{"/a/b.jpg", "/a/b.jpg", true}, Case{"/a//b.jpg", "/a/b.jpg", true},
                        Case{"/a/./b.jpg", "/a/b.jpg", true}, Case{"/a/b/", "/a/b", true},
                        Case{"/a/../b.jpg", "/b.jpg", false}, Case{"a/b", "/a/b", false},
                        Case{"./a", "a", false}, Case{"./a", "./a", true}, Case{"/A/b", "/a/b", false},
                        Case{"a/./b", "a/b", true}, Case{"/", "//", true}}) {
    EXPECT_EQ(path_equals(c.a, c.b), c.equal) << c.a << " vs " << c.b;
    EXPECT_EQ(path_equals(c.b, c.a), c.equal) << c.b << " vs " << c.a;
  }
}

}  // namespace
}  // namespace korvane
