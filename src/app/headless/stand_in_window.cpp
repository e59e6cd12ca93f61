/*
 * Answers window requests from one visibility flag and two counters, failing for labels other than
 * "main" before touching either.
 */
#include "app/headless/stand_in_window.h"

#include "app/application.h"

namespace korvane {
namespace {

constexpr std::string_view kMainWindow = "main";

}  // namespace

bool StandInWindow::has(std::string_view label) const { return label == kMainWindow; }

bool StandInWindow::is_visible(std::string_view label) const { return has(label) && visible_.load(); }

platform::Outcome StandInWindow::show(std::string_view label) {
  if (!has(label)) return platform::Outcome::failure(window_not_found(label));
  visible_.store(true);
  // Counts requests, not changes: showing a window twice adds 2 while visible_ just stays true.
  shows_.fetch_add(1);
  return platform::Outcome::success();
}

platform::Outcome StandInWindow::hide(std::string_view label) {
  if (!has(label)) return platform::Outcome::failure(window_not_found(label));
  visible_.store(false);
  return platform::Outcome::success();
}

platform::Outcome StandInWindow::focus(std::string_view label) {
  if (!has(label)) return platform::Outcome::failure(window_not_found(label));
  // Focusing leaves visible_ alone, so a hidden window can be focused and stays hidden.
  focuses_.fetch_add(1);
  return platform::Outcome::success();
}

}  // namespace korvane
