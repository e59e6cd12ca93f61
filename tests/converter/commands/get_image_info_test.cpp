/*
 * Runs get_image_info on fixture pictures and on files made in a temporary folder, and compares
 * its replies as text. Good pictures must give one fixed JSON object; bad paths must give fixed
 * error sentences. The command takes a path and no state object, so the tests that ask twice about
 * one path look at what carries over from call to call: an unchanged file, a rewritten one, and
 * one that failed first.
 */
#include "converter/commands/get_image_info.h"

#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "converter/commands/command_test_support.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

TEST(GetImageInfo, RepliesTheFactsInTheirKeyOrder) {
  test::TempDir dir;
  const fs::path photo = test::copy_fixture("photo.png", dir / "photo.png");
  // The whole reply is spelled out, so a change in key order or spacing fails too. The path goes
  // in without escaping, which holds while the temporary folder's path has no quotes or
  // backslashes.
  const std::string expected = R"({"path":")" + photo.native() + R"(","name":"photo.png","width":64,"height":48,"size":)" +
                               std::to_string(fs::file_size(photo)) + R"(,"format":"png","hasAlpha":false,"bitDepth":16})";
  EXPECT_EQ(get_image_info(photo.native()), CommandReply::value(expected));
  // Asked again for the unchanged file: the same reply.
  EXPECT_EQ(get_image_info(photo.native()), CommandReply::value(expected));

  const CommandReply deep = get_image_info(test::fixture_path("pipeline-rgba16.png").native());
  ASSERT_TRUE(deep.ok()) << deep.text();
  EXPECT_NE(deep.text().find(R"("format":"png","hasAlpha":true,"bitDepth":16})"), std::string::npos) << deep.text();
  // The displayed size: the JPEG is stored sideways.
  const CommandReply turned = get_image_info(test::fixture_path("pipeline-meta.jpg").native());
  EXPECT_NE(turned.text().find(R"("width":48,"height":64,)"), std::string::npos) << turned.text();
}

TEST(GetImageInfo, ARewrittenFileGetsNewFacts) {
  test::TempDir dir;
  const fs::path file = test::copy_fixture("photo.png", dir / "picture.png");
  const CommandReply before = get_image_info(file.native());
  ASSERT_NE(before.text().find(R"("width":64,"height":48)"), std::string::npos) << before.text();
  test::copy_fixture("alpha.png", file);
  // The copy can land within the same clock tick as the first one on a file system with coarse
  // times. Five seconds ahead makes the modification time differ for certain.
  fs::last_write_time(file, fs::last_write_time(file) + std::chrono::seconds(5));
  const CommandReply after = get_image_info(file.native());
  EXPECT_NE(after.text().find(R"("width":32,"height":32)"), std::string::npos) << after.text();
  EXPECT_NE(after.text().find(R"("hasAlpha":true)"), std::string::npos) << after.text();
}

TEST(GetImageInfo, FailuresShowThePathQuoted) {
  test::TempDir dir;
  // The name on disk is we"ird\name.png; in the reply the quote and the backslash each get a
  // backslash in front.
  const fs::path odd = dir / "we\"ird\\name.png";
  const std::string quoted_dir = dir.path().native();  // plain characters only
  EXPECT_EQ(get_image_info(odd.native()),
            CommandReply::error("File does not exist: \"" + quoted_dir + "/we\\\"ird\\\\name.png\""));
  fs::create_directory(dir / "folder");
  EXPECT_EQ(get_image_info((dir / "folder").native()),
            CommandReply::error("Path is a folder, not an image: \"" + (dir / "folder").native() + "\""));
  test::write_file_text(dir / "file.txt", "x");
  // A regular file stands where a folder is needed, so the system reports ENOTDIR (20) and not
  // ENOENT (2), and the reply differs from the one for a missing file.
  EXPECT_EQ(get_image_info((dir / "file.txt" / "inner.png").native()),
            CommandReply::error("Failed to read file metadata: Not a directory (os error 20)"));
  test::write_file_text(dir / "broken.png", "not a picture");
  const CommandReply broken = get_image_info((dir / "broken.png").native());
  EXPECT_FALSE(broken.ok());
  // A failure is not remembered: once the file is a picture, its facts come back.
  test::copy_fixture("photo.png", dir / "broken.png");
  EXPECT_TRUE(get_image_info((dir / "broken.png").native()).ok());
}

}  // namespace
}  // namespace korvane
