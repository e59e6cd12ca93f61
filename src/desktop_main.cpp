/*
 * Runs the application and turns an exception that escapes it into a line on stderr and exit
 * status 101.
 */
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "run_app.h"

int main(int argc, char** argv) {
  try {
    return korvane::run_app(argc, argv);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "Korvane stopped: %s\n", error.what());
  } catch (...) {
    std::fprintf(stderr, "Korvane stopped by an unknown fault\n");
  }
  // _Exit runs no destructors or exit handlers and need not flush streams, so the message is
  // flushed first.
  std::fflush(stderr);
  std::_Exit(101);
}
