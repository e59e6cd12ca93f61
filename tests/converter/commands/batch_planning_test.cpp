#include "converter/commands/batch_planning.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "converter/runner/source_keys.h"
#include "support/test_support.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

// What a slot holds, as text: the reserved path, "skip: <reason>" or "error: <text>".
std::string describe(BatchOutputSlot::Value value) {
  if (auto* reserved = std::get_if<ReservedOutput>(&value)) return reserved->path().native();
  if (auto* skip = std::get_if<SlotSkip>(&value)) return "skip: " + skip->reason;
  if (auto* error = std::get_if<SlotPlanError>(&value)) return "error: " + error_user_text(error->error);
  return "taken";
}

TEST(BatchPlanning, ManyInputsPlanAsOneInputAfterTheOther) {
  test::TempDir dir;
  const fs::path out = dir / "out";
  fs::create_directories(out);
  BatchConversionRequest request;
  request.outputDir = out.native();
  request.options.format = OutputFormat::Webp;
  // More inputs than one planning thread takes, from three folders with the same names, so
  // names collide across threads; a few outputs exist, an input sits where an output would
  // go, and one input is relative (its folder is the output folder, so it plans).
  for (const char* folder : {"a", "b", "c"}) fs::create_directories(dir / folder);
  for (int i = 0; i < 2100; ++i) {
    request.inputPaths.push_back(
        (dir / std::string(1, "abc"[i % 3]) / ("IMG_" + std::to_string(i / 2) + ".jpg")).native());
  }
  test::write_file_text(out / "IMG_5.webp", "exists");
  test::write_file_text(out / "IMG_7.webp", "exists");
  test::write_file_text(out / "IMG_9.webp", "input sitting where its output would go");
  request.inputPaths.push_back((out / "IMG_9.webp").native());
  request.inputPaths.push_back("relative/IMG_1.jpg");

  std::vector<fs::path> inputs(request.inputPaths.begin(), request.inputPaths.end());
  const PathKeySet sources = source_key_set(inputs);
  for (OnConflict policy : {OnConflict::Rename, OnConflict::Skip, OnConflict::Overwrite}) {
    const NameTemplate name_template = prepare_name_template(request);
    std::vector<std::string> one_by_one;
    {
      RunClaims claims;
      // Every reservation is held until the comparison, as a batch holds them.
      std::vector<ReservedOutput> held;
      for (std::size_t i = 0; i < inputs.size(); ++i) {
        BatchOutputSlot::Value value = plan_batch_input(name_template, i, policy, sources, claims);
        if (auto* reserved = std::get_if<ReservedOutput>(&value)) {
          one_by_one.push_back(reserved->path().native());
          held.push_back(std::move(*reserved));
        } else {
          one_by_one.push_back(describe(std::move(value)));
        }
      }
      held.clear();
    }
    BatchPlan plan = plan_batch(name_template, policy);
    EXPECT_EQ(plan.source_keys, sources);
    std::vector<BatchOutputSlot>& slots = plan.slots;
    ASSERT_EQ(slots.size(), inputs.size());
    for (std::size_t i = 0; i < slots.size(); ++i) {
      ASSERT_EQ(describe(slots[i].take()), one_by_one[i]) << i;
    }
  }
  // A few spot checks of what both give under rename.
  const NameTemplate name_template = prepare_name_template(request);
  std::vector<BatchOutputSlot> slots = plan_batch(name_template, OnConflict::Rename).slots;
  EXPECT_EQ(describe(slots[0].take()), (out / "IMG_0.webp").native());
  EXPECT_EQ(describe(slots[1].take()), (out / "IMG_0-1.webp").native());
  EXPECT_EQ(describe(slots[10].take()), (out / "IMG_5-1.webp").native());
  EXPECT_EQ(describe(slots[14].take()), (out / "IMG_7-1.webp").native());
  // IMG_9.webp is an input itself, IMG_1 was wanted by two inputs before.
  EXPECT_EQ(describe(slots[2100].take()), (out / "IMG_9-3.webp").native());
  EXPECT_EQ(describe(slots[2101].take()), (out / "IMG_1-2.webp").native());
}

TEST(BatchPlanning, InputsThatCannotBePlanned) {
  BatchConversionRequest request;
  request.inputPaths = {"relative.jpg", "/"};
  const NameTemplate name_template = prepare_name_template(request);
  std::vector<BatchOutputSlot> slots = plan_batch(name_template, OnConflict::Rename).slots;
  EXPECT_EQ(describe(slots[0].take()), R"(error: Input path must be absolute: relative.jpg)");
  EXPECT_EQ(describe(slots[1].take()), R"(error: Input path has no folder: "/")");
}

}  // namespace
}  // namespace korvane
