/*
 * Starts the developer tool as a separate process with `invoke`, a command name and optional JSON
 * arguments. A reply prints as `ok` plus JSON with status 0 and a command error as `error` plus a
 * JSON string with status 1, both on standard output. A call that cannot be formed gives status 2,
 * nothing on standard output and a message on standard error.
 */
#include <gtest/gtest.h>

#include <string>

#include "support/test_support.h"

namespace korvane {
namespace {

struct InvokeCase {
  std::vector<std::string> args;
  int status;
  std::string out;
};

TEST(InvokeTool, PrintsTheReplyOrTheErrorWithTheFormsStatus) {
  test::TempDir home;
  const std::map<std::string, std::string> env{{"HOME", home.path().string()},
                                               {"XDG_CONFIG_HOME", (home / "config").string()},
                                               {"XDG_DATA_HOME", (home / "data").string()},
                                               {"XDG_STATE_HOME", (home / "state").string()}};
  // `{` is not JSON and `[1]` is not an object, so both end with status 2; `{}` parses, so its
  // missing key is a command error with status 1.
  const InvokeCase cases[] = {
      {{"get_shell_extension_status"}, 0, "ok {\"available\":false,\"registered\":false}\n"},
      {{"is_shell_extension_registered", "{}"}, 0, "ok false\n"},
      {{"set_shell_extension", "{\"enabled\":true}"}, 0, "ok {\"available\":false,\"registered\":false}\n"},
      {{"set_shell_extension", "{}"},
       1,
       "error \"invalid args `enabled` for command `set_shell_extension`: command set_shell_extension missing required key enabled\"\n"},
      {{"set_shell_extension", "{\"enabled\":\"x\"}"},
       1,
       "error \"invalid args `enabled` for command `set_shell_extension`: invalid type: string \\\"x\\\", expected a "
       "boolean\"\n"},
      {{"Get_shell_extension_status"}, 1, "error \"Command Get_shell_extension_status not found\"\n"},
      {{"get_shell_extension_status", "{"}, 2, ""},
      {{"get_shell_extension_status", "[1]"}, 2, ""},
      {{}, 2, ""},
  };
  for (const InvokeCase& c : cases) {
    std::vector<std::string> argv{test::dev_tool_path().string(), "invoke"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const test::ProcessResult result = test::run_process(argv, env);
    EXPECT_EQ(result.status, c.status) << result.err;
    EXPECT_EQ(result.out, c.out);
    // The wording for status 2 is left open; only its presence is checked.
    if (c.status == 2) {
      EXPECT_FALSE(result.err.empty());
    }
  }
}

}  // namespace
}  // namespace korvane
