/*
 * Checks the input and output paths that plan_batch_outputs replies with, and the texts it refuses
 * with. request_for builds a request, a test changes a setting or two, and plan_of runs the
 * command and turns the JSON reply into comparable pairs. plan_of also compares the size of the
 * shared name registry before and after the call, so a plan read through it is checked for
 * leftover reservations too. Error replies and the exact JSON are compared on the CommandReply
 * itself.
 */
#include "converter/commands/plan_batch_outputs.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "converter/commands/command_test_support.h"
#include "converter/output/name_reservation.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

// One entry of the reply. Equality lets whole plans be compared in order, and GoogleTest finds
// PrintTo through argument-dependent lookup, so a failed comparison shows readable paths.
struct Planned {
  std::string input;
  std::string output;
  bool operator==(const Planned&) const = default;
  friend void PrintTo(const Planned& p, std::ostream* os) { *os << p.input << " -> " << p.output; }
};

std::vector<Planned> plan_of(const BatchConversionRequest& request, std::optional<std::uint64_t> limit = {}) {
  // The count is compared with its own earlier value, not with zero, because a test may hold a
  // reservation of its own during the call.
  const std::size_t held_before = lock_name_registry().keys().size();
  const CommandReply reply = plan_batch_outputs(PlanBatchOutputsArgs{request, limit});
  EXPECT_EQ(lock_name_registry().keys().size(), held_before) << "a reservation was kept";
  EXPECT_TRUE(reply.ok()) << reply.text();
  std::vector<Planned> planned;
  if (!reply.ok()) return planned;
  const json::Value list = test::parse_json(reply.text());
  for (const json::Value& entry : list.as_array()) {
    planned.push_back({test::member(entry, "inputPath").as_string(), test::member(entry, "outputPath").as_string()});
  }
  return planned;
}

BatchConversionRequest request_for(std::vector<std::string> inputs, std::optional<fs::path> output_dir = {}) {
  BatchConversionRequest request;
  request.inputPaths = std::move(inputs);
  if (output_dir) request.outputDir = output_dir->native();
  request.filenamePattern = "{name}";
  return request;
}

TEST(PlanBatchOutputs, TheLimit) {
  EXPECT_EQ(effective_plan_limit(std::nullopt), 5u);
  EXPECT_EQ(effective_plan_limit(0), 1u);
  EXPECT_EQ(effective_plan_limit(7), 7u);
  EXPECT_EQ(effective_plan_limit(200), 200u);
  EXPECT_EQ(effective_plan_limit(1000), 200u);

  test::TempDir dir;
  std::vector<std::string> inputs;
  // None of these 300 files is created: with {name} alone, an output can be planned from the path.
  // There are more inputs than the highest limit, 200, so the limit decides each count below.
  for (int i = 0; i < 300; ++i) inputs.push_back((dir / "in" / ("p" + std::to_string(i) + ".jpg")).native());
  const BatchConversionRequest request = request_for(inputs, dir / "out");
  const std::pair<std::optional<std::uint64_t>, std::size_t> cases[] = {{std::nullopt, 5}, {0, 1}, {7, 7}, {1000, 200}};
  for (const auto& [limit, count] : cases) {
    const std::vector<Planned> planned = plan_of(request, limit);
    ASSERT_EQ(planned.size(), count);
    EXPECT_EQ(planned.front(), (Planned{inputs[0], (dir / "out" / "p0.avif").native()}));
    // Entries follow the request's order from its start: a limit of 7 must end at inputs[6].
    EXPECT_EQ(planned.back().input, inputs[count - 1]);
  }
  // No inputs is not an error: plan_of expects an ok reply, here with an empty array.
  EXPECT_TRUE(plan_of(request_for({}, dir / "out")).empty());
}

TEST(PlanBatchOutputs, NamesAsTheBatchWouldWriteThem) {
  test::TempDir dir;
  const fs::path out = dir / "out";
  const std::string a = (dir / "a" / "photo.jpg").native();
  const std::string b = (dir / "b" / "photo.jpg").native();
  const std::string c = (dir / "c" / "other.jpg").native();
  BatchConversionRequest request = request_for({a, b, c}, out);

  // Both a and b would become photo.avif. The earlier input takes the plain name and the later one
  // gets the first free number.
  const std::vector<Planned> fresh = {{a, (out / "photo.avif").native()}, {b, (out / "photo-1.avif").native()},
                                      {c, (out / "other.avif").native()}};
  EXPECT_EQ(plan_of(request), fresh);
  EXPECT_EQ(plan_of(request), fresh);  // nothing is kept between calls

  fs::create_directories(out);
  test::write_file_text(out / "photo.avif", "already there");
  // With photo.avif on disk and no conflict setting, both move up by one: a to photo-1 and b to
  // photo-2.
  EXPECT_EQ(plan_of(request), (std::vector<Planned>{{a, (out / "photo-1.avif").native()}, {b, (out / "photo-2.avif").native()},
                                                    {c, (out / "other.avif").native()}}));
  // Overwrite disregards the file on disk but not the names given out within the same plan, so b
  // still becomes photo-1.
  request.onConflict = OnConflict::Overwrite;
  EXPECT_EQ(plan_of(request), fresh);
  request.onConflict.reset();
  // Only a is dropped, because photo.avif exists; b clashes with it by name but is numbered
  // instead. A limit of 2 therefore reaches c, the third input.
  request.skipExisting = true;
  // Skipped inputs have no entry; the limit counts entries.
  EXPECT_EQ(plan_of(request, 2), (std::vector<Planned>{{b, (out / "photo-1.avif").native()}, {c, (out / "other.avif").native()}}));
  request.onConflict = OnConflict::Rename;  // onConflict wins over skipExisting
  EXPECT_EQ(plan_of(request, 1), (std::vector<Planned>{{a, (out / "photo-1.avif").native()}}));

  // The exact reply.
  EXPECT_EQ(plan_batch_outputs(PlanBatchOutputsArgs{request_for({c}, out), std::nullopt}),
            CommandReply::value(R"([{"inputPath":")" + c + R"(","outputPath":")" + (out / "other.avif").native() + R"("}])"));
}

