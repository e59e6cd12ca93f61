/*
 * Turns a command's specification into styled help, usage and version text. Help is assembled top
 * down: the about text, the usage line, then sections for subcommands, positionals and options,
 * then any closing text. The sections carry no line feed at their end, so whoever adds the next
 * part also adds the gap before it. Column widths are measured on an argument's display name, not
 * on the switches as printed, so a change to either must be matched in the padding.
 */
#include "cli/help_renderer.h"

#include <algorithm>
#include <vector>

#include "cli/standard_features.h"
#include "cli/value_parsers.h"

namespace korvane::cli {
namespace {

constexpr std::size_t kTab = 2;
constexpr std::string_view kNextLineIndent = "          ";  // help under its switches, long form

bool is_option(const ArgSpec& arg) { return !arg.positional(); }

// Help and version switches do not count, so a command with no other options shows no [OPTIONS] in
// its usage.
bool counts_as_option_in_usage(const ArgSpec& arg) {
  return is_option(arg) && arg.kind != ValueKind::Help && arg.kind != ValueKind::Version;
}

std::string spaces(std::size_t n) { return std::string(n, ' '); }

// "[default: 80]" and "[possible values: ...]", the facts the help shows after the text.
std::vector<std::string> spec_values(const ArgSpec& arg) {
  std::vector<std::string> out;
  if (arg.takes_value() && !arg.default_text.empty()) out.push_back("[default: " + arg.default_text + "]");
  if (arg.kind == ValueKind::Format) {
    std::string names;
    for (const OutputFormat format : kOutputFormatsInCodeOrder) {
      if (!names.empty()) names += ", ";
      names += output_format_possible_value(format).name;
    }
    out.push_back("[possible values: " + names + "]");
  }
  return out;
}

// Indents every line after the first; empty lines stay empty.
std::string indent_following_lines(std::string_view text, std::string_view indent) {
  std::string out;
  std::size_t start = 0;
  bool first = true;
  // The test is <= so that a final empty line is kept: a text ending in a line feed still ends in
  // one afterwards. With an indent of two spaces, "a\n\nb" becomes "a\n\n  b".
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    const std::string_view line = text.substr(start, end - start);
    if (!first) {
      out += '\n';
      if (!line.empty()) out += indent;
    }
    out += line;
    first = false;
    start = end + 1;
  }
  return out;
}

void write_switches(StyledText& out, const ArgSpec& arg) {
  out.add(spaces(kTab));
  if (arg.positional()) {
    out.add(arg_display(arg));
    return;
  }
  if (arg.short_name != 0) {
    out.add(std::string("-") + arg.short_name, TextStyle::Literal);
    if (!arg.long_name.empty()) out.add(", ");
  } else {
    // Four spaces stand in for "-q, ", so long names line up whether or not a short one exists.
    out.add("    ");
  }
  if (!arg.long_name.empty()) out.add("--" + arg.long_name, TextStyle::Literal);
  if (arg.takes_value()) out.add(" <" + arg.value_name + ">");
}

void write_args_section(StyledText& out, const std::vector<const ArgSpec*>& args, bool long_form) {
  std::size_t longest = 2;
  for (const ArgSpec* arg : args) longest = std::max(longest, display_width(arg_display(*arg)));
  for (std::size_t i = 0; i < args.size(); ++i) {
    const ArgSpec& arg = *args[i];
    if (i != 0) out.add(long_form ? "\n\n" : "\n");
    write_switches(out, arg);
    const std::vector<std::string> facts = spec_values(arg);
    std::string help = long_form && !arg.long_help.empty() ? arg.long_help : arg.help;
    if (long_form) {
      // The first fact is set off by a blank line; later ones follow on the next line.
      for (std::size_t f = 0; f < facts.size(); ++f) help += (f == 0 ? "\n\n" : "\n") + facts[f];
      out.add("\n");
      out.add(kNextLineIndent);
      out.add(indent_following_lines(help, kNextLineIndent));
    } else {
      for (const std::string& fact : facts) help += " " + fact;
      const std::size_t own = display_width(arg_display(arg));
      // A long name is preceded by four columns that arg_display does not count. A switch with
      // only a short name lacks them, so it gets four more here. With longest 19, "--quality
      // <QUALITY>" takes 2 + 4 + 19 + 2 and "-x" takes 2 + 2 + 23, both 27 columns before the
      // help.
      const std::size_t pad = arg.positional() || !arg.long_name.empty() ? kTab : kTab + 4;
      out.add(spaces(longest + pad - own));
      out.add(help);
    }
  }
}

void write_subcommands_section(StyledText& out, const CommandSpec& command) {
  std::size_t longest = 2;
  for (const CommandSpec& sub : command.subcommands) longest = std::max(longest, display_width(sub.name));
  for (std::size_t i = 0; i < command.subcommands.size(); ++i) {
    const CommandSpec& sub = command.subcommands[i];
    if (i != 0) out.add("\n");
    out.add(spaces(kTab));
    out.add(sub.name, TextStyle::Literal);
    out.add(spaces(longest + kTab - display_width(sub.name)));
    out.add(sub.about.empty() ? sub.long_about : sub.about);
  }
}

void write_all_args(StyledText& out, const CommandSpec& command, bool long_form) {
  std::vector<const ArgSpec*> positionals;
  std::vector<const ArgSpec*> options;
  // Each list keeps the order in which the arguments were declared. The pointers lead into
  // command.args, so they are valid only while the command lives unchanged.
  for (const ArgSpec& arg : command.args) (arg.positional() ? positionals : options).push_back(&arg);
  bool first = true;
  const auto heading = [&](std::string_view name) {
    // The first heading gets no gap, since render_help has already left a blank line after the
    // usage.
    if (!first) out.add("\n\n");
    first = false;
    out.add(std::string(name) + ":", TextStyle::Header);
    out.add("\n");
  };
  if (!command.subcommands.empty()) {
    heading("Commands");
    write_subcommands_section(out, command);
  }
  if (!positionals.empty()) {
    heading("Arguments");
    write_args_section(out, positionals, long_form);
  }
  if (!options.empty()) {
    heading("Options");
    write_args_section(out, options, long_form);
  }
}

}  // namespace

