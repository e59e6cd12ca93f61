/*
 * Parses a command line against a CommandSpec tree, giving either the parsed commands or a
 * finished message with its stream and exit status. One CommandParse handles one command level:
 * run() takes tokens one by one, sends each to the switch or positional handlers, and passes the
 * rest to a child parse when a subcommand is named. Handlers return an empty optional to go on and
 * a filled one to stop. Values gather in parsed_ through record(), and the checks for group
 * conflicts and missing arguments need the whole level read first, so they follow the loop.
 */
#include "cli/arg_parser.h"

#include <algorithm>
#include <optional>

#include "cli/help_renderer.h"
#include "cli/parse_error_text.h"
#include "cli/similar_names.h"
#include "text/utf8.h"

namespace korvane::cli {
namespace {

using platform::StdStream;

constexpr int kUsageStatus = 2;

std::string lossy(std::string_view bytes) { return text::utf8_lossy(bytes); }

// Looks at the first two characters alone: "-5" and "-5x" count as numbers, while "-.5" and a lone
// "-" do not.
bool looks_like_negative_number(std::string_view token) {
  return token.size() > 1 && token[0] == '-' && token[1] >= '0' && token[1] <= '9';
}

// A token after an option that needs a value is taken as that value unless it looks like
// another switch.
bool looks_like_switch(std::string_view token) {
  // A lone "-" has size 1 and so passes as a value, while "--" counts as a switch.
  return token.size() > 1 && token[0] == '-' && !looks_like_negative_number(token);
}

std::string possible_format_names() {
  std::string names;
  for (const OutputFormat format : kOutputFormatsInCodeOrder) {
    if (!names.empty()) names += ", ";
    names += output_format_possible_value(format).name;
  }
  return names;
}

std::vector<std::string> format_names() {
  std::vector<std::string> names;
  for (const OutputFormat format : kOutputFormatsInCodeOrder) {
    names.emplace_back(output_format_possible_value(format).name);
  }
  return names;
}

ParserOutcome usage_failure(const ParseErrorText& error) { return {error.finish(), StdStream::Err, kUsageStatus}; }

// Holds references to the specs and the argument list, so these must outlive it. It is good for
// one run(), which moves parsed_ out into the answer.
class CommandParse {
 public:
  CommandParse(const CommandSpec& command, std::string bin, const std::vector<std::string>& args, std::size_t begin,
               const CommandSpec& root)
      : command_(command), bin_(std::move(bin)), args_(args), pos_(begin), root_(root) {
    parsed_.spec = &command;
  }

  ParseAnswer run() {
    // Taken before the loop, which moves pos_ and would make the two cases look alike.
    const bool called_bare = pos_ == args_.size();
    while (pos_ < args_.size()) {
      const std::string& token = args_[pos_++];
      std::optional<ParseAnswer> answer;
      if (trailing_) {
        // After "--" even tokens such as "-x" or a subcommand's name are plain positionals.
        answer = positional(token);
      } else if (!command_.subcommands.empty() && command_.find_subcommand(token) != nullptr) {
        // The return ends this level's loop, since the child reads the rest of the tokens. Values
        // of options cannot be mistaken for a subcommand here, because the option handlers have
        // already consumed them.
        return enter_subcommand(*command_.find_subcommand(token));
      } else if (token == "--") {
        trailing_ = true;
      } else if (token.size() > 2 && token.compare(0, 2, "--") == 0) {
        answer = long_switch(std::string_view(token).substr(2));
      } else if (token.size() > 1 && token[0] == '-') {
        // A token such as "-5" comes here too, because the negative-number test applies just to
        // the token after an option that needs a value. A lone "-" is too short and becomes a
        // positional.
        answer = short_switches(std::string_view(token).substr(1));
      } else {
        answer = positional(token);
      }
      if (answer) return std::move(*answer);
    }
    if (command_.subcommand_required) {
      // With the help flag set, a call that recorded nothing at this level gets the short help on
      // the error stream; one that did record something, say a flag, gets the error below.
      if (command_.help_when_called_without_arguments && (called_bare || parsed_.values.empty())) {
        return ParserOutcome{render_help(command_, bin_, false), StdStream::Err, kUsageStatus};
      }
      std::string names;
      for (const CommandSpec& sub : command_.subcommands) names += (names.empty() ? "" : ", ") + sub.name;
      return usage_failure(ParseErrorText()
                               .say("'")
                               .say(bin_, TextStyle::Invalid)
                               .say("' requires a subcommand but one was not provided\n  [subcommands: " + names + "]")
                               .usage(usage()));
    }
    // When both checks would fail, the conflict is the one reported.
    if (auto conflict = group_conflict()) return std::move(*conflict);
    if (auto missing = missing_required()) return std::move(*missing);
    return std::move(parsed_);
  }

