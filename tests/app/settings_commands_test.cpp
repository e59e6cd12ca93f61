// The settings group as the dispatcher runs it: arguments read with the record readers, and
// the shell's side of save_settings (the run-in-background flag).
#include <gtest/gtest.h>

#include "app/commands/command_list.h"
#include "app/headless/headless_app.h"
#include "app/headless/invoke_and_wait.h"
#include "integration/background/background_state.h"
#include "json/parse.h"
#include "support/test_support.h"

namespace korvane {
namespace {

using namespace std::chrono_literals;

TEST(SettingsCommandGroup, IsWiredWithItsArgumentsAndTheBackgroundFlag) {
  test::TempDir temp;
  // Both variables are set before the app is built and outlive it, so paths it resolves from them
  // lie in the temporary folder.
  test::ScopedEnv home("HOME", temp.path().c_str());
  test::ScopedEnv config("XDG_CONFIG_HOME", (temp / "config").c_str());
  HeadlessApp app;
  // Waits up to 20 seconds for the reply. `value()` needs valid JSON, so the bad calls below are
  // wrong in content, not in syntax.
  const auto call = [&](const std::string& name, const std::string& args) {
    return invoke_and_wait(app, default_command_table(), name, json::parse(args).value(), 20s).reply;
  };
  const CommandReply settings = call("get_settings", "{}");
  ASSERT_TRUE(settings.ok()) << settings.text();
  EXPECT_NE(settings.text().find("\"runInBackground\":false"), std::string::npos);

  std::string changed = settings.text();
  // 23 is the length of `"runInBackground":false`, so only that pair is swapped and the other
  // settings go back as they were read.
  changed.replace(changed.find("\"runInBackground\":false"), 23, "\"runInBackground\":true");
  EXPECT_EQ(call("save_settings", "{\"settings\":" + changed + "}"), CommandReply::null());
  // The save has to reach the running app's flag as well as return a null reply.
  EXPECT_TRUE(app.background_state().run_in_background.load());

  EXPECT_EQ(call("save_settings", "{}"),
            CommandReply::error("invalid args `settings` for command `save_settings`: command save_settings missing required key settings"));
  // A key of the wrong type is reported differently from an absent one.
  EXPECT_EQ(call("delete_preset", R"({"name":5})"),
            CommandReply::error("invalid args `name` for command `delete_preset`: invalid type: integer `5`, expected a "
                                "string"));
  EXPECT_EQ(call("run_macro", R"({"name":"x"})"),
            CommandReply::error("invalid args `inputPath` for command `run_macro`: command run_macro missing required key inputPath"));
  EXPECT_TRUE(call("get_presets", "{}").ok());
}

}  // namespace
}  // namespace korvane
