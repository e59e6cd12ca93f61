#pragma once

#include <filesystem>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "app/headless/invoke_and_wait.h"
#include "platform/command_reply.h"
#include "platform/recording_emitter.h"
#include "support/json_helpers.h"
#include "support/test_support.h"

namespace korvane {
class ConverterState;

// Replies shown as text in test failures (a long one cut short: previews carry whole pictures).
inline void PrintTo(const CommandReply& reply, std::ostream* out) {
  const std::string& text = reply.text();
  *out << (reply.ok() ? "ok " : "error ") << (text.size() > 300 ? text.substr(0, 300) + "..." : text);
}
}  // namespace korvane

namespace korvane::test {

// HOME and every XDG folder of this test process, in one temporary folder on disk (the
// Trash refuses other file systems) made before the first test runs and removed after the
// last. GIO reads them once per process, so they never change while tests run.
struct DesktopFolders {
  std::filesystem::path root;
  std::filesystem::path home() const { return root / "home"; }
  std::filesystem::path data_home() const { return root / "data"; }
  std::filesystem::path config_home() const { return root / "config"; }
  std::filesystem::path trash_files() const { return data_home() / "Trash" / "files"; }
};
const DesktopFolders& desktop_folders();

// Whether no conversion holds the converter and no pause or cancel request is left over.
bool converter_is_free(const ConverterState& state);

// The events of one name, in order.
std::vector<platform::RecordedEvent> named(const std::vector<platform::RecordedEvent>& events, std::string_view name);

// Calls a command by name through the dispatcher's table, as the page does, and waits for
// its reply (a test failure when none comes within a minute).
InvokeOutcome call_by_name(HeadlessApp& app, const std::string& command, const std::string& args = "{}");

// A text as a JSON string literal.
std::string json_quoted(const std::string& text);

// A copy of a fixture picture under a new name (folders made as needed).
std::filesystem::path copy_fixture(const std::string& name, const std::filesystem::path& to);
// A copy of one of the photographs in examples/.
std::filesystem::path copy_example(const std::string& name, const std::filesystem::path& to);

}  // namespace korvane::test