 private:
  StyledText usage() const { return render_usage_with_title(command_, bin_); }

  ParserOutcome help(bool long_form) const { return {render_help(command_, bin_, long_form), StdStream::Out, 0}; }

  std::optional<ParseAnswer> fail(const ParseErrorText& error) const { return ParseAnswer(usage_failure(error)); }

  ParseAnswer enter_subcommand(const CommandSpec& sub) {
    if (sub.is_help_command) return help_subcommand();
    // pos_ already stands past the subcommand's name, so the child begins with the token after it,
    // and its bin grows from, say, "korvane-cli" to "korvane-cli convert".
    CommandParse child(sub, bin_ + " " + sub.name, args_, pos_, root_);
    ParseAnswer answer = child.run();
    if (auto* outcome = std::get_if<ParserOutcome>(&answer)) return std::move(*outcome);
    parsed_.subcommand = std::make_unique<ParsedCommand>(std::move(std::get<ParsedCommand>(answer)));
    return std::move(parsed_);
  }

  // `help [COMMAND]...`: the long help of the named (sub)command.
  ParseAnswer help_subcommand() {
    // With no names after it, help describes this command itself. Each name goes one level down,
    // and a name that does not match fails with the usage of the last command reached.
    const CommandSpec* current = &command_;
    std::string bin = bin_;
    for (; pos_ < args_.size(); ++pos_) {
      const CommandSpec* next = current->find_subcommand(args_[pos_]);
      if (next == nullptr) {
        return usage_failure(ParseErrorText()
                                 .say("unrecognized subcommand '")
                                 .say(lossy(args_[pos_]), TextStyle::Invalid)
                                 .say("'")
                                 .usage(render_usage_with_title(*current, bin)));
      }
      current = next;
      bin += " " + next->name;
    }
    return ParserOutcome{render_help(*current, bin, true), StdStream::Out, 0};
  }

  const ArgSpec* find_long(std::string_view name) const {
    for (const ArgSpec& arg : command_.args) {
      // The empty test matters for a token such as "--=x", whose name part is empty and would
      // otherwise match an argument that has no long name.
      if (!arg.long_name.empty() && arg.long_name == name) return &arg;
    }
    return nullptr;
  }

  const ArgSpec* find_short(char32_t c) const {
    for (const ArgSpec& arg : command_.args) {
      // 0 stands for no short name. The cast through unsigned char keeps a char with its high bit
      // set from being sign-extended into a huge code point.
      if (arg.short_name != 0 && static_cast<char32_t>(static_cast<unsigned char>(arg.short_name)) == c) return &arg;
    }
    return nullptr;
  }

  bool has_positionals() const {
    return std::any_of(command_.args.begin(), command_.args.end(), [](const ArgSpec& a) { return a.positional(); });
  }

  std::optional<ParseAnswer> long_switch(std::string_view body) {
    const std::size_t eq = body.find('=');
    // Only the first "=" splits: "out=a=b" gives the name "out" and the value "a=b". Without "=",
    // find returns npos and substr keeps the whole body.
    const std::string_view name = body.substr(0, eq);
    const std::optional<std::string_view> attached =
        eq == std::string_view::npos ? std::nullopt : std::optional(body.substr(eq + 1));
    const ArgSpec* arg = text::is_valid_utf8(name) ? find_long(name) : nullptr;
    if (arg == nullptr) return unknown_long(lossy(name));
    if (!arg->takes_value() && attached) {
      return fail(ParseErrorText()
                      .say("unexpected value '")
                      .say(lossy(*attached), TextStyle::Invalid)
                      .say("' for '")
                      .say(arg_display(*arg), TextStyle::Literal)
                      .say("' found; no more were expected")
                      .usage(usage()));
    }
    if (arg->kind == ValueKind::Help) return ParseAnswer(help(true));
    if (arg->kind == ValueKind::Version) return ParseAnswer(version());
    if (!arg->takes_value()) return record(*arg, std::monostate{});
    // An attached value skips the switch test of take_next_value, so "--name=-x" can pass a value
    // that begins with a dash.
    if (attached) return take_value(*arg, std::string(*attached));
    return take_next_value(*arg);
  }

