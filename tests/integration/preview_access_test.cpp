/*
 * Tests which paths count as pictures, judged by their extension alone, and how such files are let
 * into the application's asset scope. A listener on the scope and the captured log show the three
 * outcomes: added, passed over silently, or refused with a warning.
 */
#include "integration/open_files/preview_access.h"

#include <gtest/gtest.h>

#include "app/headless/headless_app.h"
#include "context/asset_scope.h"
#include "support/log_capture.h"
#include "support/test_support.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

TEST(PreviewAccess, OnlyValidPictureExtensionsCount) {
  for (const char* path : {"/a/b.jpg", "/a/B.HEIC", "/a/b.tar.png", "/a/.x.tif", "relative.webp"}) {
    EXPECT_TRUE(has_supported_image_extension(path)) << path;
  }
  // A name that is just ".jpg" has no extension, a trailing slash leaves an empty file name, and a
  // byte that is not UTF-8 spoils the extension.
  for (const char* path : {"/a/notes.txt", "/a/.jpg", "/a/jpg", "/a/b.jpg/", "/a/b.", "/a/b.j\xffg", "/a/b.png\xff"}) {
    EXPECT_FALSE(has_supported_image_extension(path)) << path;
  }
}

TEST(PreviewAccess, AddsPicturesToTheScopeAndPassesOverOtherFilesSilently) {
  test::TempDir temp;
  test::write_file_text(temp / "p.JPG", "x");
  test::write_file_text(temp / "t.txt", "x");
  test::write_file_text(temp / ".jpg", "x");
  test::LogCapture log;
  HeadlessApp app(ManagedStates::create({}, false), {});
  std::vector<fs::path> added;
  app.asset_scope().add_listener([&](const fs::path& path) { added.push_back(path); });
  allow_file_preview(app, temp / "p.JPG");
  allow_file_preview(app, temp / "p.JPG");
  allow_file_preview(app, temp / "t.txt");
  allow_file_preview(app, temp / ".jpg");
  // The listener hears of the second request too, although the path is already in the scope.
  EXPECT_EQ(added, (std::vector<fs::path>{temp / "p.JPG", temp / "p.JPG"}));
  EXPECT_TRUE(app.asset_scope().contains(fs::canonical(temp / "p.JPG")));
  EXPECT_FALSE(app.asset_scope().contains(fs::canonical(temp / "t.txt")));
  EXPECT_TRUE(log.records().empty());
  // A picture extension with a relative path is the case that gets logged.
  allow_file_preview(app, "relative/p.png");
  EXPECT_EQ(log.records(), std::vector<std::string>{"[warning] [korvane_lib::integration::open_files] Couldn't allow "
                                                    "preview of relative/p.png: the path is not absolute"});
}

}  // namespace
}  // namespace korvane
