// The loaders of decoded inputs and the last-picture slot.
#include <gtest/gtest.h>

#include "converter/info/load_input.h"
#include "converter/state/converter_state.h"
#include "info_test_support.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

// Loads pictures through load_input_image and load_input_cached and checks the file identity, the
// error texts and the slot in ConverterState. The slot holds one picture: load_input_cached hands
// it out again while resolved path, modification time and size still match, and otherwise decodes
// the file. Its last argument decides whether a newly decoded picture takes over the slot. Reuse
// is tested by comparing the returned pointers, since two decodes of one file would look alike.
std::string error_text(const AppError& error) { return error_user_text(error); }

TEST(LoadInputImage, DecodesWithTheFileIdentity) {
  test::TempDir dir;
  const fs::path file = test::copy_fixture("jpeg-orient6.jpg", dir.path());
  // Set after the copy, which gives the file a time of its own. The nanosecond part is not zero,
  // so losing it would show.
  test::set_mtime(file, 1700000123, 456789);
  fs::create_symlink(file, dir / "link.jpg");
  // The path goes through "." and a link, yet path, time and size below must be those of the file
  // behind the link.
  const auto loaded = load_input_image(dir.path() / "." / "link.jpg");
  ASSERT_TRUE(loaded.ok()) << error_text(loaded.error());
  EXPECT_EQ(loaded->path, fs::canonical(file));
  EXPECT_EQ(loaded->modifiedSeconds, 1700000123);
  EXPECT_EQ(loaded->modifiedNanos, 456789u);
  EXPECT_EQ(loaded->size, fs::file_size(file));
  EXPECT_EQ(loaded->decoded.picture.width(), 48u);
  EXPECT_EQ(loaded->decoded.picture.height(), 64u);
  EXPECT_STREQ(loaded->decoded.format, "jpg");
}

// A missing file is reported here as a failed read with the system's text, not with the "File does
// not exist" wording of read_image_info. A folder has its own message.
TEST(LoadInputImage, InputChecks) {
  test::TempDir dir;
  fs::create_directory(dir / "folder");
  const auto missing = load_input_image(dir / "missing.png");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(error_text(missing.error()), "Failed to read input file: No such file or directory (os error 2)");
  const auto folder = load_input_image(dir / "folder");
  ASSERT_FALSE(folder.ok());
  EXPECT_EQ(error_text(folder.error()), "Input path is a folder, not an image: \"" + (dir / "folder").string() + "\"");
}

// The framework builds a new fixture object for each test, so the slot and the folder are not
// carried over from one test to the next.
class LoadInputCached : public ::testing::Test {
 protected:
  ConverterState state_;
  test::TempDir dir_;
};

TEST_F(LoadInputCached, ReusesTheSlotWhileTheFileIsUnchanged) {
  const fs::path file = test::copy_fixture("png-rgb8.png", dir_.path(), "pic.png");
  test::set_mtime(file, 1700000000, 5);
  const auto first = load_input_cached(state_, file, true);
  ASSERT_TRUE(first.ok());
  EXPECT_EQ(state_.last_loaded_image(), first.value());

  // Other spellings of the same file: relative, with redundant parts, through a link.
  fs::create_symlink(file, dir_ / "link.png");
  const fs::path previous = fs::current_path();
  // The relative spellings need this folder as the working directory. It is restored before the
  // ASSERT below, because a failed ASSERT leaves the test at once and the process would stay in a
  // folder that is about to go.
  fs::current_path(dir_.path());
  const auto relative = load_input_cached(state_, "pic.png", true);
  const auto linked = load_input_cached(state_, "./link.png", true);
  fs::current_path(previous);
  const auto redundant = load_input_cached(state_, dir_.path().string() + "//./pic.png", true);
  ASSERT_TRUE(relative.ok() && linked.ok());
  EXPECT_EQ(relative.value(), first.value());
  EXPECT_EQ(linked.value(), first.value());
  // The null pointer stands in for a failed load, so the comparison fails without asking an error
  // result for its value.
  EXPECT_EQ(redundant.ok() ? redundant.value() : nullptr, first.value());

  // A new modification time (one nanosecond) decodes again and replaces the slot.
  test::set_mtime(file, 1700000000, 6);
  const auto touched = load_input_cached(state_, file, true);
  ASSERT_TRUE(touched.ok());
  EXPECT_NE(touched.value(), first.value());
  EXPECT_EQ(state_.last_loaded_image(), touched.value());

  // Another size at the same time: decoded again.
  fs::copy_file(test::info_fixture("png-rgba16.png"), file, fs::copy_options::overwrite_existing);
  // The copy changed the modification time, so the old one is set again and only the size differs
  // from what the slot remembers.
  test::set_mtime(file, 1700000000, 6);
  const auto resized = load_input_cached(state_, file, true);
  ASSERT_TRUE(resized.ok());
  EXPECT_NE(resized.value(), touched.value());
  // The pixel kind shows that the new content was decoded, not merely that another object came
  // back.
  EXPECT_EQ(resized.value()->decoded.picture.kind(), PixelKind::Rgba16);
}

