/*
 * Tests the two commands that move text between the app and a user's files: read_import_file,
 * which replies the text of a .json file, and write_export_file, which writes text under a
 * conflict policy and replies the path it used. Both are checked against real files in a temporary
 * folder and by exact reply texts. Failures and races that a real disk won't give on demand come
 * from FakeFileCalls, put in place for a scope by ScopedFileCalls. Export tests also list the
 * folder afterwards, since a leftover temporary file would show up there.
 */
#include <sys/stat.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "converter/commands/command_test_support.h"
#include "converter/commands/read_import_file.h"
#include "converter/commands/write_export_file.h"
#include "converter/output/fake_file_calls.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

// The names in a folder, so a test can see that no temporary file stayed behind.
std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  // The iterator gives names in no set order, so they are sorted, by byte value: capitals come
  // before small letters, and "-" before ".".
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().native());
  std::sort(names.begin(), names.end());
  return names;
}

CommandReply import(const fs::path& path) {
  return read_import_file(path.native());
}

// A successful reply is a JSON value, so plain text has to be quoted and escaped before it can be
// compared.
CommandReply json_text(const std::string& text) { return CommandReply::value(test::json_quoted(text)); }

TEST(ReadImportFile, RepliesTheTextOfAJsonFile) {
  test::TempDir dir;
  // The extension is matched without regard to case, and the final newline must survive.
  test::write_file_text(dir / "presets.JSON", "[{\"name\":\"Web\"}]\n");
  EXPECT_EQ(import(dir / "presets.JSON"), json_text("[{\"name\":\"Web\"}]\n"));
  // One byte-order mark goes; nothing else is changed (no trimming, no JSON check).
  test::write_file_text(dir / "bom.json", "\xEF\xBB\xBF\xEF\xBB\xBF  not json \xC3\xA9 ");
  // The file began with two marks; the second is ordinary content and stays.
  EXPECT_EQ(import(dir / "bom.json"), json_text("\xEF\xBB\xBF  not json \xC3\xA9 "));
  test::write_file_text(dir / "empty.json", "");
  EXPECT_EQ(import(dir / "empty.json"), json_text(""));

  // The limit, at the byte; a larger file is refused before it is opened.
  test::write_file_text(dir / "limit.json", std::string(1048576, 'a'));
  // 1 MB here means 1024 * 1024 = 1048576 bytes, and a file of exactly that size is still
  // accepted.
  EXPECT_EQ(import(dir / "limit.json"), json_text(std::string(1048576, 'a')));
  test::write_file_text(dir / "over.json", std::string(1048577, 'a'));
  ::chmod((dir / "over.json").c_str(), 0);  // never opened, so its mode does not matter
  EXPECT_EQ(import(dir / "over.json"),
            CommandReply::error("The file is too large to import (1048577 bytes; the limit is 1 MB)."));
}

TEST(ReadImportFile, RefusalsReplyTheirTexts) {
  test::TempDir dir;
  const std::string d = dir.path().native();
  fs::create_directory(dir / "folder.json");
  // Opening a pipe for reading waits for a writer. If the command opened the path before checking
  // what it is, this test would hang.
  ASSERT_EQ(::mkfifo((dir / "pipe.json").c_str(), 0600), 0);
  // The byte E9 starts a three-byte UTF-8 sequence, but the file ends there, so the text isn't
  // valid.
  test::write_file_text(dir / "latin1.json", "caf\xE9");
  // The link exists but its target doesn't. The lookup follows it, so the reply is that of a
  // missing file, naming the link.
  fs::create_symlink(dir / "nowhere.json", dir / "dangling.json");
  // An empty path counts as relative. A name without an extension is reported as ".", and an
  // extension is shown in small letters, so .TXT becomes ".txt".
  const std::pair<std::string, std::string> cases[] = {
      {"presets.json", "Import path must be absolute: presets.json"},
      {"", "Import path must be absolute: "},
      {d + "/presets", "Cannot import a \".\" file. Only .json files can be imported."},
      {d + "/presets.TXT", "Cannot import a \".txt\" file. Only .json files can be imported."},
      {d + "/missing.json", "Failed to read " + d + "/missing.json: No such file or directory (os error 2)"},
      {d + "/dangling.json", "Failed to read " + d + "/dangling.json: No such file or directory (os error 2)"},
      {d + "/folder.json", d + "/folder.json is not a file."},
      {d + "/pipe.json", d + "/pipe.json is not a file."},
      {d + "/latin1.json", d + "/latin1.json is not UTF-8 text."},
  };
  for (const auto& [path, text] : cases) EXPECT_EQ(import(path), CommandReply::error(text)) << path;
}

