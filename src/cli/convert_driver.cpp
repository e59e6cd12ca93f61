/*
 * Carries out a convert command: plan first, then convert and report job by job. run_convert
 * prints a planning failure or the plan's warnings, then hands the plan to ConvertRun, which keeps
 * the totals, the failures and the sets of source and written paths between jobs. A failed job is
 * recorded and the next one still runs.
 */
#include "cli/convert_driver.h"

#include <exception>
#include <limits>

#include <fmt/format.h>

#include "cli/convert_plan.h"
#include "cli/output_placement.h"
#include "cli/path_key.h"
#include "cli/report_lines.h"
#include "converter/errors/app_error.h"

namespace korvane::cli {
namespace {

namespace fs = std::filesystem;

std::string shown(const fs::path& path) { return path_plain_text(path.native()); }

// Compares before adding, since unsigned addition would wrap: with b = 1, an a equal to the
// maximum is greater than maximum - 1, so the maximum is returned and not 0.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

// The conversion catches its own faults; this guard only keeps one from ending the run.
PathOutcome convert_guarded(const CliServices& services, const ConvertJob& job, const ConversionOptions& options,
                            OnConflict policy) {
  try {
    return services.convert(job.source, job.output, options, policy, CancelCheck(never_cancelled));
  } catch (const std::exception& fault) {
    // A null or empty what() would leave the brackets in the message blank, so both become
    // "unknown cause".
    const char* what = fault.what();
    return PathFailed{AppError::message(fmt::format("Internal error while processing this image ({})",
                                                    what != nullptr && what[0] != '\0' ? what : "unknown cause"))};
  } catch (...) {
    return PathFailed{AppError::message("Internal error while processing this image (unknown cause)")};
  }
}

// Holds references to the arguments, plan, services and console, so they must outlive the run.
// Meant for a single run(), as totals and failures are not reset.
class ConvertRun {
 public:
  ConvertRun(const ConvertArgs& args, const ConvertPlan& plan, const CliServices& services, CliConsole& console)
      : args_(args), plan_(plan), services_(services), console_(console),
        options_(conversion_options_for(args, plan.format)) {
    // Collected before the first conversion, so the conflict policy for the first job already
    // knows the sources of later ones.
    for (const ConvertJob& job : plan.jobs) source_keys_.insert(path_key(job.source));
  }

  std::uint8_t run() {
    const std::size_t count = plan_.jobs.size();
    // Prefixes count from 1, so the first of three jobs is numbered 1 of 3.
    for (std::size_t i = 0; i < count; ++i) convert_one(plan_.jobs[i], job_prefix(i + 1, count));
    if (count >= 2) console_.out(summary_lines(count, failures_, total_original_, total_new_));
    return failures_.empty() ? 0 : 1;
  }

 private:
  void convert_one(const ConvertJob& job, const std::string& prefix) {
    // Chosen per job and just before converting, because written_keys_ grows as the run goes on.
    const OnConflict policy = job_conflict_policy(job.output, args_.overwrite, source_keys_, written_keys_);
    PathOutcome outcome = convert_guarded(services_, job, options_, policy);
    if (auto* converted = std::get_if<PathConverted>(&outcome)) {
      // Records the final path and not the requested one: after a rename to `name-1.ext`, that is
      // the file this run wrote.
      written_keys_.insert(path_key(converted->finalPath));
      total_original_ = saturating_add(total_original_, converted->result.originalSize);
      total_new_ = saturating_add(total_new_, converted->result.newSize);
      std::string lines = converted_lines(prefix, shown(job.source), shown(converted->finalPath), converted->result);
      // The note joins the same string, so a job's lines reach the console in one call.
      if (auto note = converted_note(job.source, converted->requestedPath, converted->finalPath, source_keys_)) {
        lines += *note;
      }
      console_.out(lines);
      return;
    }
    // The run only asks for "rename" or "overwrite", so a skip means the name was taken after all.
    const std::string error = std::holds_alternative<PathFailed>(outcome)
                                  ? error_chain_text(std::get<PathFailed>(outcome).error)
                                  : fmt::format("Output file already exists: {}",
                                                shown(std::get<PathSkipped>(outcome).requestedPath));
    console_.err(failure_line(prefix, shown(job.source), error));
    failures_.push_back({shown(job.source), error});
  }

  const ConvertArgs& args_;
  const ConvertPlan& plan_;
  const CliServices& services_;
  CliConsole& console_;
  // Built once from the plan's format, as args.format may be empty in the two-path form.
  const ConversionOptions options_;
  PathKeySet source_keys_;
  PathKeySet written_keys_;
  std::uint64_t total_original_ = 0;
  std::uint64_t total_new_ = 0;
  std::vector<FailedJob> failures_;
};

}  // namespace

std::uint8_t run_convert(const ConvertArgs& args, const CliServices& services, CliConsole& console) {
  const auto planned = plan_convert_jobs(args);
  if (const auto* failure = std::get_if<PlanFailure>(&planned)) {
    std::string text = "error: " + failure->text + "\n";
    // The syntax hint and status 2 go together; a failure that is not about usage gets neither and
    // ends with 1.
    if (failure->usage_error) text += std::string(kConvertSyntaxHint) + "\n";
    console.err(text);
    return failure->usage_error ? 2 : 1;
  }
  const ConvertPlan& plan = std::get<ConvertPlan>(planned);
  for (const std::string& warning : plan.warnings) console.err("warning: " + warning + "\n");
  ConvertRun run(args, plan, services, console);
  return run.run();
}

}  // namespace korvane::cli
