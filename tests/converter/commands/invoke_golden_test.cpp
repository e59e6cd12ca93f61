// korvane-dev invoke with the conversion commands and the commands around a conversion: the
// exact lines a call prints. Times vary from run to run and are shown as N; the temporary
// folder as {DIR}; the Base64 data of a data URL as {BASE64}, once the picture in it has been
// checked.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "converter/commands/command_test_support.h"
#include "converter/commands/picture_checks.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

// One call of the tool and what it must give. Each list of these runs from top to bottom against
// one temporary folder, so a case can rely on files that an earlier one wrote; moving or removing
// a case can change what later ones find.
struct Golden {
  std::string command;
  // Left empty, the call gets no argument string at all, which is a different call from one given
  // "{}".
  std::string args;  // {DIR} stands for the temporary folder
  // The exit status: 0 where the last line is an ok reply, 1 where it is an error. A batch whose
  // single input could not be read still replies ok with the failure listed, so its status is 0.
  int status;
  // Event lines come first and the reply line last, each with its newline. Empty marks the case
  // whose lines have no fixed order; the loop checks that one by another route.
  std::string out;
};

// Resumes the search behind the inserted text, so a replacement that itself contains `from` is not
// expanded again. The tests use it both ways: {DIR} to the real folder in the arguments, and the
// real folder back to {DIR} in the output.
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
  // The home and XDG folders all lie under the temporary root, so paths derived from them fall
  // inside {DIR}.
  const std::map<std::string, std::string> env{{"HOME", root + "/home"},
                                               {"XDG_CONFIG_HOME", root + "/config"},
                                               {"XDG_DATA_HOME", root + "/data"},
                                               {"XDG_STATE_HOME", root + "/state"},
                                               {"XDG_CACHE_HOME", root + "/cache"}};

  // The result object shared by convert_image and convert_batch, which convert the same picture
  // with the same options. 15775 bytes become 1191, so 14584 are saved, and 14584 / 15775 gives
  // the 92.45 percent. The 64x48 picture set to width 16 gets height 12.
  const std::string result_16 =
      R"j({"inputPath":"{DIR}/in/photo.png","outputPath":"{DIR}/out/photo.png","originalSize":15775,"newSize":1191,)j"
      R"j("reductionPercent":92.4500792393027,"width":16,"height":12,"durationMs":N,"warnings":[]})j";
  // Expected twice in one call's output: inside the conversion-complete event and again as the
  // reply. With a single success, the totals equal that result's own numbers.
  const std::string batch_one =
      R"j({"successful":[)j" + result_16 +
      R"j(],"failed":[],"skipped":[],"totalOriginalSize":15775,"totalNewSize":1191,"totalBytesSaved":14584,)j"
      R"j("totalDurationMs":N,"cancelled":false,"trashed":0})j";
  // The error text holds a parenthesis followed by a quote, which would end a plain raw string
  // early; the j delimiter lets it through.
  const std::string batch_failed =
      R"j({"successful":[],"failed":[{"path":"{DIR}/in/missing.png","error":"Failed to read input file: No such file )j"
      R"j(or directory (os error 2)"}],"skipped":[],"totalOriginalSize":0,"totalNewSize":0,"totalBytesSaved":0,)j"
      R"j("totalDurationMs":N,"cancelled":false,"trashed":0})j";
  // One size succeeds and one fails. The good one lands in a folder named after the size, with the
  // suffix added to the file's stem; the failed entry carries the size's name, Bad, as its path.
  // Unlike a batch result, this object has no trashed field.
  const std::string sizes =
      R"j({"successful":[{"inputPath":"{DIR}/in/photo.png","outputPath":"{DIR}/sizes/Small/photo-s.png",)j"
      R"j("originalSize":15775,"newSize":1191,"reductionPercent":92.4500792393027,"width":16,"height":12,)j"
      R"j("durationMs":N,"warnings":[]}],"failed":[{"path":"Bad","error":"Invalid filename suffix \"a/b\": it may not )j"
      R"j(contain / \\ : * ? \" < > |"}],"skipped":[],"totalOriginalSize":15775,"totalNewSize":1191,)j"
      R"j("totalBytesSaved":14584,"totalDurationMs":N,"cancelled":false})j";
  // A JSON member without outer braces, to be spliced into a larger object; each case that uses it
  // supplies the comma before and the closing brace after.
  const std::string png16 = R"j("options":{"format":"png","resize":{"type":"width","width":16}})j";

  // The order matters for photo.png: the first successful convert_image writes it to out, the call
  // with skip is then refused because it exists, and the batch with overwrite replaces it.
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

  // Both names are needed: the pattern starts at the opening quote, so "durationMs" alone would
  // not match inside "totalDurationMs". The captured name is put back, and just the digits become
  // N.
  const std::regex durations(R"j("(durationMs|totalDurationMs)":[0-9]+)j");
  for (const Golden& c : cases) {
    std::vector<std::string> argv{test::dev_tool_path().native(), "invoke", c.command};
    // The shell is not involved: the JSON is one element of the argument list, so its quotes and
    // spaces need no further escaping.
    if (!c.args.empty()) argv.push_back(replace_all(c.args, "{DIR}", root));
    const test::ProcessResult result = test::run_process(argv, env);
    EXPECT_EQ(result.status, c.status) << c.command << " " << c.args << "\n" << result.out << result.err;
    // Undoes the {DIR} substitution made in the arguments, so the expected text can be written
    // without knowing the folder's name.
    std::string out = std::regex_replace(replace_all(result.out, root, "{DIR}"), durations, "\"$1\":N");
    // Picks the case with two sizes. The failing convert_multisize call has status 1 and a fixed
    // output, so it goes to the plain comparison below.
    if (c.command == "convert_multisize" && c.status == 0) {
      // The progress lines, one per size, in the order the sizes finished.
      std::string rest;
      int progress = 0;
      for (std::size_t at = 0; at < out.size();) {
        const std::size_t end = out.find('\n', at);
        // The extra 1 keeps the newline, so the lines gathered in `rest` can be compared byte for
        // byte.
        const std::string line = out.substr(at, end - at + 1);
        if (line.starts_with("event conversion-progress ")) {
          ++progress;
        } else {
          rest += line;
        }
        at = end + 1;
      }
      // The size with the invalid suffix also reports progress, hence two lines for one file
      // written.
      EXPECT_EQ(progress, 2);
      // The lines left over have a fixed order, event before reply, and carry the same object.
      EXPECT_EQ(rest, "event conversion-complete " + sizes + "\nok " + sizes + "\n");
    } else if (!c.out.empty()) {
      EXPECT_EQ(out, c.out) << c.command << " " << c.args;
    }
  }
}

