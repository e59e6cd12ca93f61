/*
 * Stands in for picture conversion in command-line tests, working on real files without decoding
 * any picture. The callback from services() leads to convert(), which records the request, settles
 * on an output path and writes filler bytes there. That callback holds a pointer to its
 * FakeConverter, so the object must outlive the CliServices it hands out.
 */
#include "cli_test_support.h"

#include <fstream>
#include <stdexcept>

#include <fmt/format.h>

#include "cli/path_key.h"
#include "converter/paths/path_parts.h"
#include "converter/errors/app_error.h"

namespace korvane::cli::test {

namespace fs = std::filesystem;

ScopedCurrentDir::ScopedCurrentDir(const fs::path& dir) : previous_(fs::current_path()) { fs::current_path(dir); }
// The error_code form is needed because an exception leaving a destructor would end the test
// program.
ScopedCurrentDir::~ScopedCurrentDir() {
  std::error_code ec;
  fs::current_path(previous_, ec);
}

void write_sized_file(const fs::path& path, std::size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << std::string(size, 'k');
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

void make_folder(const fs::path& path) { fs::create_directories(path); }

CliServices FakeConverter::services() {
  CliServices services;
  services.convert = [this](const fs::path& source, const fs::path& target, const ConversionOptions& options,
                            OnConflict policy, const CancelCheck& cancel) -> PathOutcome {
    // A cancelled job returns before convert(), so it leaves no entry in calls.
    if (cancel()) return PathFailed{AppError::cancelled()};
    return convert(source, target, options, policy);
  };
  services.info = [](const fs::path&) -> Result<ImageInfo> { return AppError::message("no facts in this test"); };
  return services;
}

PathOutcome FakeConverter::convert(const fs::path& source, const fs::path& target, const ConversionOptions& options,
                                   OnConflict policy) {
  // Recorded before any check, so tests can also inspect jobs that throw or whose source is
  // missing.
  calls.push_back({source, target, options, policy});
  const std::string name(path_file_name(source).value_or(""));
  for (const std::string& bad : throwing) {
    if (bad == name) throw std::runtime_error("the fake fell over");
  }
  std::error_code ec;
  if (!fs::is_regular_file(source, ec)) {
    return PathFailed{AppError::message(fmt::format("File not found: {}", path_plain_text(source.native())))};
  }
  const bool same = same_path_key(source, target);
  // The same-key test matters where letter case separates files: for Photo.PNG and photo.png,
  // exists() is false for the target, yet it still counts as taken.
  const bool taken = fs::exists(target, ec) || same;
  fs::path written = target;
  bool replaced = false;
  if (taken) {
    if (policy == OnConflict::Overwrite && !same) {
      replaced = true;
    } else {
      const NameParts parts = split_file_name(path_file_name(target).value_or("output"));
      const std::string stem(parts.stem);
      const auto extension = parts.extension;
      // Numbers follow the target's stem: with b.webp and b-1.webp on disk, the result becomes
      // b-2.webp. The source's own path is passed over too.
      for (int n = 1; n <= 9999; ++n) {
        fs::path candidate = target.parent_path() / (stem + "-" + std::to_string(n) +
                                                     (extension ? "." + std::string(*extension) : std::string()));
        if (!fs::exists(candidate, ec) && !same_path_key(candidate, source)) {
          written = std::move(candidate);
          break;
        }
      }
    }
  }
  if (written.has_parent_path()) fs::create_directories(written.parent_path(), ec);
  write_sized_file(written, written_size);

  PathConverted converted;
  converted.result.inputPath = path_plain_text(source.native());
  converted.result.outputPath = path_plain_text(written.native());
  converted.result.originalSize = fs::file_size(source);
  converted.result.newSize = written_size;
  converted.result.width = 640;
  converted.result.height = 480;
  converted.result.durationMs = 7;
  if (auto found = warnings.find(name); found != warnings.end()) converted.result.warnings = found->second;
  converted.finalPath = written;
  // Filled in only when the result landed somewhere other than the requested target.
  if (!same_path_key(written, target)) converted.requestedPath = target;
  converted.replacedExisting = replaced;
  return converted;
}

}  // namespace korvane::cli::test