// Loading with false hands the picture to the caller and leaves the slot as it was, so a passing
// load does not push out the remembered picture.
TEST_F(LoadInputCached, WithoutRememberTheSlotKeepsItsPicture) {
  const fs::path a = test::copy_fixture("png-rgb8.png", dir_.path(), "a.png");
  const fs::path b = test::copy_fixture("jpeg-plain.jpg", dir_.path(), "b.jpg");
  const auto kept = load_input_cached(state_, a, true);
  ASSERT_TRUE(kept.ok());
  const auto other = load_input_cached(state_, b, false);
  ASSERT_TRUE(other.ok());
  EXPECT_EQ(state_.last_loaded_image(), kept.value());
  // Not remembered, so asked again it is decoded again.
  const auto again = load_input_cached(state_, b, false);
  ASSERT_TRUE(again.ok());
  EXPECT_NE(again.value(), other.value());
}

// All three loads ask to be remembered, so a success would have replaced the slot. Undecodable
// content, a missing file and a folder fail in different ways, and after them the slot must still
// hold the very same picture.
TEST_F(LoadInputCached, FailuresLeaveTheSlotAlone) {
  const fs::path a = test::copy_fixture("png-rgb8.png", dir_.path(), "a.png");
  const auto kept = load_input_cached(state_, a, true);
  ASSERT_TRUE(kept.ok());
  test::write_file_text(dir_ / "damaged.png", "not a png");
  fs::create_directory(dir_ / "folder");
  const auto damaged = load_input_cached(state_, dir_ / "damaged.png", true);
  ASSERT_FALSE(damaged.ok());
  EXPECT_TRUE(error_text(damaged.error()).starts_with("Failed to decode image: "));
  const auto missing = load_input_cached(state_, dir_ / "missing.png", true);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(error_text(missing.error()), "Failed to read input file: No such file or directory (os error 2)");
  const auto folder = load_input_cached(state_, dir_ / "folder", true);
  ASSERT_FALSE(folder.ok());
  EXPECT_EQ(error_text(folder.error()), "Input path is a folder, not an image: \"" + (dir_ / "folder").string() + "\"");
  EXPECT_EQ(state_.last_loaded_image(), kept.value());
}

TEST_F(LoadInputCached, AFileRewrittenWithTheSameStampReusesTheOldPicture) {
  // Documented limit: the slot is never compared by content.
  const fs::path file = test::copy_fixture("png-rgb8.png", dir_.path(), "pic.png");
  test::set_mtime(file, 1700000000, 0);
  const auto first = load_input_cached(state_, file, true);
  ASSERT_TRUE(first.ok());
  auto bytes = test::read_file_bytes(file);
  // Zero bytes of the same length are no PNG, so a fresh decode would fail; the second load
  // succeeds only because path, size and time still match the slot.
  test::write_file_bytes(file, std::vector<std::uint8_t>(bytes.size(), 0));
  test::set_mtime(file, 1700000000, 0);
  const auto second = load_input_cached(state_, file, true);
  ASSERT_TRUE(second.ok());
  EXPECT_EQ(second.value(), first.value());
}

}  // namespace
}  // namespace korvane
