/*
 * Runs run_info in-process against a stub reader and a console kept in memory, so the printed text
 * can be checked without pictures or a child process. The stub's lambda decides the outcome: a
 * filled ImageInfo leads to fact lines on the output and status 0, while an AppError or an
 * exception leads to one error line and status 1. The tests read both console texts after the call
 * returns.
 */
#include <gtest/gtest.h>

#include "cli/info_printer.h"

namespace korvane::cli {
namespace {

// Fills in just the info service and leaves the rest of CliServices as constructed, so a test
// built on it covers code that needs no other service.
CliServices facts_service(std::function<Result<ImageInfo>(const std::filesystem::path&)> info) {
  CliServices services;
  services.info = std::move(info);
  return services;
}

TEST(InfoPrinter, PrintsTheSixFactLines) {
  // The lambda writes here by reference, so the path that run_info handed to the service can be
  // compared after the call.
  std::filesystem::path asked;
  const CliServices services = facts_service([&](const std::filesystem::path& input) -> Result<ImageInfo> {
    asked = input;
    ImageInfo info;
    // Kept with its ".." step: the file line must print this text unchanged, while the name line
    // takes its text from info.name.
    info.path = "pics/../cat.png";
    info.name = "cat.png";
    info.width = 1200;
    info.height = 800;
    info.size = 2048;
    info.format = "png";
    info.hasAlpha = true;
    info.bitDepth = 16;
    return info;
  });
  MemoryConsole console;
  EXPECT_EQ(run_info("pics/../cat.png", services, console), 0);
  EXPECT_EQ(asked, std::filesystem::path("pics/../cat.png")) << "the input is passed on as typed";
  EXPECT_EQ(console.out_text,
            "file:     pics/../cat.png\n"
            "name:     cat.png\n"
            "size:     2.00 KB (2048 bytes)\n"
            "format:   png\n"
            "dims:     1200\u00d7800\n"
            "color:    16-bit + alpha\n");
  EXPECT_EQ(console.err_text, "");
}

TEST(InfoPrinter, ColourLineWithoutAlpha) {
  const CliServices services = facts_service([](const std::filesystem::path&) -> Result<ImageInfo> {
    ImageInfo info;
    // Zero is the one size printed without decimals: "0 B", not "0.00 B".
    info.size = 0;
    info.format = "jpg";
    info.bitDepth = 8;
    return info;
  });
  MemoryConsole console;
  EXPECT_EQ(run_info("a.jpg", services, console), 0);
  EXPECT_NE(console.out_text.find("size:     0 B (0 bytes)\n"), std::string::npos);
  // The line break straight after "8-bit" is what rules out "8-bit + alpha". hasAlpha is not set
  // above, so this also relies on it being false by default.
  EXPECT_NE(console.out_text.find("color:    8-bit\n"), std::string::npos);
}

TEST(InfoPrinter, AFailedReadIsOneErrorLine) {
  const CliServices services = facts_service([](const std::filesystem::path&) -> Result<ImageInfo> {
    return AppError::message("File does not exist: \"missing.png\"");
  });
  MemoryConsole console;
  EXPECT_EQ(run_info("missing.png", services, console), 1);
  EXPECT_EQ(console.err_text, "error: Failed to read missing.png: File does not exist: \"missing.png\"\n");
  EXPECT_EQ(console.out_text, "");
}

TEST(InfoPrinter, ErrorChainsAndPathsThatAreNotUtf8) {
  std::string asked;
  const CliServices services = facts_service([&](const std::filesystem::path& input) -> Result<ImageInfo> {
    asked = input.native();
    // The context goes in front of the message, joined by a colon, and the blanks around the inner
    // text must be gone in the printed line.
    return AppError::message("  Invalid PNG signature ").with_context("Failed to decode image");
  });
  MemoryConsole console;
  // The byte 0xFF cannot occur in UTF-8. The reader must still get it untouched, or it could not
  // open such a file, while the error line shows U+FFFD in its place.
  EXPECT_EQ(run_info("bad\xff.png", services, console), 1);
  EXPECT_EQ(asked, "bad\xff.png");
  EXPECT_EQ(console.err_text, "error: Failed to read bad\uFFFD.png: Failed to decode image: Invalid PNG signature\n");
}

TEST(InfoPrinter, AFaultInTheReaderIsAnErrorLine) {
  const CliServices services =
      facts_service([](const std::filesystem::path&) -> Result<ImageInfo> { throw std::runtime_error("boom"); });
  MemoryConsole console;
  EXPECT_EQ(run_info("a.png", services, console), 1);
  EXPECT_EQ(console.err_text, "error: Failed to read a.png: Internal error while processing this image (boom)\n");
}

}  // namespace
}  // namespace korvane::cli
