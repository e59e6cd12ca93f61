// Helpers that tests run in a child process (as an unprivileged user): when the variable
// KORVANE_OUTPUT_TEST_HELPER names one, it runs before the tests start and the process
// ends with its status.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "converter/output/folder_scan.h"
#include "converter/output/write_output.h"

namespace korvane::test {
namespace {

// args: folder. Prints each picture, then "unsupported=<n>", or "error=<text>".
int scan_helper(const std::vector<std::string>& args) {
  ScanAccumulator acc;
  Status status = scan_folder_images(args.at(0), true, 0, acc);
  if (!status.ok()) {
    std::printf("error=%s\n", error_user_text(status.error()).c_str());
    return 1;
  }
  for (const auto& file : acc.files) std::printf("%s\n", file.c_str());
  std::printf("unsupported=%llu\n", static_cast<unsigned long long>(acc.unsupported));
  return 0;
}

// args: target path, policy (overwrite, skip, rename). Writes "picture" there and prints
// "written=<path>", "skipped" or "error=<text>".
int write_helper(const std::vector<std::string>& args) {
  const std::string& policy_text = args.at(1);
  const OnConflict policy = policy_text == "skip"     ? OnConflict::Skip
                            : policy_text == "rename" ? OnConflict::Rename
                                                      : OnConflict::Overwrite;
  PathKeySet claimed;
  // Reserve as overwrite so the write itself meets whatever is there.
  ReservationOutcome outcome = reserve_output_name(args.at(0), 0, OnConflict::Overwrite, {}, claimed);
  if (!outcome.reserved()) {
    std::printf("error=no reservation\n");
    return 1;
  }
  const std::vector<std::uint8_t> bytes = {'p', 'i', 'c', 't', 'u', 'r', 'e'};
  auto result = write_output(bytes, outcome.reservation(), policy, {}, std::nullopt);
  if (!result.ok()) {
    std::printf("error=%s\n", error_user_text(result.error()).c_str());
    return 1;
  }
  if (result->skipped) {
    std::printf("skipped\n");
  } else {
    std::printf("written=%s\n", result->path.c_str());
  }
  return 0;
}

struct Helper {
  const char* name;
  int (*run)(const std::vector<std::string>&);
};

const Helper kHelpers[] = {
    {"scan", scan_helper},
    {"write", write_helper},
};

struct HelperDispatch {
  HelperDispatch() {
    const char* wanted = std::getenv("KORVANE_OUTPUT_TEST_HELPER");
    if (wanted == nullptr) return;
    std::vector<std::string> args;
    const std::string cmdline = read_cmdline();
    for (std::size_t pos = 0; pos < cmdline.size();) {
      const std::size_t end = cmdline.find('\0', pos);
      args.push_back(cmdline.substr(pos, end - pos));
      pos = end + 1;
    }
    if (!args.empty()) args.erase(args.begin());  // the program itself
    for (const auto& helper : kHelpers) {
      if (std::strcmp(helper.name, wanted) == 0) {
        std::fflush(stdout);
        const int status = helper.run(args);
        std::fflush(stdout);
        std::_Exit(status);
      }
    }
    std::fprintf(stderr, "unknown helper %s\n", wanted);
    std::_Exit(2);
  }

  static std::string read_cmdline() {
    std::string out;
    if (FILE* f = std::fopen("/proc/self/cmdline", "rb")) {
      char buf[4096];
      std::size_t n;
      while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
      std::fclose(f);
    }
    return out;
  }
};

const HelperDispatch dispatch;

}  // namespace
}  // namespace korvane::test
