// `korvane-cli info` on real pictures of every input format, made by the fixture script.
#include <gtest/gtest.h>

#include <filesystem>

#include <fmt/format.h>

#include "cli/report_lines.h"
#include "support/test_support.h"

namespace korvane::test {
namespace {

namespace fs = std::filesystem;

// The expected side of one picture's report. dims and colour are the finished output texts, not
// numbers, so a row has to spell the multiplication sign and the "+ alpha" suffix exactly as the
// command prints them.
struct InfoCase {
  const char* file;
  const char* format;
  const char* dims;
  const char* colour;
};

TEST(CliInfoGolden, PrintsTheFactsOfEveryFormat) {
  // The two JPEG rows differ in more than name: the plain one is 64×48 and jpeg-orient6 is 48×64,
  // so the sides must be given after the stored quarter turn is applied. The format column is not
  // a copy of the extension either, since a .tif file reports "tiff".
  const InfoCase cases[] = {
      {"png-rgba16.png", "png", "64\u00d748", "16-bit + alpha"},
      {"png-rgb8.png", "png", "64\u00d748", "8-bit"},
      {"png-grey16.png", "png", "64\u00d748", "16-bit"},
      {"jpeg-plain.jpg", "jpg", "64\u00d748", "8-bit"},
      {"jpeg-orient6.jpg", "jpg", "48\u00d764", "8-bit"},
      {"gif.gif", "gif", "64\u00d748", "8-bit + alpha"},
      {"bmp.bmp", "bmp", "64\u00d748", "8-bit"},
      {"tiff-rgb16.tif", "tiff", "64\u00d748", "16-bit"},
      {"webp-lossy.webp", "webp", "64\u00d748", "8-bit"},
      {"webp-lossless-alpha.webp", "webp", "64\u00d748", "8-bit + alpha"},
      {"ico.ico", "ico", "32\u00d732", "8-bit + alpha"},
      {"avif-10-alpha.avif", "avif", "64\u00d748", "10-bit + alpha"},
      {"heif-8.heic", "heic", "64\u00d748", "8-bit"},
  };
  for (const InfoCase& c : cases) {
    const fs::path path = fixture_path(std::string("info/") + c.file);
    // Taken from the disk instead of the table, so fixtures may be regenerated at another length
    // without breaking the rows. file_size throws when the fixture is absent, which fails the test
    // before the command runs.
    const std::uint64_t size = fs::file_size(path);
    const ProcessResult r = run_process({cli_path().string(), "info", path.string()});
    EXPECT_EQ(r.status, 0) << c.file;
    EXPECT_EQ(r.err, "") << c.file;
    // Compares the whole output, so an extra line or changed padding fails too. The rounded size
    // comes from the same format_byte_size the report uses, so its rounding has to be proved
    // elsewhere.
    EXPECT_EQ(r.out, fmt::format("file:     {}\nname:     {}\nsize:     {} ({} bytes)\nformat:   {}\ndims:     {}\n"
                                 "color:    {}\n",
                                 path.string(), c.file, cli::format_byte_size(size), size, c.format, c.dims,
                                 c.colour))
        << c.file;
  }
}

TEST(CliInfoGolden, UnreadablePicturesAreOneErrorLine) {
  const fs::path dir = fixture_path("info");
  // folder.png is a folder carrying a picture's name, so its message shows that the kind of path
  // is looked at and not just the extension. notes.txt is refused by format, with the extension
  // quoted in the message.
  const std::pair<const char*, std::string> cases[] = {
      {"missing.png", "File does not exist: \"" + (dir / "missing.png").string() + "\""},
      {"folder.png", "Path is a folder, not an image: \"" + (dir / "folder.png").string() + "\""},
      {"notes.txt", "Unsupported input format: txt"},
  };
  for (const auto& [file, text] : cases) {
    const ProcessResult r = run_process({cli_path().string(), "info", (dir / file).string()});
    EXPECT_EQ(r.status, 1) << file;
    EXPECT_EQ(r.out, "") << file;
    EXPECT_EQ(r.err, "error: Failed to read " + (dir / file).string() + ": " + text + "\n");
  }
  const ProcessResult damaged = run_process({cli_path().string(), "info", (dir / "damaged.png").string()});
  EXPECT_EQ(damaged.status, 1);
  EXPECT_EQ(damaged.out, "");
  // rfind with position 0 can match at the start alone, so this is a "starts with" test. The
  // decoder's own detail after "Failed to decode image" is left open.
  EXPECT_EQ(damaged.err.rfind("error: Failed to read " + (dir / "damaged.png").string() + ": Failed to decode image", 0),
            0u)
      << damaged.err;
}

TEST(CliInfoGolden, ARelativeInputIsShownAsTyped) {
  TempDir dir;
  fs::copy_file(fixture_path("info/jpeg-plain.jpg"), dir / "p.jpg");
  // The cd happens in a child shell, so the test process keeps its own working directory. exec
  // then replaces the shell with the command, and the status read below is the command's own.
  const ProcessResult r =
      run_process({"sh", "-c", "cd '" + dir.path().string() + "' && exec '" + cli_path().string() + "' info ./p.jpg"});
  EXPECT_EQ(r.status, 0);
  // The inner find gives the first line break, the outer one the second, and the final + 1 keeps
  // that break, which cuts the output to its first two lines.
  EXPECT_EQ(r.out.substr(0, r.out.find('\n', r.out.find('\n') + 1) + 1), "file:     ./p.jpg\nname:     p.jpg\n");
}

}  // namespace
}  // namespace korvane::test