  // Walks a cluster one UTF-8 character at a time. With a flag v and a value option o, "-vofile"
  // records v and then gives o the value "file"; "-vo" takes the next token instead.
  std::optional<ParseAnswer> short_switches(std::string_view body) {
    for (std::size_t i = 0; i < body.size();) {
      const text::Utf8Step step = text::next_utf8(body, i);
      const std::string shown = "-" + lossy(body.substr(i, step.length));
      const ArgSpec* arg = step.valid ? find_short(step.code_point) : nullptr;
      // Advanced before the lookup result is used, so the remainder after a value option starts at
      // its first byte and the flag path can simply continue.
      i += step.length;
      if (arg == nullptr) {
        ParseErrorText error;
        error.say("unexpected argument '").say(shown, TextStyle::Invalid).say("' found");
        if (has_positionals()) {
          StyledText tip;
          tip.add("to pass '").add(shown, TextStyle::Invalid).add("' as a value, use '");
          tip.add("-- " + shown, TextStyle::Valid).add("'");
          error.tip(std::move(tip));
        }
        return fail(error.usage(usage()));
      }
      if (arg->kind == ValueKind::Help) return ParseAnswer(help(false));
      if (arg->kind == ValueKind::Version) return ParseAnswer(version());
      if (!arg->takes_value()) {
        if (auto answer = record(*arg, std::monostate{})) return answer;
        continue;
      }
      std::string_view rest = body.substr(i);
      if (rest.empty()) return take_next_value(*arg);
      // Just one "=" is dropped: "-o=a" gives "a" and "-o==a" gives "=a". "-o=" leaves an empty
      // value, which take_value reports as missing.
      if (rest.front() == '=') rest.remove_prefix(1);
      return take_value(*arg, std::string(rest));
    }
    return std::nullopt;
  }

  ParserOutcome version() const {
    StyledText text;
    text.add(render_version(root_));
    return {std::move(text), StdStream::Out, 0};
  }

  std::optional<ParseAnswer> take_next_value(const ArgSpec& arg) {
    // The next token is inspected before it is consumed: "-5" is taken as the value, while "-x" or
    // "--" counts as a missing value.
    if (pos_ >= args_.size() || looks_like_switch(args_[pos_])) return missing_value(arg);
    return take_value(arg, args_[pos_++]);
  }

  std::optional<ParseAnswer> missing_value(const ArgSpec& arg) const {
    ParseErrorText error;
    error.say("a value is required for '").say(arg_display(arg), TextStyle::Invalid).say("' but none was supplied");
    if (arg.kind == ValueKind::Format) error.say("\n  [possible values: " + possible_format_names() + "]");
    return fail(error);
  }

  std::optional<ParseAnswer> invalid_utf8() const {
    return fail(ParseErrorText().say("invalid UTF-8 was detected in one or more arguments").usage(usage()));
  }

  std::optional<ParseAnswer> refused(const ArgSpec& arg, const std::string& raw, const std::string& reason) const {
    return fail(ParseErrorText()
                    .say("invalid value '")
                    .say(raw, TextStyle::Invalid)
                    .say("' for '")
                    .say(arg_display(arg), TextStyle::Literal)
                    .say("': " + reason));
  }

