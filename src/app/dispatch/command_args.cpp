/*
 * Builds the texts that refuse a call for a missing or malformed argument.
 */
#include "app/dispatch/command_args.h"

namespace korvane {

std::string invalid_args_text(std::string_view key, std::string_view command, std::string_view reason) {
  std::string text = "invalid args `";
  text += key;
  text += "` for command `";
  text += command;
  text += "`: ";
  text += reason;
  return text;
}

std::string missing_key_text(std::string_view key, std::string_view command) {
  std::string text = "command ";
  text += command;
  text += " missing required key ";
  text += key;
  return text;
}

// For open_path called without its path the text is: invalid args `path` for command `open_path`:
// command open_path missing required key path.
CommandReply CommandArgs::refuse(std::string_view key, std::string_view reason) const {
  return CommandReply::error(invalid_args_text(key, command_, reason));
}

}  // namespace korvane