// Covers commands that inspect, preview, plan, scan, write icons or move text files. A data URL is
// first decoded and checked as a picture, then reduced to {BASE64}, so the encoded bytes
// themselves are not pinned.
TEST(InvokeGolden, PictureCommands) {
  test::TempDir dir;
  const std::string root = dir.path().native();
  test::copy_fixture("photo.png", dir / "in" / "photo.png");
  test::copy_fixture("alpha.png", dir / "in" / "img2.png");
  test::copy_fixture("alpha.png", dir / "in" / "sub" / "img10.png");
  // This file and the hidden one are bait for scan_folder: neither may appear in its list, and its
  // unsupported count must be 1, not 2.
  test::write_file_text(dir / "in" / "notes.txt", "");
  test::write_file_text(dir / "in" / ".hidden.jpg", "");
  // Starts with a UTF-8 byte order mark. The expected reply of read_import_file begins directly at
  // the brace, so the mark has to be dropped on reading.
  test::write_file_text(dir / "presets.json", "\xEF\xBB\xBF{\"name\":\"Web\"}");
  fs::create_directories(dir / "out");
  // Of the three settings folders that write_export_file must refuse, this one exists; the other
  // two do not, so they have to be recognised by their path.
  fs::create_directories(dir / "config" / "Korvane");
  // XDG_CONFIG_HOME and XDG_DATA_HOME decide which folders count as Korvane's own, so the refusals
  // near the end of the list depend on these values.
  const std::map<std::string, std::string> env{{"HOME", root + "/home"},
                                               {"XDG_CONFIG_HOME", root + "/config"},
                                               {"XDG_DATA_HOME", root + "/data"},
                                               {"XDG_STATE_HOME", root + "/state"},
                                               {"XDG_CACHE_HOME", root + "/cache"}};

  // Two runs of cases depend on order. The first write_ico creates favicon.ico, so the next, with
  // skip, is refused. The first write_export_file creates report.csv; skip then answers null, and
  // rename yields report-1.csv. In the error for a path with quotes, each quote is escaped twice,
  // once when the path is quoted and once when the message becomes JSON, giving three backslashes.
  // The estimate drops from 15775 to 15580 bytes: 195 / 15775 is 1.236 percent.
  const std::vector<Golden> cases = {
      {"get_image_info", R"j({"path":"{DIR}/in/photo.png"})j", 0,
       R"j(ok {"path":"{DIR}/in/photo.png","name":"photo.png","width":64,"height":48,"size":15775,"format":"png",)j"
       R"j("hasAlpha":false,"bitDepth":16})j"
       "\n"},
      {"get_image_info", R"j({"path":"{DIR}/in/no \"such\".png"})j", 1,
       R"j(error "File does not exist: \"{DIR}/in/no \\\"such\\\".png\"")j"
       "\n"},
      {"estimate_size", R"j({"path":"{DIR}/in/photo.png","options":{"format":"png","stripMetadata":true}})j", 0,
       R"j(ok {"estimatedSize":15580,"estimatedReduction":1.236133122028526,"outputWidth":64,"outputHeight":48})j"
       "\n"},
      {"estimate_size", R"j({"path":"{DIR}/in/photo.png","options":{"resize":{"type":"percentage","value":0}}})j", 1,
       "error \"Invalid resize percentage: 0 (must be at least 1)\"\n"},
      {"get_preview_image", R"j({"path":"{DIR}/in/photo.png","maxDim":8})j", 0,
       "ok \"data:image/jpeg;base64,{BASE64}\"\n"},
      {"get_preview_image", R"j({"path":"{DIR}/in/img2.png","maxDim":2048})j", 0,
       "ok \"data:image/png;base64,{BASE64}\"\n"},
      {"preview_conversion", R"j({"inputPath":"{DIR}/in/photo.png","options":{"format":"jpg"},"maxDim":300})j", 0,
       R"j(ok {"dataUrl":"data:image/jpeg;base64,{BASE64}","encodedSize":1075,"width":64,"height":48,"scaled":false})j"
       "\n"},
      {"preview_conversion", R"j({"inputPath":"{DIR}/in/missing.png","options":{}})j", 1,
       "error \"Failed to read input file: No such file or directory (os error 2)\"\n"},
      {"scan_folder", R"j({"path":"{DIR}/in","recursive":true})j", 0,
       R"j(ok {"baseDir":"{DIR}/in","files":["{DIR}/in/img2.png","{DIR}/in/photo.png","{DIR}/in/sub/img10.png"],)j"
       R"j("unsupported":1})j"
       "\n"},
      {"scan_folder", R"j({"path":"in","recursive":false})j", 1, "error \"Folder path must be absolute: in\"\n"},
      {"plan_batch_outputs",
       R"j({"request":{"inputPaths":["{DIR}/in/photo.png","{DIR}/in/img2.png","{DIR}/in/sub/photo.png"],)j"
       R"j("outputDir":"{DIR}/out","options":{"format":"webp"}},"limit":2})j",
       0,
       R"j(ok [{"inputPath":"{DIR}/in/photo.png","outputPath":"{DIR}/out/photo.webp"},)j"
       R"j({"inputPath":"{DIR}/in/img2.png","outputPath":"{DIR}/out/img2.webp"}])j"
       "\n"},
      {"plan_batch_outputs", R"j({"request":{"inputPaths":["/a.jpg"],"outputDir":"out","options":{}}})j", 1,
       "error \"Output folder must be an absolute path: \\\"out\\\"\"\n"},
      {"write_ico", R"j({"inputPath":"{DIR}/in/photo.png","outputPath":"{DIR}/out/favicon.ico","sizes":[32,16]})j", 0,
       R"j(ok {"inputPath":"{DIR}/in/photo.png","outputPath":"{DIR}/out/favicon.ico","originalSize":15775,)j"
       R"j("newSize":2816,"reductionPercent":82.14896988906497,"width":32,"height":32,"durationMs":N,"warnings":[]})j"
       "\n"},
      {"write_ico", R"j({"inputPath":"{DIR}/in/photo.png","outputPath":"{DIR}/out/favicon.ico","sizes":[16],)j"
                    R"j("onConflict":"skip"})j",
       1, "error \"Output file already exists: {DIR}/out/favicon.ico\"\n"},
      {"write_ico", R"j({"inputPath":"{DIR}/in/photo.png","outputPath":"{DIR}/out/favicon.png","sizes":[16]})j", 1,
       "error \"The icon file name must end in .ico: {DIR}/out/favicon.png\"\n"},
      {"write_ico", R"j({"inputPath":"{DIR}/in/photo.png","outputPath":"{DIR}/out/favicon.ico","sizes":[8]})j", 1,
       "error \"Invalid icon size 8: sizes must be between 16 and 256 pixels\"\n"},
      {"get_session_stats", "", 0, "ok [0,0]\n"},  // each invoke is a process of its own
      {"read_import_file", R"j({"path":"{DIR}/presets.json"})j", 0, "ok \"{\\\"name\\\":\\\"Web\\\"}\"\n"},
      {"read_import_file", R"j({"path":"{DIR}/presets.txt"})j", 1,
       "error \"Cannot import a \\\".txt\\\" file. Only .json files can be imported.\"\n"},
      {"write_export_file", R"j({"path":"{DIR}/out/report.csv","contents":"a,b"})j", 0, "ok \"{DIR}/out/report.csv\"\n"},
      {"write_export_file", R"j({"path":"{DIR}/out/report.csv","contents":"c","onConflict":"skip"})j", 0, "ok null\n"},
      {"write_export_file", R"j({"path":"{DIR}/out/report.csv","contents":"c","onConflict":{"rename":null}})j", 0,
       "ok \"{DIR}/out/report-1.csv\"\n"},
      {"write_export_file", R"j({"path":"{DIR}/config/Korvane/presets.json","contents":"[]"})j", 1,
       "error \"{DIR}/config/Korvane/presets.json is in Korvane's own settings folder. Choose another folder.\"\n"},
      {"write_export_file", R"j({"path":"{DIR}/data/com.ravelostudio.korvane/x.json","contents":"[]"})j", 1,
       "error \"{DIR}/data/com.ravelostudio.korvane/x.json is in Korvane's own settings folder. Choose another folder.\"\n"},
      {"write_export_file", R"j({"path":"{DIR}/config/RaveloStudio/Korvane/x.json","contents":"[]"})j", 1,
       "error \"{DIR}/config/RaveloStudio/Korvane/x.json is in Korvane's own settings folder. Choose another folder.\"\n"},
      {"write_export_file", R"j({"path":"{DIR}/config/settings.json","contents":"{}"})j", 0,
       "ok \"{DIR}/config/settings.json\"\n"},
  };

  const std::regex durations(R"j("durationMs":[0-9]+)j");
  // The closing quote of the JSON string is outside the character set, so the match ends with the
  // data. Group 1 is the MIME type.
  const std::regex data_url(R"j(data:(image/[a-z]+);base64,([A-Za-z0-9+/=]+))j");
  for (const Golden& c : cases) {
    std::vector<std::string> argv{test::dev_tool_path().native(), "invoke", c.command};
    if (!c.args.empty()) argv.push_back(replace_all(c.args, "{DIR}", root));
    const test::ProcessResult result = test::run_process(argv, env);
    EXPECT_EQ(result.status, c.status) << c.command << " " << c.args << "\n" << result.out.substr(0, 300) << result.err;
    std::string out = std::regex_replace(replace_all(result.out, root, "{DIR}"), durations, "\"durationMs\":N");
    std::smatch url;
    // `url` points into `out`, so its groups must be read before `out` is assigned again below.
    if (std::regex_search(out, url, data_url)) {
      const test::DataUrlPicture picture = test::inspect_data_url(url[0].str(), dir.path());
      // Checks that taking the URL apart gives the same type the pattern found; the width check
      // then shows that the bytes decode to a real picture.
      EXPECT_EQ(picture.mime, url[1].str());
      EXPECT_GT(picture.report.width, 0u) << c.command << " " << c.args;
      // Keeps the MIME type, so the comparison still tells a JPEG preview from a PNG one.
      out = std::regex_replace(out, data_url, "data:$1;base64,{BASE64}");
    }
    EXPECT_EQ(out, c.out) << c.command << " " << c.args;
  }
  // Still the first call's text: neither the skip nor the rename call touched this file.
  EXPECT_EQ(test::read_file_text(dir / "out" / "report.csv"), "a,b");
  EXPECT_EQ(test::read_file_text(dir / "out" / "report-1.csv"), "c");
  // The folder was there beforehand, so only the refusal can have kept the file out.
  EXPECT_FALSE(fs::exists(dir / "config" / "Korvane" / "presets.json"));
  EXPECT_FALSE(fs::exists(dir / "data"));  // nothing is created to check a folder
}

}  // namespace
}  // namespace korvane