std::string arg_display(const ArgSpec& arg) {
  if (arg.positional()) {
    std::string text = arg.required ? "<" + arg.value_name + ">" : "[" + arg.value_name + "]";
    if (arg.multiple) text += "...";
    return text;
  }
  // With both names present only the long one is shown, so "-q, --quality" is named --quality
  // here.
  std::string text = !arg.long_name.empty() ? "--" + arg.long_name : std::string("-") + arg.short_name;
  if (arg.takes_value()) text += " <" + arg.value_name + ">";
  return text;
}

StyledText render_usage(const CommandSpec& command, const std::string& bin) {
  StyledText out;
  out.add(bin, TextStyle::Literal);
  if (std::any_of(command.args.begin(), command.args.end(), counts_as_option_in_usage)) out.add(" [OPTIONS]");
  for (const ArgSpec& arg : command.args) {
    if (arg.positional()) out.add(" " + arg_display(arg));
  }
  if (!command.subcommands.empty()) out.add(command.subcommand_required ? " <COMMAND>" : " [COMMAND]");
  return out;
}

StyledText render_usage_with_title(const CommandSpec& command, const std::string& bin) {
  StyledText out;
  out.add("Usage:", TextStyle::Header);
  out.add(" ");
  out.add(render_usage(command, bin));
  return out;
}

StyledText render_help(const CommandSpec& command, const std::string& bin, bool long_form) {
  // A request for the long form falls back to the short one when the command has nothing longer to
  // say. Within the long form, each text that lacks a long variant still falls back to its short
  // one on its own.
  const bool use_long = long_form && long_help_exists(command);
  StyledText out;
  const std::string& about = use_long && !command.long_about.empty() ? command.long_about : command.about;
  if (!about.empty()) {
    out.add(about);
    out.add("\n\n");
  }
  out.add(render_usage_with_title(command, bin));
  out.add("\n\n");
  write_all_args(out, command, use_long);
  const std::string& after = use_long && !command.after_long_help.empty() ? command.after_long_help : command.after_help;
  if (!after.empty()) {
    out.add("\n\n");
    out.add(after);
  }
  out.add("\n");
  return out;
}

std::string render_version(const CommandSpec& command) { return command.name + " " + command.version + "\n"; }

}  // namespace korvane::cli
