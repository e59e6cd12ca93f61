/*
 * Runs preview_conversion against real pictures and checks both the reply and what stays behind in
 * shared state. args_for builds the arguments, reply_of verifies the JSON text and decodes the
 * picture inside its data URL, and expect_everything_given_back confirms that the active count,
 * the memory gate and the single preview slot are free again. Tests that need control over timing
 * either hold the slot themselves or pass their own conversion step to preview_conversion_body.
 * The slot and the gate are reached without a ConverterState, so a leak in one test could disturb
 * the next even though each test makes its own state.
 */
#include "converter/commands/preview_conversion.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <regex>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "converter/commands/command_test_support.h"
#include "converter/commands/converter_state_commands.h"
#include "converter/commands/picture_checks.h"
#include "converter/info/load_input.h"
#include "converter/pipeline/preview_registry.h"
#include "converter/runner/memory_gate.h"
#include "converter/state/converter_state.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Quality and speed are fixed, so two calls with the same format give the same options. The AVIF
// test relies on that when it repeats the conversion and compares lengths.
PreviewConversionArgs args_for(const fs::path& input, OutputFormat format, std::optional<std::uint32_t> max_dim = {}) {
  PreviewConversionArgs args;
  args.inputPath = input.native();
  args.options.format = format;
  args.options.quality = 70;
  args.options.speed = 9;
  args.maxDim = max_dim;
  return args;
}

// Nothing of a finished preview is left behind but its picture in the last-picture slot.
void expect_everything_given_back(const ConverterState& state) {
  EXPECT_EQ(state.activePreviews.load(), 0u);
  EXPECT_EQ(new_preview_memory_gate().reserved(), 0u);
  EXPECT_EQ(new_preview_memory_gate().holders(), 0u);
  // The lock taken here is a temporary that is dropped again at the end of the statement, so the
  // check does not itself keep the slot. It must not run while a preview is under way or while the
  // test holds the slot.
  EXPECT_TRUE(try_lock_preview_slot(preview_registry()).has_value()) << "the preview slot is still held";
}

// What the reply claims, next to what the decoded data URL really contains, so a test can compare
// the two.
struct PreviewReply {
  PreviewResult result;
  test::DataUrlPicture picture;
};

