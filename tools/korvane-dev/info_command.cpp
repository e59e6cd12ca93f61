// korvane-dev info FILE...
// Prints the facts of each file as one line of compact JSON, or "error: <text>" when they
// cannot be read; exits with 1 when any file failed.
#include <cstdio>
#include <string>

#include "converter/info/image_info.h"
#include "converter/info/load_input.h"
#include "dev_command.h"

namespace korvane::dev {
namespace {

int run(const std::vector<std::string>& args) {
  if (args.empty()) {
    std::fprintf(stderr, "usage: korvane-dev info FILE...\n");
    return 2;
  }
  int status = 0;
  for (const std::string& arg : args) {
    const Result<ImageInfo> info = read_image_info_guarded(std::filesystem::path(arg));
    if (info.ok()) {
      std::printf("%s\n", write_image_info_json(info.value()).c_str());
    } else {
      std::printf("error: %s\n", error_chain_text(info.error()).c_str());
      status = 1;
    }
  }
  return status;
}

const DevCommandRegistration registration({"info", "info FILE...", run});

}  // namespace
}  // namespace korvane::dev
