// korvane-dev invoke with the conversion commands: the exact lines a call prints. Times vary
// from run to run and are shown as N; the temporary folder as {DIR}.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "converter/commands/command_test_support.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

struct Golden {
  std::string command;
  std::string args;  // {DIR} stands for the temporary folder
  int status;
  std::string out;
};

std::string replace_all(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

TEST(InvokeGolden, ConversionCommands) {
  test::TempDir dir;
  const std::string root = dir.path().native();
  test::copy_fixture("photo.png", dir / "in" / "photo.png");
  const std::map<std::string, std::string> env{{"HOME", root + "/home"},
                                               {"XDG_CONFIG_HOME", root + "/config"},
                                               {"XDG_DATA_HOME", root + "/data"},
                                               {"XDG_STATE_HOME", root + "/state"},
                                               {"XDG_CACHE_HOME", root + "/cache"}};

  const std::string result_16 =
      R"j({"inputPath":"{DIR}/in/photo.png","outputPath":"{DIR}/out/photo.png","originalSize":15775,"newSize":1191,)j"
      R"j("reductionPercent":92.4500792393027,"width":16,"height":12,"durationMs":N,"warnings":[]})j";
  const std::string batch_one =
      R"j({"successful":[)j" + result_16 +
      R"j(],"failed":[],"skipped":[],"totalOriginalSize":15775,"totalNewSize":1191,"totalBytesSaved":14584,)j"
      R"j("totalDurationMs":N,"cancelled":false,"trashed":0})j";
  const std::string batch_failed =
      R"j({"successful":[],"failed":[{"path":"{DIR}/in/missing.png","error":"Failed to read input file: No such file )j"
      R"j(or directory (os error 2)"}],"skipped":[],"totalOriginalSize":0,"totalNewSize":0,"totalBytesSaved":0,)j"
      R"j("totalDurationMs":N,"cancelled":false,"trashed":0})j";
  const std::string sizes =
      R"j({"successful":[{"inputPath":"{DIR}/in/photo.png","outputPath":"{DIR}/sizes/Small/photo-s.png",)j"
      R"j("originalSize":15775,"newSize":1191,"reductionPercent":92.4500792393027,"width":16,"height":12,)j"
      R"j("durationMs":N,"warnings":[]}],"failed":[{"path":"Bad","error":"Invalid filename suffix \"a/b\": it may not )j"
      R"j(contain / \\ : * ? \" < > |"}],"skipped":[],"totalOriginalSize":15775,"totalNewSize":1191,)j"
      R"j("totalBytesSaved":14584,"totalDurationMs":N,"cancelled":false})j";
  const std::string png16 = R"j("options":{"format":"png","resize":{"type":"width","width":16}})j";

  const std::vector<Golden> cases = {
      {"get_session_stats", "", 0, "ok [0,0]\n"},
      {"get_conversion_progress", "{}", 0, "ok null\n"},
      {"pause_conversion", "{}", 0, "ok null\n"},
      {"resume_conversion", "{}", 0, "ok null\n"},
      {"cancel_preview", "{}", 0, "ok null\n"},
      {"cancel_conversion", "{}", 1, "error \"No conversion in progress\"\n"},
      {"open_path", R"j({"path":"{DIR}/nowhere"})j", 1, "error \"Path does not exist: {DIR}/nowhere\"\n"},
      {"open_path", "{}", 1,
       "error \"invalid args `path` for command `open_path`: command open_path missing required key path\"\n"},
      {"convert_image", R"j({"inputPath":"{DIR}/in/photo.png","outputPath":"out.png","options":{}})j", 1,
       "error \"Output path must be absolute: \\\"out.png\\\"\"\n"},
      {"convert_image", R"j({"inputPath":"{DIR}/in/photo.png","outputPath":"{DIR}/out/photo.png",)j" + png16 + "}", 0,
       "ok " + result_16 + "\n"},
      {"convert_image",
       R"j({"inputPath":"{DIR}/in/photo.png","outputPath":"{DIR}/out/photo.png","onConflict":"skip",)j" + png16 + "}",
       1, "error \"Output file already exists: {DIR}/out/photo.png\"\n"},
      {"convert_batch",
       R"j({"request":{"inputPaths":["{DIR}/in/photo.png"],"outputDir":"{DIR}/out",)j" + png16 +
           R"j(,"onConflict":"overwrite"}})j",
       0,
       "event conversion-progress {\"currentFile\":\"{DIR}/in/photo.png\",\"currentIndex\":1,\"totalFiles\":1,"
       "\"percent\":100.0,\"status\":\"Processing\",\"bytesSaved\":14584}\n"
       "event conversion-complete {\"Ok\":" +
           batch_one +
           "}\n"
           "ok " +
           batch_one + "\n"},
      {"convert_batch", R"j({"request":{"inputPaths":["{DIR}/in/missing.png"],"outputDir":"{DIR}/out","options":{}}})j",
       0,
       "event conversion-progress {\"currentFile\":\"{DIR}/in/missing.png\",\"currentIndex\":1,\"totalFiles\":1,"
       "\"percent\":100.0,\"status\":\"Processing\",\"bytesSaved\":0}\n"
       "event conversion-complete {\"Ok\":" +
           batch_failed +
           "}\n"
           "ok " +
           batch_failed + "\n"},
      {"convert_batch", R"j({"request":{"inputPaths":[],"outputDir":"photos/out","options":{}}})j", 1,
       "error \"Output folder must be an absolute path: \\\"photos/out\\\"\"\n"},
      {"convert_multisize",
       R"j({"request":{"inputPath":"{DIR}/in/photo.png","outputDir":"{DIR}/sizes","options":{"format":"png"},)j"
       R"j("subfolderPerSize":true,"sizes":[{"name":"Small","suffix":"-s","width":16},)j"
       R"j({"name":"Bad","suffix":"a/b","width":8}]}})j",
       0, ""},  // two sizes finish in either order: checked below, progress lines counted
      {"convert_multisize",
       R"j({"request":{"inputPath":"{DIR}/in/missing.png","outputDir":"{DIR}/sizes","options":{},"sizes":[]}})j", 1,
       "event conversion-complete null\nerror \"Failed to read input file: No such file or directory (os error 2)\"\n"},
  };

  const std::regex durations(R"j("(durationMs|totalDurationMs)":[0-9]+)j");
  for (const Golden& c : cases) {
    std::vector<std::string> argv{test::dev_tool_path().native(), "invoke", c.command};
    if (!c.args.empty()) argv.push_back(replace_all(c.args, "{DIR}", root));
    const test::ProcessResult result = test::run_process(argv, env);
    EXPECT_EQ(result.status, c.status) << c.command << " " << c.args << "\n" << result.out << result.err;
    std::string out = std::regex_replace(replace_all(result.out, root, "{DIR}"), durations, "\"$1\":N");
    if (c.command == "convert_multisize" && c.status == 0) {
      // The progress lines, one per size, in the order the sizes finished.
      std::string rest;
      int progress = 0;
      for (std::size_t at = 0; at < out.size();) {
        const std::size_t end = out.find('\n', at);
        const std::string line = out.substr(at, end - at + 1);
        if (line.starts_with("event conversion-progress ")) {
          ++progress;
        } else {
          rest += line;
        }
        at = end + 1;
      }
      EXPECT_EQ(progress, 2);
      EXPECT_EQ(rest, "event conversion-complete " + sizes + "\nok " + sizes + "\n");
    } else if (!c.out.empty()) {
      EXPECT_EQ(out, c.out) << c.command << " " << c.args;
    }
  }
}

}  // namespace
}  // namespace korvane
