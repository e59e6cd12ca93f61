#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace korvane {

inline constexpr std::string_view kSignInFlag = "--autostart";
// Given by WebKitWebDriver's session options: the window's webview is then driven by
// automation (its tests only).
inline constexpr std::string_view kAutomationFlag = "--automation";

// The arguments after the program path that are valid UTF-8, in order.
std::vector<std::string> valid_utf8_arguments(const std::vector<std::string>& arguments);
bool all_valid_utf8(const std::vector<std::string>& arguments);

// The running executable's path (/proc/self/exe), read now; none when it cannot be read.
std::optional<std::filesystem::path> running_executable();

// Starts the running executable (/proc/self/exe) again with these arguments, inheriting the
// standard streams and not waited for. False when the executable cannot be found or started.
bool relaunch_self(const std::vector<std::string>& arguments);

// Whether the exact text "--autostart" is among the arguments.
bool is_sign_in_launch(const std::vector<std::string>& arguments);
// Whether the exact text "--automation" is among the arguments.
bool is_automation_launch(const std::vector<std::string>& arguments);

// The regular files the arguments name, in order, each once (compared with path_equals):
// empty arguments are skipped; an argument that is not absolute is taken from the working
// directory when there is one; links are followed; folders and missing paths are skipped.
std::vector<std::filesystem::path> launch_file_list(const std::vector<std::string>& arguments,
                                                    const std::optional<std::filesystem::path>& working_directory);

}  // namespace korvane