  std::optional<ParseAnswer> take_value(const ArgSpec& arg, std::string raw) {
    // Repetition is tested before the value itself, so a second, malformed value is reported as a
    // repeat. record() tests again because flags and positionals reach it without passing here.
    if (already_given(arg)) return given_twice(arg);
    if (raw.empty()) return missing_value(arg);
    switch (arg.kind) {
      case ValueKind::Path:
        // Paths keep their raw bytes, with no UTF-8 check, unlike the numeric kinds below.
        return record(arg, std::move(raw));
      case ValueKind::Integer: {
        if (!text::is_valid_utf8(raw)) return invalid_utf8();
        const auto number = parse_bounded_integer(raw, arg.min, arg.max);
        if (!number.value) return refused(arg, raw, number.refusal);
        return record(arg, *number.value);
      }
      case ValueKind::BoxSize: {
        if (!text::is_valid_utf8(raw)) return invalid_utf8();
        const auto box = parse_box_size(raw);
        if (!box.value) return refused(arg, raw, box.refusal);
        return record(arg, *box.value);
      }
      case ValueKind::Format: {
        if (const auto format = output_format_from_value(raw)) return record(arg, *format);
        ParseErrorText error;
        const std::string shown = lossy(raw);
        error.say("invalid value '")
            .say(shown, TextStyle::Invalid)
            .say("' for '")
            .say(arg_display(arg), TextStyle::Literal)
            .say("'\n  [possible values: ");
        const std::vector<std::string> names = format_names();
        for (std::size_t i = 0; i < names.size(); ++i) {
          if (i != 0) error.say(", ");
          error.say(names[i], TextStyle::Valid);
        }
        error.say("]");
        std::vector<std::string> close = similar_names(shown, names);
        // Offers the last similar name alone, as unknown_long does, while unknown_subcommand
        // passes the whole list.
        if (!close.empty()) error.similar("value", {close.back()});
        return fail(error);
      }
      case ValueKind::Flag:
      case ValueKind::Help:
      case ValueKind::Version:
        break;
    }
    return record(arg, std::monostate{});
  }

  bool already_given(const ArgSpec& arg) const { return !arg.multiple && parsed_.has(arg.id); }

  std::optional<ParseAnswer> given_twice(const ArgSpec& arg) const {
    return fail(ParseErrorText()
                    .say("the argument '")
                    .say(arg_display(arg), TextStyle::Invalid)
                    .say("' cannot be used multiple times")
                    .usage(usage()));
  }

  std::optional<ParseAnswer> record(const ArgSpec& arg, ArgValue value) {
    if (already_given(arg)) return given_twice(arg);
    auto& slot = parsed_.values[arg.id];
    // Noted on the first value alone, so a repeatable argument appears once in the order that
    // group_conflict reads.
    if (slot.empty()) explicit_order_.push_back(arg.id);
    slot.push_back(std::move(value));
    return std::nullopt;
  }

  // Fills positionals in spec order. With a single-value A followed by a repeatable B, the tokens
  // a, b, c give A=a and B=b,c; a repeatable one keeps taking tokens, so a positional after it is
  // not reached.
  std::optional<ParseAnswer> positional(const std::string& token) {
    std::vector<const ArgSpec*> positionals;
    for (const ArgSpec& arg : command_.args) {
      if (arg.positional()) positionals.push_back(&arg);
    }
    while (next_positional_ < positionals.size()) {
      const ArgSpec& arg = *positionals[next_positional_];
      if (arg.multiple || !parsed_.has(arg.id)) {
        if (token.empty()) return missing_value(arg);
        return record(arg, token);
      }
      ++next_positional_;
    }
    if (!command_.subcommands.empty()) return unknown_subcommand(token);
    return fail(ParseErrorText()
                    .say("unexpected argument '")
                    .say(lossy(token), TextStyle::Invalid)
                    .say("' found")
                    .usage(usage()));
  }

  std::optional<ParseAnswer> unknown_subcommand(const std::string& token) const {
    const std::string shown = lossy(token);
    // Once "--" has been read, run() no longer matches subcommand names, so a valid name can end
    // up here; the tip then says to drop the "--".
    if (trailing_ && command_.find_subcommand(token) != nullptr) {
      StyledText tip;
      tip.add("subcommand '").add(shown, TextStyle::Valid).add("' exists; to use it, remove the '");
      tip.add("--", TextStyle::Invalid).add("' before it");
      return fail(ParseErrorText()
                      .say("unexpected argument '")
                      .say(shown, TextStyle::Invalid)
                      .say("' found")
                      .tip(std::move(tip))
                      .usage(usage()));
    }
    std::vector<std::string> names;
    for (const CommandSpec& sub : command_.subcommands) names.push_back(sub.name);
    return fail(ParseErrorText()
                    .say("unrecognized subcommand '")
                    .say(shown, TextStyle::Invalid)
                    .say("'")
                    .similar("subcommand", similar_names(shown, names))
                    .usage(usage()));
  }

