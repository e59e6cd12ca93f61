#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace korvane {

class Application;
class SingleInstance;

// A launch while Korvane runs: hands the working directory and the arguments (program path
// first) to the running instance. 0 when it took them; otherwise a line on standard error
// and 1.
int hand_over_to_running_instance(const std::filesystem::path& folder, const std::vector<std::string>& arguments,
                                  const std::optional<std::filesystem::path>& working_directory);

// Serves later launches: each one's message goes to handle_second_launch on the main thread.
bool serve_second_launches(SingleInstance& instance, Application& app);

}  // namespace korvane
