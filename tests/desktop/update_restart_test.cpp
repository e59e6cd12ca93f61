// An update installed by the tests' build of Korvane (the update key made by the build, the
// endpoint from the environment): the download is a signed stand-in script, which the
// program puts in its own place and starts as itself.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/user_folders.h"
#include "support/program_run.h"
#include "support/test_support.h"
#include "support/update_server.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class UpdateRestartTest : public ::testing::Test {
 protected:
  UpdateRestartTest() : server_(temp_ / "site", 4096) {
    fs::create_directories(temp_ / "site/updates/linux-x86_64");
    fs::create_directories(temp_ / "bin");
    fs::copy_file(KORVANE_TEST_BUILD_PATH, program());
    ::chmod(program().c_str(), 0750);
  }

  fs::path program() const { return temp_ / "bin/Korvane"; }
  test::MinisignKeys build_keys() const {
    const fs::path folder = KORVANE_TEST_UPDATE_KEYS;
    return {folder / "update.pub", folder / "update.sec"};
  }

  // Offers `script` as version 9.0.0, signed by `keys`; a changed byte after signing when
  // `tamper`.
  void publish(const std::string& script, const test::MinisignKeys& keys, bool tamper = false) {
    const fs::path download = temp_ / "site/Korvane-9.0.0";
    test::write_file_text(download, script);
    const std::string signature = test::minisign_signature(keys, download);
    if (tamper) test::write_file_text(download, script + " ");
    test::write_file_text(temp_ / "site/updates/linux-x86_64/1.1.0.json",
                          R"({"version":"9.0.0","url":")" + server_.url("/sized/Korvane-9.0.0") +
                              R"(","signature":")" + test::base64(signature) + "\"}");
  }

  std::unique_ptr<test::ProgramRun> start_install() {
    return std::make_unique<test::ProgramRun>(
        program(), std::vector<std::string>{}, std::vector<std::string>{},
        std::map<std::string, std::string>{
            {"KORVANE_TEST_UPDATE_ENDPOINT", server_.url("/sized/updates/{{target}}-{{arch}}/{{current_version}}.json")},
            {"KORVANE_TEST_INVOKE", "install_update_now"}});
  }

  test::TempDir temp_;
  test::UpdateServer server_;
};

TEST_F(UpdateRestartTest, AGoodUpdateTakesTheProgramsPlaceAndRunsAsTheSameProcess) {
  const fs::path record = temp_ / "restarted";
  const std::string script = "#!/bin/sh\necho \"$$ $#\" > '" + record.string() + "'\n";
  publish(script, build_keys());
  auto run = start_install();
  EXPECT_EQ(run->wait(30s), 0) << run->out() << run->err();
  ASSERT_TRUE(fs::exists(record)) << run->out() << run->err();
  // The same process, started without arguments, from the replaced file with the old mode.
  EXPECT_EQ(test::read_file_text(record), std::to_string(run->pid()) + " 0\n");
  EXPECT_EQ(test::read_file_text(program()), script);
  struct stat info {};
  ASSERT_EQ(::stat(program().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0750u);
  std::vector<fs::path> left;
  for (const auto& item : fs::directory_iterator(temp_ / "bin")) left.push_back(item.path());
  EXPECT_EQ(left, std::vector<fs::path>{program()});
  // The single-instance socket was closed before the restart.
  EXPECT_FALSE(fs::exists(platform::app_runtime_folder() / "instance.sock"));
  EXPECT_EQ(run->out().find("invoke install_update_now"), std::string::npos) << run->out();
}

TEST_F(UpdateRestartTest, ATamperedDownloadLeavesTheProgramAsItWas) {
  publish("#!/bin/sh\nexit 0\n", build_keys(), true);
  const std::string before = test::read_file_text(program());
  auto run = start_install();
  ASSERT_TRUE(test::eventually([&] { return run->out().find("invoke install_update_now") != std::string::npos; }, 30s))
      << run->err();
  EXPECT_EQ(run->out().substr(run->out().find("invoke")),
            "invoke install_update_now: error The update could not be downloaded or verified, so nothing was "
            "changed: the signature does not match the update\n");
  EXPECT_EQ(run->terminate(15s), 0);
  EXPECT_TRUE(test::read_file_text(program()) == before);
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& item : fs::directory_iterator(temp_ / "bin")) ++files;
  EXPECT_EQ(files, 1u);
}

}  // namespace
}  // namespace korvane