  std::optional<ParseAnswer> unknown_long(const std::string& name) const {
    ParseErrorText error;
    const std::string shown = "--" + name;
    error.say("unexpected argument '").say(shown, TextStyle::Invalid).say("' found");
    std::vector<std::string> longs;
    for (const ArgSpec& arg : command_.args) {
      if (!arg.long_name.empty()) longs.push_back(arg.long_name);
    }
    std::vector<std::string> close = similar_names(name, longs);
    bool suggested = false;
    // At most one kind of tip is given: a similar option of this command first, then one of a
    // later subcommand, and last the advice to put "--" in front, which makes sense just where
    // positionals exist.
    if (!close.empty()) {
      error.similar("argument", {"--" + close.back()});
      suggested = true;
    } else if (auto in_sub = similar_in_later_subcommand(name)) {
      StyledText tip;
      tip.add("'").add(*in_sub, TextStyle::Valid).add("' exists");
      error.tip(std::move(tip));
      suggested = true;
    }
    if (!suggested && has_positionals()) {
      StyledText tip;
      tip.add("to pass '").add(shown, TextStyle::Invalid).add("' as a value, use '");
      tip.add("-- " + shown, TextStyle::Valid).add("'");
      error.tip(std::move(tip));
    }
    return fail(error.usage(usage()));
  }

  // "convert --format" when a subcommand named later on the command line has a similar
  // option, so `korvane-cli --format png convert a.png` points at the right place.
  std::optional<std::string> similar_in_later_subcommand(const std::string& name) const {
    for (std::size_t i = pos_; i < args_.size(); ++i) {
      const CommandSpec* sub = command_.find_subcommand(args_[i]);
      if (sub == nullptr || sub->is_help_command) continue;
      std::vector<std::string> longs;
      for (const ArgSpec& arg : sub->args) {
        if (!arg.long_name.empty()) longs.push_back(arg.long_name);
      }
      std::vector<std::string> close = similar_names(name, longs);
      if (!close.empty()) return sub->name + " --" + close.back();
    }
    return std::nullopt;
  }

  std::optional<ParseAnswer> group_conflict() const {
    for (const ArgGroupSpec& group : command_.groups) {
      std::vector<const ArgSpec*> given;
      // Walking the given arguments rather than the group's members keeps command-line order: "--b
      // --a" names --b as the one that cannot be used with --a. The ids come from this command's
      // own args, so find_arg can look them up.
      for (const std::string& id : explicit_order_) {
        if (std::find(group.members.begin(), group.members.end(), id) != group.members.end()) {
          given.push_back(command_.find_arg(id));
        }
      }
      if (given.size() < 2) continue;
      ParseErrorText error;
      error.say("the argument '").say(arg_display(*given[0]), TextStyle::Invalid).say("' cannot be used with");
      if (given.size() == 2) {
        error.say(" '").say(arg_display(*given[1]), TextStyle::Invalid).say("'");
      } else {
        error.say(":");
        for (std::size_t i = 1; i < given.size(); ++i) {
          error.say("\n  ").say(arg_display(*given[i]), TextStyle::Invalid);
        }
      }
      return fail(error.usage(usage()));
    }
    return std::nullopt;
  }

  std::optional<ParseAnswer> missing_required() const {
    ParseErrorText error;
    bool missing = false;
    for (const ArgSpec& arg : command_.args) {
      if (!arg.required || parsed_.has(arg.id)) continue;
      if (!missing) error.say("the following required arguments were not provided:");
      missing = true;
      error.say("\n  ").say(arg_display(arg), TextStyle::Valid);
    }
    if (!missing) return std::nullopt;
    return fail(error.usage(usage()));
  }

  const CommandSpec& command_;
  std::string bin_;
  const std::vector<std::string>& args_;
  std::size_t pos_;
  const CommandSpec& root_;
  ParsedCommand parsed_;
  // Ids in the order they were first given, which values, keyed by id, does not record.
  std::vector<std::string> explicit_order_;
  std::size_t next_positional_ = 0;
  bool trailing_ = false;
};

}  // namespace

// Gives a pointer into values, so it must not outlive this command. A flag that was given yields a
// non-null pointer to a monostate, which tells it from one not given.
const ArgValue* ParsedCommand::first(const std::string& id) const {
  const auto found = values.find(id);
  if (found == values.end() || found->second.empty()) return nullptr;
  return &found->second.front();
}

ParseAnswer parse_arguments(const CommandSpec& root, const std::string& program_name,
                            const std::vector<std::string>& args) {
  // Reading begins at index 0, so args must start with the first real argument; the program name
  // comes separately. The root is passed twice, as the command to parse and as the source of the
  // version text.
  CommandParse parse(root, program_name, args, 0, root);
  return parse.run();
}

}  // namespace korvane::cli
