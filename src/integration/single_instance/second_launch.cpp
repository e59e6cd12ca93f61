/*
 * Joins the socket hand-over to the application: one function packs this launch's data, sends it
 * and turns the outcome into 0 or 1, the other passes received messages from the serving thread to
 * the main thread.
 */
#include "integration/single_instance/second_launch.h"

#include <cstdio>

#include "app/application.h"
#include "integration/open_files/open_files.h"
#include "integration/single_instance/single_instance.h"

namespace korvane {

int hand_over_to_running_instance(const std::filesystem::path& folder, const std::vector<std::string>& arguments,
                                  const std::optional<std::filesystem::path>& working_directory) {
  LaunchMessage message;
  if (working_directory) message.working_directory = working_directory->native();
  message.arguments = arguments;
  const std::string failure = hand_over_launch(folder, message);
  if (failure.empty()) return 0;
  std::fprintf(stderr, "Korvane is already running, but this launch could not be handed over to it: %s\n",
               failure.c_str());
  std::fflush(stderr);
  return 1;
}

bool serve_second_launches(SingleInstance& instance, Application& app) {
  return instance.serve([&app](LaunchMessage message) {
    // The task owns the message, because the callback's parameter ends when the callback returns;
    // app is held by reference and must outlive the task.
    app.run_on_main_thread([&app, message = std::move(message)] {
      handle_second_launch(app, message.arguments, message.working_directory);
    });
  });
}

}  // namespace korvane