PreviewReply reply_of(const CommandReply& reply, const fs::path& folder) {
  EXPECT_TRUE(reply.ok()) << reply.text();
  PreviewReply out;
  // EXPECT_TRUE does not stop the test, so an error reply yields empty values and the caller's own
  // checks then fail instead of the JSON parser.
  if (!reply.ok()) return out;
  // The keys in their order: the data URL first, the numbers and the flag behind it.
  const std::string& text = reply.text();
  // Key order is checked on the raw text, because looking members up by name after parsing would
  // not reveal it.
  EXPECT_TRUE(text.starts_with(R"({"dataUrl":"data:image/)")) << text.substr(0, 40);
  // Searching from the end passes over the long base64 part. The regex then sees only the short
  // tail; std::regex can recurse for each character and might exhaust the stack on a whole data
  // URL.
  const std::size_t tail = text.rfind(R"(","encodedSize":)");
  EXPECT_NE(tail, std::string::npos);
  if (tail != std::string::npos) {
    EXPECT_TRUE(std::regex_match(text.substr(tail),
                                 std::regex(R"re(","encodedSize":\d+,"width":\d+,"height":\d+,"scaled":(true|false)\})re")))
        << text.substr(tail);
  }
  const json::Value value = test::parse_json(text);
  out.result.dataUrl = test::member(value, "dataUrl").as_string();
  out.result.encodedSize = test::member(value, "encodedSize").as_u64();
  out.result.width = static_cast<std::uint32_t>(test::member(value, "width").as_u64());
  out.result.height = static_cast<std::uint32_t>(test::member(value, "height").as_u64());
  out.result.scaled = test::member(value, "scaled").as_bool();
  out.picture = test::inspect_data_url(out.result.dataUrl, folder);
  return out;
}

TEST(PreviewConversion, TheCapFromMaxDim) {
  // No value means 2048, and other values are clamped to 256 through 4096: 100 rises to 256, 1000
  // stays and 10000 falls to 4096.
  const std::pair<std::optional<std::uint32_t>, std::uint32_t> cases[] = {
      {std::nullopt, 2048}, {0, 256}, {100, 256}, {256, 256}, {1000, 1000}, {4096, 4096}, {10000, 4096}};
  // The -1 only labels a failure: converted to an unsigned 32-bit number, the case without a value
  // prints as 4294967295.
  for (const auto& [max_dim, cap] : cases) EXPECT_EQ(preview_cap(max_dim), cap) << max_dim.value_or(-1);
  EXPECT_STREQ(preview_mime_type(OutputFormat::Avif), "image/png");
  EXPECT_STREQ(preview_mime_type(OutputFormat::Webp), "image/webp");
  EXPECT_STREQ(preview_mime_type(OutputFormat::Png), "image/png");
  EXPECT_STREQ(preview_mime_type(OutputFormat::Jpg), "image/jpeg");
}

TEST(PreviewConversion, ALargePictureComesBackWithinTheCap) {
  test::TempDir dir;
  const fs::path photo = test::copy_fixture("commands/photo-6000x4000.jpg", dir / "photo.jpg");
  // One state serves all the calls below, so that later previews can reuse the picture the first
  // one loaded.
  ConverterState state;
  struct Case {
    std::optional<std::uint32_t> max_dim;
    std::uint32_t width, height;
  };
  // The longer side becomes the cap and the other follows the 3:2 shape, rounded to nearest: 2048
  // * 4000 / 6000 = 1365.3 gives 1365, while 256 * 4000 / 6000 = 170.7 gives 171.
  for (const Case& c : {Case{std::nullopt, 2048, 1365}, Case{100, 256, 171}, Case{10000, 4096, 2731}}) {
    const PreviewReply reply = reply_of(preview_conversion(state, args_for(photo, OutputFormat::Jpg, c.max_dim)), dir.path());
    EXPECT_EQ(reply.result.width, c.width);
    EXPECT_EQ(reply.result.height, c.height);
    EXPECT_TRUE(reply.result.scaled);
    EXPECT_EQ(reply.picture.mime, "image/jpeg");
    EXPECT_EQ(reply.picture.report.format, "JPEG");
    EXPECT_EQ(reply.picture.report.width, c.width);
    EXPECT_EQ(reply.picture.report.height, c.height);
    EXPECT_EQ(reply.result.encodedSize, reply.picture.bytes.size());
    expect_everything_given_back(state);
  }
  // The picture was decoded once, for the first preview, and stays for the next command.
  ASSERT_NE(state.last_loaded_image(), nullptr);
  // The slot keeps the picture at its full 6000 pixels, not the scaled copy, so a later preview
  // with a larger cap loses no detail.
  EXPECT_EQ(state.last_loaded_image()->decoded.picture.width(), 6000u);

  // Within the cap already: not scaled; the options' own resize counts first.
  const fs::path small = test::copy_fixture("photo.png", dir / "small.png");
  PreviewConversionArgs resized = args_for(small, OutputFormat::Png, 256);
  // The resize brings 64x48 down to 32x24, which is below the cap of 256. scaled stays false
  // because it reports only a reduction made by the cap, not one the options asked for.
  resized.options.resize = ResizeMode::width(32);
  const PreviewReply reply = reply_of(preview_conversion(state, resized), dir.path());
  EXPECT_FALSE(reply.result.scaled);
  EXPECT_EQ(reply.result.width, 32u);
  EXPECT_EQ(reply.result.height, 24u);
  EXPECT_EQ(reply.picture.report.width, 32u);
  EXPECT_EQ(reply.result.encodedSize, reply.picture.bytes.size());
  expect_everything_given_back(state);
}

TEST(PreviewConversion, AvifPreviewsTravelAsPngWithTheAvifsLength) {
  test::TempDir dir;
  struct Case {
    const char* fixture;
    bool alpha;
    const char* png_type;
    const char* icc;
  };
  // Between them the cases cover alpha, plain RGB and an embedded colour profile, each of which
  // must survive the way through AVIF into the PNG. An empty icc means that no profile description
  // is expected.
  const Case cases[] = {
      {"alpha.png", true, "32-bit RGB+alpha", ""},
      {"photo.png", false, "24-bit RGB", ""},
      {"pipeline-meta.jpg", false, "24-bit RGB", "Korvane wide gamut test"},
  };
  for (const Case& c : cases) {
    // A new state for each case keeps a picture loaded for one fixture out of the next.
    ConverterState state;
    const fs::path input = test::fixture_path(c.fixture);
    const PreviewReply reply = reply_of(preview_conversion(state, args_for(input, OutputFormat::Avif)), dir.path());
    EXPECT_EQ(reply.picture.mime, "image/png") << c.fixture;
    EXPECT_EQ(reply.picture.report.format, "PNG") << c.fixture;
    EXPECT_EQ(reply.picture.report.alpha, c.alpha) << c.fixture;
    EXPECT_EQ(reply.picture.report.png_colour_type, c.png_type) << c.fixture;
    EXPECT_EQ(reply.picture.report.icc_description, c.icc) << c.fixture;
    EXPECT_EQ(reply.picture.report.width, reply.result.width) << c.fixture;

    // encodedSize is the AVIF's, exactly what the conversion itself makes.
    const auto image = load_input_cached(state, input, false);
    ASSERT_TRUE(image.ok());
    // 2048 is the cap that a request without maxDim gets, so this repeats the preview's own
    // conversion. Another cap could change the size and with it the AVIF's length.
    const auto avif = convert_in_memory(**image, args_for(input, OutputFormat::Avif).options, 2048, {});
    ASSERT_TRUE(avif.ok());
    EXPECT_EQ(reply.result.encodedSize, avif->encoded.bytes.size()) << c.fixture;
    // The data URL carries the PNG, so its byte count must differ from encodedSize; equal numbers
    // would suggest that the PNG had been measured.
    EXPECT_NE(reply.result.encodedSize, reply.picture.bytes.size()) << c.fixture;
    expect_everything_given_back(state);
  }

  ConverterState state;
  const PreviewReply webp =
      reply_of(preview_conversion(state, args_for(test::fixture_path("alpha.png"), OutputFormat::Webp)), dir.path());
  EXPECT_EQ(webp.picture.mime, "image/webp");
  EXPECT_EQ(webp.picture.report.format, "WEBP");
  EXPECT_TRUE(webp.picture.report.alpha);
  // WebP travels as it was encoded, so here the reported length and the carried bytes agree.
  EXPECT_EQ(webp.result.encodedSize, webp.picture.bytes.size());
}

TEST(PreviewConversion, ANewerRequestForTheSameFileDropsTheWaitingOne) {
  test::TempDir dir;
  ConverterState state;
  const fs::path photo = test::copy_fixture("photo.png", dir / "photo.png");
  const fs::path other = test::copy_fixture("alpha.png", dir / "other.png");

  auto held = try_lock_preview_slot(preview_registry());  // a third file's preview holds the slot
  ASSERT_TRUE(held.has_value());
  // Each request starts only after the previous one shows up in activePreviews. Without those
  // waits the threads could arrive in another order, and the wrong request for photo.png might
  // count as the newer one.
  auto older = std::async(std::launch::async, [&] { return preview_conversion(state, args_for(photo, OutputFormat::Png)); });
  while (state.activePreviews.load() < 1) std::this_thread::sleep_for(1ms);
  auto different = std::async(std::launch::async, [&] { return preview_conversion(state, args_for(other, OutputFormat::Png)); });
  while (state.activePreviews.load() < 2) std::this_thread::sleep_for(1ms);
  auto newer = std::async(std::launch::async, [&] { return preview_conversion(state, args_for(photo, OutputFormat::Jpg)); });

  // The older one gives up while the slot is still held; the others wait.
  EXPECT_EQ(older.get(), CommandReply::error("Conversion cancelled"));
  // A timeout here means the request is still waiting. A slow machine cannot make these two checks
  // fail, since neither preview can finish while the slot is held; after the first 50 ms the
  // second needs no wait of its own.
  EXPECT_EQ(newer.wait_for(50ms), std::future_status::timeout);
  EXPECT_EQ(different.wait_for(0ms), std::future_status::timeout);
  // From here the two remaining previews may take the slot in either order. Both results are
  // collected with get(), so the test does not depend on which runs first.
  held.reset();

  const PreviewReply newest = reply_of(newer.get(), dir.path());
  EXPECT_EQ(newest.picture.mime, "image/jpeg");
  const PreviewReply third = reply_of(different.get(), dir.path());
  EXPECT_EQ(third.picture.mime, "image/png");
  expect_everything_given_back(state);
}

TEST(PreviewConversion, CancelStopsTheRunningPreviewButNotLaterOnes) {
  test::TempDir dir;
  ConverterState state;
  const fs::path photo = test::copy_fixture("photo.png", dir / "photo.png");

  // Set on the preview's thread and polled by the test's thread, hence atomic.
  std::atomic<bool> converting{false};
  // The conversion step waits until the preview is cancelled, then goes on as usual (and
  // finds itself cancelled at its first check).
  const PreviewConvertFn slow = [&](const LoadedImage& image, const ConversionOptions& options, std::uint32_t cap,
                                    const CancelCheck& cancel) {
    // Raised before the wait, so the test cancels only once the preview has reached its conversion
    // step.
    converting = true;
    while (!cancel()) std::this_thread::sleep_for(1ms);
    return convert_in_memory(image, options, cap, cancel);
  };
  // cancel_preview, and cancel_conversion, which has a preview to cancel.
  const std::pair<const char*, CommandReply (*)(ConverterState&)> cancels[] = {{"cancel_preview", cancel_preview},
                                                                              {"cancel_conversion", cancel_conversion}};
  for (const auto& [name, cancel] : cancels) {
    // Cleared for each round. If it stayed true, the second cancel could come before the new
    // request had read its generation; that request would then count as a later one, and slow
    // would wait forever.
    converting = false;
    auto running = std::async(std::launch::async, [&] {
      // preview_conversion takes no conversion step, so the body is called directly with slow in
      // its place.
      return run_blocking_command([&] { return preview_conversion_body(state, args_for(photo, OutputFormat::Png), slow); });
    });
    while (!converting) std::this_thread::sleep_for(1ms);
    EXPECT_EQ(cancel(state), CommandReply::null()) << name;
    EXPECT_EQ(running.get(), CommandReply::error("Conversion cancelled")) << name;
    expect_everything_given_back(state);

    // Requests that come after the cancel read the new generation.
    const PreviewReply later = reply_of(preview_conversion(state, args_for(photo, OutputFormat::Png)), dir.path());
    // 64 is the fixture's own width: the later preview ran to its end and needed no scaling.
    EXPECT_EQ(later.result.width, 64u) << name;
  }
}

TEST(PreviewConversion, AfterAFaultTheNextPreviewRuns) {
  test::TempDir dir;
  ConverterState state;
  const fs::path photo = test::copy_fixture("photo.png", dir / "photo.png");
  // The return type is spelled out because a lambda that only throws would be deduced as void and
  // would not fit PreviewConvertFn.
  const PreviewConvertFn faulty = [](const LoadedImage&, const ConversionOptions&, std::uint32_t,
                                     const CancelCheck&) -> Result<ConvertedImage> { throw std::runtime_error("boom"); };
  // Throwing an int covers what a handler for std::exception misses; with no what() to quote, the
  // reply says "unknown cause".
  const PreviewConvertFn silent = [](const LoadedImage&, const ConversionOptions&, std::uint32_t,
                                     const CancelCheck&) -> Result<ConvertedImage> { throw 7; };
  EXPECT_EQ(preview_conversion_body(state, args_for(photo, OutputFormat::Png), faulty),
            CommandReply::error("Internal error while processing this image (boom)"));
  // Checked after each fault, because an exception leaves the body by another path than a normal
  // return and must still free the slot, the memory and the count.
  expect_everything_given_back(state);
  EXPECT_EQ(preview_conversion_body(state, args_for(photo, OutputFormat::Png), silent),
            CommandReply::error("Internal error while processing this image (unknown cause)"));
  expect_everything_given_back(state);

  const PreviewReply next = reply_of(preview_conversion(state, args_for(photo, OutputFormat::Webp)), dir.path());
  EXPECT_EQ(next.picture.mime, "image/webp");
  expect_everything_given_back(state);
}

TEST(PreviewConversion, FailuresReplyTheirTexts) {
  test::TempDir dir;
  ConverterState state;
  const fs::path photo = test::copy_fixture("photo.png", dir / "photo.png");

  EXPECT_EQ(preview_conversion(state, args_for(dir / "missing.png", OutputFormat::Png)),
            CommandReply::error("Failed to read input file: No such file or directory (os error 2)"));
  expect_everything_given_back(state);

  // The resize is checked once the picture is loaded: the picture stays for later commands.
  PreviewConversionArgs bad_resize = args_for(photo, OutputFormat::Png);
  bad_resize.options.resize = ResizeMode::percentage(0);
  EXPECT_EQ(preview_conversion(state, bad_resize),
            CommandReply::error("Invalid resize percentage: 0 (must be at least 1)"));
  // The earlier request failed to load its file, so a picture in the slot can only come from the
  // call that was just refused.
  ASSERT_NE(state.last_loaded_image(), nullptr);
  expect_everything_given_back(state);
}

}  // namespace
}  // namespace korvane