// Gives each export test a temporary tree with an `exports` folder to write into and a list of
// folders that stand for the application's own, which the command must refuse.
class WriteExportFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // Just the first of these folders is created below. The other two stay missing, so the refusal
    // also has to work for a folder that doesn't exist yet.
    own_ = {dir_ / "config" / "Korvane", dir_ / "data" / "com.ravelostudio.korvane",
            dir_ / "config" / "RaveloStudio" / "Korvane"};
    fs::create_directories(own_[0] / "presets");
    fs::create_directories(dir_ / "exports");
  }

  CommandReply write(const fs::path& path, const std::string& contents, std::optional<OnConflict> policy = {}) {
    // The command takes its own folders from a callable, so the tests can name folders inside the
    // temporary tree.
    return write_export_file([this] { return own_; }, WriteExportFileArgs{path.native(), contents, policy});
  }
  // The reply names the file that was really written, which under Rename isn't the path asked for.
  static CommandReply written(const fs::path& path) { return json_text(path.native()); }

  test::TempDir dir_;
  std::vector<fs::path> own_;
};

TEST_F(WriteExportFile, WritesTheTextUnderThePolicies) {
  const fs::path report = dir_ / "exports" / "report.csv";
  EXPECT_EQ(write(report, "a,b\n1,2\n"), written(report));
  EXPECT_EQ(test::read_file_text(report), "a,b\n1,2\n");
  // No policy: the file is replaced.
  EXPECT_EQ(write(report, "second"), written(report));
  EXPECT_EQ(test::read_file_text(report), "second");
  // Skipping is a success with a null value, not an error, so a caller can tell it from a written
  // file.
  EXPECT_EQ(write(report, "third", OnConflict::Skip), CommandReply::null());
  EXPECT_EQ(test::read_file_text(report), "second");
  EXPECT_EQ(write(report, "third", OnConflict::Rename), written(dir_ / "exports" / "report-1.csv"));
  // report-1.csv is taken by the call before, so the search goes on to 2.
  EXPECT_EQ(write(report, "fourth", OnConflict::Rename), written(dir_ / "exports" / "report-2.csv"));
  EXPECT_EQ(test::read_file_text(dir_ / "exports" / "report-1.csv"), "third");
  EXPECT_EQ(write(report, "fifth", OnConflict::Overwrite), written(report));
  EXPECT_EQ(test::read_file_text(report), "fifth");
  // The extension keeps its letters as written.
  EXPECT_EQ(write(dir_ / "exports" / "Report.CSV", "x"), written(dir_ / "exports" / "Report.CSV"));
  // The number goes between the name and the extension, and .CSV keeps its capitals.
  EXPECT_EQ(write(dir_ / "exports" / "Report.CSV", "y", OnConflict::Rename), written(dir_ / "exports" / "Report-1.CSV"));
  // COM10 and CONSOLE start like the reserved names COM1 and CON but are ordinary names; matching
  // by prefix would refuse them.
  for (const char* name : {"site.webmanifest", "browserconfig.xml", "presets.json", "notes.TXT", "COM10.csv", "CONSOLE.csv"}) {
    EXPECT_EQ(write(dir_ / "exports" / name, "{}"), written(dir_ / "exports" / name)) << name;
  }
  // The full list shows that no temporary file is left and that Skip and Overwrite added no
  // numbered copies.
  EXPECT_EQ(names_in(dir_ / "exports"),
            (std::vector<std::string>{"COM10.csv", "CONSOLE.csv", "Report-1.CSV", "Report.CSV", "browserconfig.xml", "notes.TXT",
                                      "presets.json", "report-1.csv", "report-2.csv", "report.csv", "site.webmanifest"}));

  // The limit counts UTF-8 bytes: 2,621,440 two-byte characters are exactly 5 MiB.
  std::string limit;
  for (int i = 0; i < 2621440; ++i) limit += "\xC3\xA9";
  EXPECT_EQ(write(dir_ / "exports" / "big.txt", limit), written(dir_ / "exports" / "big.txt"));
  EXPECT_EQ(fs::file_size(dir_ / "exports" / "big.txt"), 5242880u);
  // One byte over: 5242880 + 1. The refusal gives the size in bytes, not characters.
  EXPECT_EQ(write(dir_ / "exports" / "bigger.txt", limit + "a"),
            CommandReply::error("The export is too large (5242881 bytes; the limit is 5 MB)."));
}

