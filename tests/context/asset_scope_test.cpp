/*
 * Tests which local files may be handed to the page, using a temporary tree with a scope folder
 * "home" and a sibling "outside". Requests take the route a page's would: the path is
 * percent-encoded, then open_asset_file decodes it, checks it against the AssetScope and returns
 * an open descriptor with size and type, or nothing. A file gets through by being a visible
 * picture under a scope folder or by having been allowed singly. The last two tests check the
 * decoding and the type lookup on their own.
 */
#include "context/asset_scope.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "context/page_assets.h"
#include "support/test_support.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The address part convertFileSrc makes: every byte but unreserved ones percent-encoded.
std::string encoded(const fs::path& path) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  // Reading the bytes as unsigned char matters: a negative char would be invalid for isalnum and
  // would index outside hex. The byte 0xC3 becomes "%C3", from 0xC3 >> 4 = 12 and 0xC3 & 15 = 3.
  for (unsigned char c : path.native()) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

class AssetScopeTest : public ::testing::Test {
 protected:
  // The contents are plain text, not picture data, so a file that is served here was judged by its
  // name, place and kind and not by decoding it.
  void SetUp() override {
    fs::create_directories(home() / "Pictures/.hidden");
    fs::create_directories(temp_ / "outside");
    test::write_file_text(home() / "Pictures/a.jpg", "jpeg bytes");
    test::write_file_text(home() / "Pictures/UPPER.HEIC", "heic bytes");
    test::write_file_text(home() / "Pictures/.hidden/b.png", "png");
    test::write_file_text(home() / "notes.txt", "text");
    test::write_file_text(temp_ / "outside/c.webp", "webp");
    test::write_file_text(temp_ / "outside/secret.jpg", "secret");
  }
  fs::path home() const { return temp_ / "home"; }
  std::optional<OpenedAsset> open(const AssetScope& scope, const fs::path& path) {
    return open_asset_file(scope, encoded(path));
  }

  test::TempDir temp_;
};

TEST_F(AssetScopeTest, ServesPicturesUnderAScopeFolderWithTheirType) {
  AssetScope scope({home(), temp_ / "missing-folder"});
  // The folder that does not exist is dropped without an error, and the remaining one is stored in
  // canonical form, with links resolved.
  EXPECT_EQ(scope.folders(), std::vector<fs::path>{fs::canonical(home())});
  auto jpeg = open(scope, home() / "Pictures/a.jpg");
  ASSERT_TRUE(jpeg.has_value());
  EXPECT_EQ(jpeg->size, 10u);
  EXPECT_EQ(jpeg->content_type, "image/jpeg");
  char buffer[16] = {};
  // Reading through the returned descriptor yields all 10 bytes of "jpeg bytes", so the opener
  // must leave the read position at the start.
  EXPECT_EQ(read(jpeg->fd.get(), buffer, sizeof buffer), 10);
  auto heic = open(scope, home() / "Pictures/UPPER.HEIC");
  ASSERT_TRUE(heic.has_value());
  EXPECT_EQ(heic->content_type, "image/heic");
}

TEST_F(AssetScopeTest, RefusesWhatIsNotAVisiblePictureInsideTheScope) {
  AssetScope scope({home()});
  fs::create_symlink(temp_ / "outside/secret.jpg", home() / "Pictures/link-out.jpg");
  // The target lies inside the scope, so this link can be refused only for what it leads to: the
  // resolved name ends in .txt.
  fs::create_symlink(home() / "notes.txt", home() / "Pictures/text.jpg");
  fs::create_directories(home() / "Pictures/folder.jpg");
  // The .jpg ending passes a check of the name, which leaves the kind of file as the reason to
  // refuse. Opening a FIFO for reading normally blocks until a writer comes, hence the time limit
  // below.
  ASSERT_EQ(mkfifo((home() / "Pictures/pipe.jpg").c_str(), 0600), 0);
  const fs::path refused[] = {
      home() / "notes.txt",                           // not a picture
      home() / "Pictures/.hidden/b.png",              // a hidden folder
      home() / "Pictures/../../outside/c.webp",       // .. out of the scope
      home() / "Pictures/link-out.jpg",               // a link out
      home() / "Pictures/text.jpg",                   // a picture name on a text file
      home() / "Pictures/folder.jpg",                 // a folder
      home() / "Pictures/missing.jpg",
      temp_ / "outside/c.webp",
  };
  for (const fs::path& path : refused) EXPECT_FALSE(open(scope, path).has_value()) << path;
  // A FIFO named like a picture is refused without waiting for a writer.
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(open(scope, home() / "Pictures/pipe.jpg").has_value());
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
}

TEST_F(AssetScopeTest, AnAllowedFileIsServedWhereverItIsButOnlyItself) {
  AssetScope scope({home()});
  std::vector<fs::path> told;
  scope.add_listener([&](const fs::path& path) { told.push_back(path); });
  EXPECT_TRUE(scope.allow_file(temp_ / "outside/./c.webp").ok());
  EXPECT_TRUE(scope.allow_file(temp_ / "outside/c.webp").ok());  // twice: still allowed
  EXPECT_TRUE(scope.allow_file(home() / "Pictures/.hidden/b.png").ok());
  EXPECT_FALSE(scope.allow_file("relative/c.webp").ok());
  // Three calls succeeded, and the listener heard of each, including the repeat of a file already
  // allowed. The refused relative path is not reported.
  EXPECT_EQ(told.size(), 3u);
  EXPECT_TRUE(open(scope, temp_ / "outside/c.webp").has_value());
  // Allowing a file by itself overrides the hidden-folder rule that refuses this same path in the
  // test above.
  EXPECT_TRUE(open(scope, home() / "Pictures/.hidden/b.png").has_value());
  // Permission for c.webp does not spread to its neighbour in the same folder.
  EXPECT_FALSE(open(scope, temp_ / "outside/secret.jpg").has_value());
  // An allowed file reached through a link is the same file.
  fs::create_symlink(temp_ / "outside/c.webp", home() / ".link.webp");
  EXPECT_TRUE(open(scope, home() / ".link.webp").has_value());
}

TEST(AssetUrlPath, DecodesPercentEscapesAndRefusesMalformedOnes) {
  EXPECT_EQ(asset_url_path("%2Fhome%2Fu%2Fa%20b.jpg"), fs::path("/home/u/a b.jpg"));
  EXPECT_EQ(asset_url_path("%2fx%C3%A9.png"), fs::path("/x\xC3\xA9.png"));
  // In turn: empty, not absolute, an escape cut short, digits that are not hexadecimal, an encoded
  // zero byte that would end a C string early, and a lone percent sign.
  for (const char* bad : {"", "home%2Fu.jpg", "%2", "%2Fa%zz.jpg", "%2Fa%00.jpg", "%"}) {
    EXPECT_FALSE(asset_url_path(bad).has_value()) << bad;
  }
}

TEST(ContentType, FollowsTheExtensionInAnyCase) {
  EXPECT_EQ(content_type_for("/index.html"), "text/html; charset=utf-8");
  EXPECT_EQ(content_type_for("/assets/x.JS"), "text/javascript; charset=utf-8");
  EXPECT_EQ(content_type_for("/fonts/comic-neue-400.ttf"), "font/ttf");
  EXPECT_EQ(content_type_for("/a/b.Tif"), "image/tiff");
  // A name that is just a dot and letters has no extension, so ".png" gets the same fallback type
  // as "noext".
  EXPECT_EQ(content_type_for("/a/.png"), "application/octet-stream");
  EXPECT_EQ(content_type_for("/a/noext"), "application/octet-stream");
}

}  // namespace
}  // namespace korvane
