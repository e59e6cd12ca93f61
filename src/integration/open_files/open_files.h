#pragma once

// Files handed to the application after start: by a second launch ("Open with" from a file
// manager starts Korvane again with the files) or by the system. Until the page has asked
// for its files they wait in IntegrationState's pending list; afterwards they go out as
// "open-files" events, several arrivals close together as one.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace korvane {

class Application;

inline constexpr std::chrono::milliseconds kOpenFilesStep{200};
inline constexpr std::chrono::seconds kOpenFilesLongest{2};

// A path as the page sees it: its bytes as UTF-8, each invalid sequence as U+FFFD.
std::string path_text(const std::filesystem::path& path);

// The single-instance callback: the second launch's arguments (its program path first) and
// working directory ("" when unknown). "--autostart" among them is logged and ignored;
// otherwise the files they name are taken over, the window is shown and the files delivered.
void handle_second_launch(Application& app, const std::vector<std::string>& arguments,
                          const std::string& working_directory);

// Lets the page show each picture, then keeps the paths pending (the page has not asked yet;
// each path once) or queues their texts for the next "open-files" event (each text once),
// starting the emitter unless one runs. Any thread.
void deliver_opened_files(Application& app, const std::vector<std::filesystem::path>& paths);

// The emitter task: waits in 200 ms steps until a step passes without a new arrival or more
// than 2 s have passed, then sends the whole queue as one "open-files" event.
void emit_open_files(Application& app);

// get_initial_files: marks the page ready and hands over every pending path text, in order.
std::vector<std::string> take_initial_files(Application& app);
// get_initial_file: marks the page ready and hands over the first pending path text only.
std::optional<std::string> take_initial_file(Application& app);

}  // namespace korvane
