/*
 * Runs one command line from raw arguments to exit status. run_cli gathers the process's
 * arguments, real services, console and colour choices, and run_cli_with does the work against
 * whatever environment it is given, so it can run with substitutes. Parsing comes first: a parser
 * outcome is printed and ends the run, otherwise the parsed command goes to run_convert or
 * run_info.
 */
#include "cli/cli_entry.h"

#include "cli/cli_args.h"
#include "cli/convert_driver.h"
#include "cli/info_printer.h"
#include "platform/std_streams.h"

namespace korvane::cli {

int run_cli_with(const std::vector<std::string>& argv, const CliEnvironment& environment) {
  const std::string program = program_name_from_argv0(argv.empty() ? std::string_view() : std::string_view(argv[0]));
  // An empty argv has no program path to skip, and begin() + 1 would then be past the end.
  const std::vector<std::string> args(argv.empty() ? argv.end() : argv.begin() + 1, argv.end());
  CliParse parsed = parse_cli(program, args);
  if (auto* outcome = std::get_if<ParserOutcome>(&parsed)) {
    // Each stream has its own colour choice, since one may be a terminal while the other is
    // redirected.
    if (outcome->stream == platform::StdStream::Out) {
      environment.console.out(outcome->text.render(environment.colour_out));
    } else {
      environment.console.err(outcome->text.render(environment.colour_err));
    }
    return outcome->status;
  }
  const Cli& cli = std::get<Cli>(parsed);
  if (const auto* convert = std::get_if<ConvertArgs>(&cli.command)) {
    return run_convert(*convert, environment.services, environment.console);
  }
  return run_info(std::get<InfoArgs>(cli.command).input, environment.services, environment.console);
}

int run_cli(int argc, char** argv) {
  // Comes before anything is printed, so the setting covers the whole run.
  platform::ignore_broken_pipe_signal();
  std::vector<std::string> raw;
  for (int i = 0; i < argc; ++i) raw.emplace_back(argv[i]);
  const CliServices services = real_cli_services();
  StdConsole console;
  // The environment holds references, so services and console must stay alive in this scope until
  // run_cli_with returns.
  const CliEnvironment environment{services, console,
                                   platform::std_stream_wants_colour(platform::StdStream::Out),
                                   platform::std_stream_wants_colour(platform::StdStream::Err)};
  const int status = run_cli_with(raw, environment);
  platform::write_std_stream(platform::StdStream::Out, {});
  return status;
}

}  // namespace korvane::cli
