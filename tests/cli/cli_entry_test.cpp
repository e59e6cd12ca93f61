/*
 * Calls the command-line entry in process with a fake converter and an in-memory console, so exit
 * status, output text and the paths handed on can be checked without starting the program.
 * Arguments include the program name first, as in argv, and that name appears in the usage line.
 */
#include <gtest/gtest.h>

#include "cli/cli_entry.h"
#include "cli_test_support.h"
#include "support/test_support.h"

namespace korvane::cli {
namespace {

using korvane::test::TempDir;

TEST(CliEntry, PathsReachTheSubcommandsUnchanged) {
  TempDir dir;
  // Declared after the folder, so it is destroyed first, before the folder goes.
  test::ScopedCurrentDir cwd(dir.path());
  // The bytes 0xFF and 0xFE cannot occur in UTF-8, so passing the path through Unicode text would
  // alter or reject the name.
  test::write_sized_file("\xff\xfe.png", 100);
  test::FakeConverter fake;
  const CliServices services = fake.services();
  MemoryConsole console;
  EXPECT_EQ(run_cli_with({"korvane-cli", "convert", "\xff\xfe.png", "-f", "jpg"}, {services, console}), 0);
  ASSERT_EQ(fake.calls.size(), 1u);
  EXPECT_EQ(fake.calls[0].source.native(), "\xff\xfe.png");
}

TEST(CliEntry, TheStatusOfTheSubcommandIsTheExitStatus) {
  TempDir dir;
  test::ScopedCurrentDir cwd(dir.path());
  test::write_sized_file("a.png", 100);
  test::FakeConverter fake;
  const CliServices services = fake.services();
  MemoryConsole console;
  // 0 is success, 1 a run that failed on its input and 2 a usage error; `b` has no extension to
  // take the format from.
  EXPECT_EQ(run_cli_with({"kv", "convert", "a.png", "b.webp"}, {services, console}), 0);
  EXPECT_EQ(run_cli_with({"kv", "convert", "missing.png", "b.webp"}, {services, console}), 1);
  EXPECT_EQ(run_cli_with({"kv", "convert", "a.png", "b"}, {services, console}), 2);
  EXPECT_EQ(run_cli_with({"kv", "info", "a.png"}, {services, console}), 1);
  EXPECT_EQ(run_cli_with({}, {services, console}), 2) << "no program name and no argument";
}

TEST(CliEntry, ParserMessagesAreColouredOnlyWhenAsked) {
  test::FakeConverter fake;
  const CliServices services = fake.services();
  MemoryConsole plain;
  EXPECT_EQ(run_cli_with({"kv", "conver"}, {services, plain}), 2);
  EXPECT_EQ(plain.err_text.find('\x1b'), std::string::npos);

  MemoryConsole coloured;
  // The two flags colour standard output and standard error separately, and both are off when left
  // out.
  EXPECT_EQ(run_cli_with({"kv", "conver"}, {services, coloured, false, true}), 2);
  EXPECT_EQ(coloured.err_text,
            "\x1b[1m\x1b[31merror:\x1b[0m unrecognized subcommand '\x1b[33mconver\x1b[0m'\n"
            "\n"
            "  \x1b[32mtip:\x1b[0m a similar subcommand exists: '\x1b[32mconvert\x1b[0m'\n"
            "\n"
            "\x1b[1m\x1b[4mUsage:\x1b[0m \x1b[1mkv\x1b[0m <COMMAND>\n"
            "\n"
            "For more information, try '\x1b[1m--help\x1b[0m'.\n");

  MemoryConsole help;
  EXPECT_EQ(run_cli_with({"kv", "info", "-h"}, {services, help, true, false}), 0);
  EXPECT_NE(help.out_text.find("\x1b[1m\x1b[4mArguments:\x1b[0m"), std::string::npos);
  EXPECT_NE(help.out_text.find("\x1b[1m-h\x1b[0m, \x1b[1m--help\x1b[0m"), std::string::npos);

  MemoryConsole report;
  TempDir dir;
  test::ScopedCurrentDir cwd(dir.path());
  EXPECT_EQ(run_cli_with({"kv", "convert", "missing.png", "-f", "png"}, {services, report, true, true}), 1);
  EXPECT_EQ(report.err_text, "FAILED missing.png: File not found: missing.png\n") << "report lines are never coloured";
}

}  // namespace
}  // namespace korvane::cli
