/*
 * Round-trips window geometry through a JSON file and checks how bad input is dropped. Writing
 * returns an optional that is empty on success; reading gives an empty map when the file is
 * missing or damaged. A bad entry is skipped on its own, so valid windows in the same file
 * survive.
 */
#include "app/window_state_file.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace korvane {
namespace {

TEST(WindowStateFile, WritesAndReadsBackEveryWindow) {
  test::TempDir temp;
  const auto file = temp / ".window-state.json";
  const std::map<std::string, WindowGeometry> states{{"main", {-20, 40, 1200, 800, true}}, {"other", {0, 0, 10, 10, false}}};
  EXPECT_FALSE(write_window_states(file, states).has_value());
  EXPECT_EQ(read_window_states(file), states);
  // The missing parent folder is not created, so the write reports an error.
  EXPECT_FALSE(write_window_states(temp / "missing/x.json", states) == std::nullopt);
}

TEST(WindowStateFile, DamagedFilesAndPartialEntriesGiveNothing) {
  test::TempDir temp;
  const auto file = temp / "state.json";
  EXPECT_TRUE(read_window_states(file).empty());
  for (const char* text : {"", "{", "[1,2]", "null", "{\"main\": 5}"}) {
    test::write_file_text(file, text);
    EXPECT_TRUE(read_window_states(file).empty()) << text;
  }
  // Only `e` is usable: `a` has zero width, `b` no height, `c` a fractional x and `d` a number for
  // `maximized`. Leaving `maximized` out is allowed and reads as false.
  test::write_file_text(file, R"({"a":{"x":1,"y":2,"width":0,"height":5},"b":{"x":1,"y":2,"width":3},)"
                              R"("c":{"x":1.5,"y":2,"width":3,"height":4},"d":{"x":1,"y":2,"width":3,"height":4,"maximized":1},)"
                              R"("e":{"x":-1,"y":2,"width":3,"height":4}})");
  const auto states = read_window_states(file);
  ASSERT_EQ(states.size(), 1u);
  EXPECT_EQ(states.at("e"), (WindowGeometry{-1, 2, 3, 4, false}));
  std::filesystem::create_directories(temp / "folder.json");
  EXPECT_TRUE(read_window_states(temp / "folder.json").empty());
}

}  // namespace
}  // namespace korvane