TEST(PlanBatchOutputs, InputsAndRunningConversionsAreNeverOverwritten) {
  test::TempDir dir;
  const fs::path folder = dir / "pictures";
  // An input that already sits in the output folder under its output's name.
  const std::string input = test::copy_fixture("photo.png", folder / "photo.png").native();
  BatchConversionRequest request = request_for({input}, folder);
  request.options.format = OutputFormat::Png;
  // Overwrite would permit replacing photo.png, but that file is the input itself, so the plan has
  // to move on to photo-1.png.
  request.onConflict = OnConflict::Overwrite;
  EXPECT_EQ(plan_of(request), (std::vector<Planned>{{input, (folder / "photo-1.png").native()}}));

  // A name that a running conversion holds: the plan shows the next number, and the name
  // it showed is free again afterwards.
  request.options.format = OutputFormat::Webp;
  PathKeySet no_sources, claimed;
  ReservationOutcome held = reserve_output_name(folder / "photo.webp", 0, OnConflict::Rename, no_sources, claimed);
  ASSERT_TRUE(held.reserved());
  // The request still says Overwrite, and even so the held name is passed over: the number comes
  // from the live reservation, not from the conflict setting.
  EXPECT_EQ(plan_of(request).front().output, (folder / "photo-1.webp").native());
  release_reserved_output(std::move(held.reservation()));
  EXPECT_EQ(plan_of(request).front().output, (folder / "photo.webp").native());
}

TEST(PlanBatchOutputs, InputsThatCannotBePlannedAreLeftOut) {
  test::TempDir dir;
  const std::string picture = test::copy_fixture("photo.png", dir / "in" / "photo.png").native();
  const std::string missing = (dir / "in" / "missing.png").native();
  // Without an output folder each output goes beside its input, which must be absolute.
  EXPECT_EQ(plan_of(request_for({"photos/a.jpg", picture})),
            (std::vector<Planned>{{picture, (dir / "in" / "photo.avif").native()}}));
  // The size tokens read the picture's facts: a missing picture gets no entry.
  BatchConversionRequest sized = request_for({missing, picture}, dir / "out");
  // The fixture is 64 by 48 pixels, which gives photo-64x48. The missing input drops out without
  // failing the reply for the other one.
  sized.filenamePattern = "{name}-{width}x{height}";
  EXPECT_EQ(plan_of(sized), (std::vector<Planned>{{picture, (dir / "out" / "photo-64x48.avif").native()}}));
}

TEST(PlanBatchOutputs, RefusalsOfTheWholePlan) {
  test::TempDir dir;
  test::write_file_text(dir / "file", "x");
  BatchConversionRequest relative_out = request_for({"/x/a.jpg"}, fs::path("photos/out"));
  BatchConversionRequest file_out = request_for({"/x/a.jpg"}, dir / "file");
  BatchConversionRequest relative_base = request_for({"/x/a.jpg"}, dir / "out");
  relative_base.baseDir = "photos";
  BatchConversionRequest bad_resize = request_for({"/x/a.jpg"}, dir / "out");
  bad_resize.options.resize = ResizeMode::exact(0, 10);
  const std::pair<BatchConversionRequest, std::string> cases[] = {
      {relative_out, "Output folder must be an absolute path: \"photos/out\""},
      {file_out, "Output folder is a file, not a folder: \"" + (dir / "file").native() + "\""},
      {relative_base, "Base folder must be an absolute path: \"photos\""},
      {bad_resize, "Invalid resize width: 0 (must be between 1 and 16384 pixels)"},
  };
  // Unlike an input that cannot be planned, a bad setting of the request turns the whole reply
  // into an error, with no list at all.
  for (const auto& [request, text] : cases) {
    EXPECT_EQ(plan_batch_outputs(PlanBatchOutputsArgs{request, 3}), CommandReply::error(text));
  }
}

}  // namespace
}  // namespace korvane