TEST_F(WriteExportFile, RefusalsReplyTheirTexts) {
  const std::string d = dir_.path().native();
  fs::create_directory(dir_ / "exports" / "folder.csv");
  // Device names are refused in any mix of case and in spite of an extension, as com1.txt and
  // Lpt9.xml show. For a missing folder the reply names the folder and not the file.
  const std::pair<std::string, std::string> cases[] = {
      {"report.csv", "Export path must be absolute: report.csv"},
      {d + "/exports/report.exe", "Cannot export to a \".exe\" file. Exports must end in .csv, .json, .webmanifest, .xml or .txt."},
      {d + "/exports/report", "Cannot export to a \".\" file. Exports must end in .csv, .json, .webmanifest, .xml or .txt."},
      {d + "/exports/CON.csv", "\"" + d + "/exports/CON.csv\" is a reserved device name."},
      {d + "/exports/com1.txt", "\"" + d + "/exports/com1.txt\" is a reserved device name."},
      {d + "/exports/Lpt9.xml", "\"" + d + "/exports/Lpt9.xml\" is a reserved device name."},
      {d + "/exports/folder.csv", d + "/exports/folder.csv is a folder, not a file."},
      {d + "/missing/report.csv", "The folder does not exist: " + d + "/missing"},
  };
  for (const auto& [path, text] : cases) EXPECT_EQ(write(path, "x"), CommandReply::error(text)) << path;
  EXPECT_FALSE(fs::exists(dir_ / "missing"));  // no folder is made
}

TEST_F(WriteExportFile, NeverWritesIntoTheApplicationsOwnFolders) {
  const fs::path settings_folder = own_[0];
  test::write_file_text(settings_folder / "settings.json", "{\"theme\":\"dark\"}");
  // A link into the settings folder, and one to the folder itself.
  fs::create_directory_symlink(settings_folder / "presets", dir_ / "exports" / "link");
  fs::create_directory_symlink(settings_folder, dir_ / "exports" / "config-link");
  // The refusal shows the path as the caller gave it, not the place it leads to through a link.
  const auto refused = [](const fs::path& path) {
    return CommandReply::error(path.native() + " is in Korvane's own settings folder. Choose another folder.");
  };
  // In the last two rows, exports/link leads to Korvane/presets, so ".." from there is Korvane and
  // the first of them lands on Korvane/settings.json. Working on the text alone would give
  // exports/settings.json and let the write through.
  const fs::path cases[] = {
      settings_folder / "settings.json",
      settings_folder / "presets" / "mine.json",
      own_[1] / "storage.json",  // the webview's data, whether or not it exists yet
      own_[2] / "watch.json",
      dir_ / "exports" / "config-link" / "settings.json",
      // ".." applied to the text would leave the exports folder; the kernel follows the link first.
      dir_ / "exports" / "link" / ".." / "settings.json",
      dir_ / "exports" / "link" / ".." / "presets" / "web.json",
  };
  // Overwrite is the policy most willing to replace a file, and even it must not get past the
  // refusal.
  for (const fs::path& path : cases) EXPECT_EQ(write(path, "{}", OnConflict::Overwrite), refused(path)) << path;
  EXPECT_EQ(test::read_file_text(settings_folder / "settings.json"), "{\"theme\":\"dark\"}");
  // Nothing may be added to the folder either, so a temporary file must not be made before the
  // refusal.
  EXPECT_EQ(names_in(settings_folder), (std::vector<std::string>{"presets", "settings.json"}));
  EXPECT_TRUE(names_in(settings_folder / "presets").empty());

  // Next to the folders is fine.
  EXPECT_EQ(write(dir_ / "config" / "Korvane-export.json", "{}"), written(dir_ / "config" / "Korvane-export.json"));
  // The parent of an own folder is allowed, even for a file called settings.json.
  EXPECT_EQ(write(dir_ / "config" / "settings.json", "{}"), written(dir_ / "config" / "settings.json"));
}

