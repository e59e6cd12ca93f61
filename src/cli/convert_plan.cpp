/*
 * Decides which files a convert command reads and writes, and with which options, before anything
 * is converted. plan_convert_jobs picks the two-path form or the general form; each returns either
 * a list of source and output pairs with one format, or a failure text for the user. The disk is
 * only looked at here, not changed, so a refused command leaves no results behind.
 * conversion_options_for then turns the same arguments plus the planned format into converter
 * options.
 */
#include "cli/convert_plan.h"

#include <system_error>

#include <fmt/format.h>

#include "cli/folder_expansion.h"
#include "cli/output_placement.h"
#include "cli/path_key.h"
#include "cli/path_parent.h"
#include "cli/value_parsers.h"
#include "converter/errors/app_error.h"
#include "converter/paths/key_text.h"
#include "converter/paths/path_parts.h"
#include "converter/pipeline/path_compare.h"
#include "text/utf8.h"

namespace korvane::cli {
namespace {

namespace fs = std::filesystem;

std::string shown(const fs::path& path) { return path_plain_text(path.native()); }

// The error_code overload does not throw. A missing or unreadable path counts as no folder, so it
// is planned as a file and its problem comes up when it is converted.
bool is_existing_folder(const fs::path& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}

bool is_existing_file(const fs::path& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

// The lower-cased last extension of the output's file name, when it is text.
std::optional<std::string> output_extension(const fs::path& output) {
  const auto extension = path_extension(output);
  if (!extension || !text::is_valid_utf8(*extension)) return std::nullopt;
  return lowercase_key_text(*extension);
}

// Expects lower case, which output_extension provides: `photo.JPEG` arrives as "jpeg" and gives
// Jpg. Formats that can be read but not written, such as gif, give nullopt.
std::optional<OutputFormat> format_of_extension(const std::string& extension) {
  if (extension == "png") return OutputFormat::Png;
  if (extension == "jpg" || extension == "jpeg") return OutputFormat::Jpg;
  if (extension == "webp") return OutputFormat::Webp;
  if (extension == "avif") return OutputFormat::Avif;
  return std::nullopt;
}

// The caller has made sure that there are exactly two paths and no out_dir, so both indexes are
// valid.
std::variant<ConvertPlan, PlanFailure> plan_two_paths(const ConvertArgs& args) {
  const fs::path& input = args.paths[0];
  const fs::path& output = args.paths[1];
  if (is_existing_folder(output)) {
    return PlanFailure{fmt::format("'{}' is a folder. To write into a folder use: --out-dir \"{}\" --format <FORMAT>",
                                   shown(output), shown(output))};
  }
  const std::optional<std::string> extension = output_extension(output);
  const std::optional<OutputFormat> inferred = extension ? format_of_extension(*extension) : std::nullopt;
  ConvertPlan plan;
  if (!args.format) {
    if (!inferred) {
      const std::string what = extension && !extension->empty() ? *extension : "<none>";
      return PlanFailure{
          fmt::format("Cannot infer output format from extension '{}'. Use --format avif|webp|png|jpg.", what)};
    }
    plan.format = *inferred;
  } else {
    plan.format = *args.format;
    // Also true when nothing was inferred: `out.dat --format webp` compares nullopt with Webp.
    // `out.jpeg --format webp` differs as well, while `out.webp --format webp` passes without a
    // warning.
    if (inferred != args.format) {
      const std::string_view keyword = output_format_keyword(*args.format);
      // An existing file of another type suggests that the second path was meant as an input too.
      // With --overwrite, or when the file does not exist, the command goes on with a warning.
      if (is_existing_file(output) && !args.overwrite) {
        return PlanFailure{fmt::format(
            "Two paths without --out-dir mean <input> <output>, but '{}' already exists and is not a {} file. If "
            "both paths are images to convert, add --out-dir <DIR>.",
            shown(output), keyword)};
      }
      plan.warnings.push_back(fmt::format(
          "'{}' will contain {} data although its extension says otherwise (--format {} was given). Programs that "
          "go by the extension may not open it.",
          shown(output), output_format_keyword_upper(*args.format), keyword));
    }
  }
  plan.jobs.push_back({input, output});
  return plan;
}

// With --recursive an output folder inside the input folder would be listed again.
bool out_dir_inside(const fs::path& out_dir, const fs::path& folder) {
  return normalized_text_is_inside(path_key(out_dir), path_key(folder));
}

// A bare name such as `photo.png`, when it has no parent part, gets "." so that its result lands
// in the current folder.
fs::path own_folder_of(const fs::path& path) {
  const auto parent = path_parent(path.native());
  return parent ? fs::path(*parent) : fs::path(".");
}

// Handles files and folders mixed in any number. The first problem ends planning, and the jobs
// gathered so far are dropped with it.
std::variant<ConvertPlan, PlanFailure> plan_general(const ConvertArgs& args) {
  if (!args.format) {
    return PlanFailure{
        "Say which format to write with --format avif|webp|png|jpg. (The format is only taken from a file name in "
        "the two-path form: convert <input> <output>.)"};
  }
  ConvertPlan plan;
  plan.format = *args.format;
  for (const fs::path& path : args.paths) {
    if (is_existing_folder(path)) {
      if (!args.out_dir) {
        return PlanFailure{
            fmt::format("'{}' is a folder. Say where its results should go with --out-dir <DIR>.", shown(path))};
      }
      // The same folder is refused in either mode, a folder further inside only with --recursive.
      // For input `Photos`, `--out-dir Photos/web` is accepted without --recursive, as sub-folders
      // are then not searched.
      if (same_path_key(*args.out_dir, path) || (args.recursive && out_dir_inside(*args.out_dir, path))) {
        return PlanFailure{
            fmt::format("The output folder can't be the input folder or inside it: {}", shown(*args.out_dir))};
      }
      std::vector<FolderImage> images;
      collect_folder_images_placed(path, args.recursive, images);
      for (FolderImage& image : images) {
        // With out_dir `web` and relative_folder `2024`, the output is `web/2024/` plus the file
        // name. An empty relative_folder adds no level.
        fs::path output = *args.out_dir;
        if (!image.relative_folder.empty()) output /= image.relative_folder;
        // The name must be made before the next line moves image.path away.
        output /= output_file_name(image.path, plan.format);
        plan.jobs.push_back({std::move(image.path), std::move(output)});
      }
      continue;
    }
    const fs::path folder = args.out_dir ? *args.out_dir : own_folder_of(path);
    // Two sources with the same name can be given the same output here. The plan does not sort
    // that out; the conflict policy is chosen at run time, with the paths already written.
    plan.jobs.push_back({path, folder / output_file_name(path, plan.format)});
  }
  // A path that is not a folder adds a job above, so this is reached when the folders given held
  // no images. The false marks it as no usage error, which makes run_convert end with 1 and print
  // no syntax hint.
  if (plan.jobs.empty()) {
    return PlanFailure{
        "No images found to convert (looked for PNG, JPEG, WebP, GIF, BMP, TIFF, ICO, AVIF, HEIC/HEIF). Use "
        "--recursive to include sub-folders.",
        false};
  }
  return plan;
}

}  // namespace

std::variant<ConvertPlan, PlanFailure> plan_convert_jobs(const ConvertArgs& args) {
  // Only the first path is tested. `a.png Photos` stays in the two-path form, whose message
  // explains --out-dir, while `Photos out.avif` goes to the general form.
  const bool two_path_form = !args.out_dir && args.paths.size() == 2 && !is_existing_folder(args.paths[0]);
  return two_path_form ? plan_two_paths(args) : plan_general(args);
}

ConversionOptions conversion_options_for(const ConvertArgs& args, OutputFormat format) {
  ConversionOptions options;
  options.format = format;
  options.quality = args.quality;
  options.speed = args.speed;
  options.lossless = args.lossless;
  options.stripMetadata = !args.keep_metadata;
  // `--max-dim 0` makes this false and, with no other size option given, the chain below ends at
  // none().
  const bool max_dim = args.max_dim && *args.max_dim > 0;
  if (max_dim) {
    // A square box caps the longest side: with 1920, a 4000x3000 source becomes 1920x1440. The
    // grammar lets through at most one resize option, so the order of the branches does not rank
    // them.
    options.resize = ResizeMode::fit_within(*args.max_dim, *args.max_dim);
  } else if (args.width) {
    options.resize = ResizeMode::width(*args.width);
  } else if (args.height) {
    options.resize = ResizeMode::height(*args.height);
  } else if (args.fit) {
    options.resize = ResizeMode::fit_within(args.fit->width, args.fit->height);
  } else if (args.exact) {
    options.resize = ResizeMode::exact(args.exact->width, args.exact->height);
  } else if (args.percent) {
    options.resize = ResizeMode::percentage(*args.percent);
  } else if (args.cover) {
    options.resize = ResizeMode::cover(args.cover->width, args.cover->height);
  } else {
    options.resize = ResizeMode::none();
  }
  // Exact is the one mode that may stretch the picture, so it alone releases the ratio.
  options.lockAspectRatio = options.resize.type != ResizeMode::Type::Exact;
  // A positive --max-dim is a cap and so brings its own ban on enlarging: an 800x600 source with
  // 1920 stays 800x600 even without --no-upscale.
  options.preventUpscale = args.no_upscale || max_dim;
  // No argument of convert sets the values from here on, so they are the same in every
  // command-line run.
  options.chromaSubsampling = ChromaSubsampling::Yuv420;
  options.colorProfile = ColorProfile::Keep;
  options.bitDepth = BitDepth::Auto;
  options.resizeAlgorithm = ResizeAlgorithm::Lanczos;
  options.preserveFileDate = false;
  return options;
}

}  // namespace korvane::cli
