/*
 * Answers with the default status, both flags false, and writes a status as a JSON object in fixed
 * key order.
 */
#include "integration/commands/shell_extension.h"

#include "json/writer.h"

namespace korvane {

ShellExtensionStatus shell_extension_status() { return {}; }

std::string write_shell_extension_status_json(const ShellExtensionStatus& status) {
  json::Writer w;
  w.begin_object();
  w.key("available");
  w.boolean(status.available);
  w.key("registered");
  w.boolean(status.registered);
  w.end_object();
  return w.take();
}

}  // namespace korvane