TEST_F(WriteExportFile, AFailedFlushLeavesEveryFileAsItWas) {
  const fs::path report = dir_ / "exports" / "report.csv";
  test::write_file_text(report, "kept");
  test::FakeFileCalls calls;
  // The fake makes the flush fail with EIO, a real write error that must be reported.
  calls.flush_fails.error = EIO;
  {
    platform::ScopedFileCalls scoped(calls);
    // An existing target and a new one are both tried: the first must keep its text, the second
    // must not appear at all.
    EXPECT_EQ(write(report, "new"), CommandReply::error("Failed to write " + report.native() + ": Input/output error (os error 5)"));
    EXPECT_EQ(write(dir_ / "exports" / "fresh.csv", "new"),
              CommandReply::error("Failed to write " + (dir_ / "exports" / "fresh.csv").native() + ": Input/output error (os error 5)"));
  }
  // The old text survives because the new text doesn't take the target's name until it has been
  // flushed.
  EXPECT_EQ(test::read_file_text(report), "kept");
  EXPECT_EQ(names_in(dir_ / "exports"), std::vector<std::string>{"report.csv"});
  EXPECT_TRUE(calls.badly_closed().empty());

  // A file system that cannot flush at all is no failure.
  test::FakeFileCalls cannot_flush;
  // fsync gives EINVAL for a file that doesn't support syncing. Treating it like EIO would make
  // exports impossible on such file systems.
  cannot_flush.flush_fails.error = EINVAL;
  platform::ScopedFileCalls scoped(cannot_flush);
  EXPECT_EQ(write(report, "new"), written(report));
  EXPECT_EQ(test::read_file_text(report), "new");
}

TEST_F(WriteExportFile, AFileThatAppearsBeforeTheMoveIsNeverReplaced) {
  const fs::path folder = dir_ / "exports";
  const fs::path report = folder / "report.csv";
  struct Case {
    std::optional<OnConflict> policy;
    bool exists_before;
    CommandReply reply;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      // Skip: the newcomer stays and nothing is written.
      {OnConflict::Skip, false, CommandReply::null(), {"report.csv"}},
      // Rename: the text goes to the next free number.
      {OnConflict::Rename, false, written(folder / "report-1.csv"), {"report-1.csv", "report.csv"}},
      {OnConflict::Rename, true, written(folder / "report-2.csv"), {"report-1.csv", "report-2.csv", "report.csv"}},
  };
  for (const Case& c : cases) {
    // Each case starts with an empty folder, since files left by the case before would shift the
    // numbers that Rename picks.
    fs::remove_all(folder);
    fs::create_directories(folder);
    if (c.exists_before) test::write_file_text(report, "before");
    test::FakeFileCalls calls;
    // Runs just before the move that refuses to replace, and creates a file at its destination, as
    // another program might after the command found the name free. The expected names allow for
    // one newcomer in each case.
    calls.before_no_replace = [](const char* to) { test::write_file_text(to, "newcomer"); };
    platform::ScopedFileCalls scoped(calls);
    EXPECT_EQ(write(report, "mine", c.policy), c.reply);
    EXPECT_EQ(names_in(folder), c.names);
    if (c.exists_before) {
      // With report.csv already there, Rename first picks report-1.csv. The newcomer takes that
      // name, so the text ends up in report-2.csv and both other files keep their contents.
      EXPECT_EQ(test::read_file_text(report), "before");
      EXPECT_EQ(test::read_file_text(folder / "report-1.csv"), "newcomer");
    } else {
      EXPECT_EQ(test::read_file_text(report), "newcomer");
    }
    // The null reply of Skip holds no path. Otherwise the reply is read back as a path, which
    // proves that it names the file holding this text.
    if (c.reply.ok() && c.reply != CommandReply::null()) {
      EXPECT_EQ(test::read_file_text(test::parse_json(c.reply.text()).as_string()), "mine");
    }
  }

  // A rename that keeps failing: the text of the system, no temporary file left.
  fs::remove_all(folder);
  fs::create_directories(folder);
  test::FakeFileCalls calls;
  // This failure persists, unlike the newcomer above, so the command has to give up in the end.
  calls.rename_fails.error = EACCES;
  platform::ScopedFileCalls scoped(calls);
  EXPECT_EQ(write(report, "mine"), CommandReply::error("Failed to write " + report.native() + ": Permission denied (os error 13)"));
  EXPECT_TRUE(names_in(folder).empty());
  // The waits between tries grow by 60 ms, 360 ms in all, before the error is replied. A change to
  // the retry schedule has to be made here too.
  EXPECT_EQ(calls.pauses, (std::vector<std::chrono::milliseconds>{std::chrono::milliseconds(60), std::chrono::milliseconds(120),
                                                                   std::chrono::milliseconds(180)}));
}

}  // namespace
}  // namespace korvane
