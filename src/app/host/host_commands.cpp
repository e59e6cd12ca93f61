/*
 * Answers the page's calls on the host: application facts, the window, dialogs, notifications,
 * opening things and folder listings. run_host_command parses the name, checks the capability and
 * then routes by plugin. App and event calls are answered on the calling thread, listings go to
 * the blocking pool, and the rest run on the main thread. Window and webview functions return
 * their reply at once, while dialog, notification and shell functions take the responder along,
 * because their answer may come later through a callback from the host services.
 */
#include "app/host/host_commands.h"

#include <atomic>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "app/application.h"
#include "app/dispatch/command_args.h"
#include "app/dispatch/command_table.h"
#include "app/host/folder_listing.h"
#include "app/host/host_args.h"
#include "app/host/host_replies.h"
#include "app/host/open_target.h"
#include "context/app_context.h"
#include "context/asset_scope.h"
#include "context/capability.h"
#include "json/writer.h"
#include "text/utf8.h"

namespace korvane {
namespace {

constexpr std::string_view kMainWindow = "main";

// Replies carry JSON text, so a plain string has to be quoted and escaped first: main becomes
// "main" with its quotes.
std::string json_text(std::string_view text) {
  std::string out;
  json::append_quoted(out, text);
  return out;
}

CommandReply flag(bool value) { return CommandReply::value(value ? "true" : "false"); }

// Empty text means there is nothing to tell, which the page sees as null and not as an empty
// string.
CommandReply text_or_null(std::string_view text) {
  return text.empty() ? CommandReply::null() : CommandReply::value(json_text(text));
}

// The window a call names ("main" when it names none), or the refusal.
std::optional<CommandReply> refuse_other_window(const CommandArgs& args) {
  const json::Value* label = args.raw().find("label");
  // An empty result means the call may go on; a missing or null label stands for the main window.
  if (label == nullptr || label->is_null()) return std::nullopt;
  if (!label->is_string()) {
    return args.refuse("label", json::invalid_type(json::Unexpected::of(*label), "a string").message());
  }
  if (label->as_string() != kMainWindow) return CommandReply::error(window_not_found(label->as_string()));
  return std::nullopt;
}

CommandReply app_command(const AppContext& context, HostServices& services, std::string_view operation) {
  if (operation == "version") return CommandReply::value(json_text(context.version));
  if (operation == "name") return CommandReply::value(json_text(context.product_name));
  if (operation == "identifier") return CommandReply::value(json_text(context.identifier));
  if (operation == "framework_version") return CommandReply::value(json_text(services.framework_version()));
  if (operation == "bundle_type") return text_or_null(context.bundle_type);
  return CommandReply::null();  // register_listener, remove_listener: nothing to keep
}

CommandReply event_command(std::string_view operation) {
  // One counter serves the whole process and is atomic because calls may come from different
  // threads. The first listen is answered 1, the next 2.
  static std::atomic<std::uint64_t> next_listener{1};
  if (operation == "listen") return CommandReply::value(std::to_string(next_listener.fetch_add(1)));
  return CommandReply::null();
}

// Main thread.
CommandReply window_command(HostServices& services, std::string_view operation, const CommandArgs& args) {
  // The label is judged before the window is looked up, so a wrong label gets its own refusal even
  // when the main window is gone.
  if (auto refusal = refuse_other_window(args)) return std::move(*refusal);
  // Taken once per call, so that the answers below come from the same snapshot of the window.
  const std::optional<WindowFacts> facts = services.window_facts();
  if (!facts) return CommandReply::error(window_not_found(kMainWindow));
  if (operation == "get_all_windows") return CommandReply::value(R"(["main"])");
  if (operation == "scale_factor") {
    json::Writer w;
    w.f64(facts->scale_factor);
    return CommandReply::value(w.take());
  }
  if (operation == "inner_position") return CommandReply::value(point_json(facts->inner_position));
  if (operation == "outer_position") return CommandReply::value(point_json(facts->outer_position));
  if (operation == "inner_size") return CommandReply::value(size_json(facts->inner_size));
  if (operation == "outer_size") return CommandReply::value(size_json(facts->outer_size));
  if (operation == "is_fullscreen") return flag(facts->fullscreen);
  if (operation == "is_minimized") return flag(facts->minimized);
  if (operation == "is_maximized") return flag(facts->maximized);
  if (operation == "is_focused") return flag(facts->focused);
  if (operation == "is_decorated") return flag(facts->decorated);
  if (operation == "is_resizable") return flag(facts->resizable);
  if (operation == "is_maximizable") return flag(facts->maximizable);
  if (operation == "is_minimizable") return flag(facts->minimizable);
  if (operation == "is_closable") return flag(facts->closable);
  if (operation == "is_visible") return flag(facts->visible);
  if (operation == "is_enabled") return flag(facts->enabled);
  if (operation == "is_always_on_top") return flag(facts->always_on_top);
  if (operation == "title") return CommandReply::value(json_text(facts->title));
  if (operation == "theme") return CommandReply::value(facts->dark_theme ? R"("dark")" : R"("light")");
  if (operation == "current_monitor") return CommandReply::value(monitor_json(monitor_of_window(services.monitors(), *facts)));
  if (operation == "primary_monitor") return CommandReply::value(monitor_json(primary_monitor(services.monitors())));
  if (operation == "available_monitors") return CommandReply::value(monitors_json(services.monitors()));
  if (operation == "monitor_from_point") {
    KV_ARG(point, read_point(args));
    return CommandReply::value(monitor_json(monitor_at(services.monitors(), point)));
  }
  if (operation == "cursor_position") return CommandReply::value(point_json(services.cursor_position()));
  if (operation == "center" || operation == "maximize" || operation == "unmaximize" ||
      operation == "internal_toggle_maximize") {
    // The last arm takes whatever the others don't name. A name added to the condition above
    // without an arm of its own here would toggle the window.
    services.change_window(operation == "center"     ? WindowChange::Center
                           : operation == "maximize" ? WindowChange::Maximize
                           : operation == "unmaximize" ? WindowChange::Unmaximize
                                                       : WindowChange::ToggleMaximize);
    return CommandReply::null();
  }
  if (operation == "set_size") {
    KV_ARG(size, read_logical_size(args));
    services.set_window_size(size);
    return CommandReply::null();
  }
  if (operation == "set_min_size") {
    // Unlike set_size, this accepts a call without width and height and passes the empty size on
    // to the services.
    KV_ARG(size, read_optional_logical_size(args));
    services.set_window_min_size(size);
    return CommandReply::null();
  }
  // Reached by an operation that was parsed and allowed but has no branch above; a new window
  // operation needs one.
  return CommandReply::error(command_not_found(args.command()));
}

// Main thread. The page is the window's only webview and fills it.
CommandReply webview_command(HostServices& services, std::string_view operation, const CommandArgs& args) {
  if (auto refusal = refuse_other_window(args)) return std::move(*refusal);
  const std::optional<WindowFacts> facts = services.window_facts();
  if (!facts) return CommandReply::error(window_not_found(kMainWindow));
  if (operation == "get_all_webviews") return CommandReply::value(R"([{"label":"main","windowLabel":"main"}])");
  // As the page fills the window, it sits at the default point and its size is the window's inner
  // size.
  if (operation == "webview_position") return CommandReply::value(point_json(PixelPoint{}));
  if (operation == "webview_size") return CommandReply::value(size_json(facts->inner_size));
  return CommandReply::null();  // internal_toggle_devtools: this build has no developer tools
}

// A chosen path goes back to the page only as the exact text it names.
std::optional<CommandReply> refuse_unusable_path(const std::string& path) {
  if (text::is_valid_utf8(path)) return std::nullopt;
  // The lossy form serves the message only; handed on as a path, it could name a different file.
  return CommandReply::error("The chosen path's name is not UTF-8 text, which Korvane cannot hand on: " +
                             text::utf8_lossy(path));
}

// Bad arguments are answered at once, otherwise the reply comes from the callback. The callback
// holds a copy of the responder, so if it is dropped without running, the responder's own error
// still reaches the page.
void dialog_command(HostServices& services, std::string_view operation, const CommandArgs& args, Responder responder) {
  if (operation == "open") {
    auto request = read_open_dialog_request(args);
    if (!request.ok()) return responder.reply(std::move(request.refusal()));
    // Copied out because the callback may run after request and args are gone.
    const bool multiple = request.value().multiple;
    services.open_dialog(request.value(), [responder, multiple](std::optional<std::vector<std::string>> paths) {
      // A cancelled dialog and an empty choice both give null, which is not an error.
      if (!paths || paths->empty()) return responder.reply(CommandReply::null());
      for (const std::string& path : *paths) {
        // One unusable path refuses the whole choice: if the second of three is not UTF-8, the
        // page gets the error and none of the paths.
        if (auto refusal = refuse_unusable_path(path)) return responder.reply(std::move(*refusal));
      }
      // The shape follows the request, not the number of paths: one file gives a plain string
      // here, but an array of one when multiple was asked for.
      if (!multiple) return responder.reply(CommandReply::value(json_text(paths->front())));
      json::Writer w;
      w.begin_array();
      for (const std::string& path : *paths) w.string(path);
      w.end_array();
      responder.reply(CommandReply::value(w.take()));
    });
    return;
  }
  // Every operation other than open is taken as a save dialog.
  auto request = read_save_dialog_request(args);
  if (!request.ok()) return responder.reply(std::move(request.refusal()));
  services.save_dialog(request.value(), [responder](std::optional<std::string> path) {
    if (!path) return responder.reply(CommandReply::null());
    if (auto refusal = refuse_unusable_path(*path)) return responder.reply(std::move(*refusal));
    responder.reply(CommandReply::value(json_text(*path)));
  });
}

void notification_command(HostServices& services, std::string_view operation, const CommandArgs& args,
                          Responder responder) {
  if (operation == "notify") {
    auto request = read_notification_request(args);
    if (!request.ok()) return responder.reply(std::move(request.refusal()));
    // Success is answered with null; a failure passes on the text of the outcome.
    services.show_notification(request.value(), [responder](platform::Outcome outcome) {
      responder.reply(outcome.ok() ? CommandReply::null() : CommandReply::error(outcome.error()));
    });
    return;
  }
  // Both remaining kinds of call rest on whether the notification server answers.
  // request_permission wants the words "granted" or "denied", the others a plain true or false.
  const bool as_permission = operation == "request_permission";
  services.notification_server_answers([responder, as_permission](bool answers) {
    if (as_permission) return responder.reply(CommandReply::value(answers ? R"("granted")" : R"("denied")"));
    responder.reply(flag(answers));
  });
}

void shell_command(HostServices& services, const CommandArgs& args, Responder responder) {
  auto path = args.required<std::string>("path");
  if (!path.ok()) return responder.reply(std::move(path.refusal()));
  auto program = args.optional<std::string>("with");
  if (!program.ok()) return responder.reply(std::move(program.refusal()));
  // Naming a program refuses the call before the target is examined, whatever the path is.
  if (program.value()) {
    return responder.reply(CommandReply::error("Opening with a named program is not allowed: " + *program.value()));
  }
  std::variant<OpenTarget, std::string> target = check_open_target(path.value());
  // The string alternative of the variant is the reason for refusal, so past this line the variant
  // holds an OpenTarget.
  if (auto* refusal = std::get_if<std::string>(&target)) return responder.reply(CommandReply::error(*refusal));
  services.open_with_system(std::get<OpenTarget>(target), [responder](platform::Outcome outcome) {
    responder.reply(outcome.ok() ? CommandReply::null() : CommandReply::error(outcome.error()));
  });
}

void fs_command(Application& app, const CommandArgs& args, Responder responder) {
  auto path = args.required<std::string>("path");
  if (!path.ok()) return responder.reply(std::move(path.refusal()));
  // Listing can be slow, so only the argument is read on the calling thread. The path moves into
  // the task, while app is held by reference and must outlive it.
  app.spawn_blocking([&app, path = std::move(path.value()), responder] {
    responder.reply(list_folder_in_scope(app.asset_scope().folders(), path));
  });
}

}  // namespace

// The order of the checks decides the answer: an unparsable name is "not found" before the
// capability is consulted, and a refused operation never reaches its plugin's function.
void run_host_command(const HostEnvironment& host, Invocation invocation) {
  const std::optional<HostOperation> operation = parse_host_command(invocation.command);
  // Copied before the invocation is moved into the main thread's task below, which needs both.
  const Responder responder = invocation.responder;
  if (!operation) return responder.reply(CommandReply::error(command_not_found(invocation.command)));
  // Without a capability everything is refused. The check is made for the main window whatever
  // label the arguments carry; window and webview calls with another label are turned away later.
  if (host.context.capability == nullptr || !capability_allows(*host.context.capability, kMainWindow, *operation)) {
    return responder.reply(CommandReply::error(host_operation_refusal(*operation)));
  }
  if (operation->plugin == "app") return responder.reply(app_command(host.context, host.services, operation->operation));
  if (operation->plugin == "event") return responder.reply(event_command(operation->operation));
  if (operation->plugin == "fs") {
    return fs_command(host.app, CommandArgs(invocation.command, invocation.args), responder);
  }
  // Everything else works on the window or shows something: on the main thread.
  host.app.run_on_main_thread([host, invocation = std::move(invocation), responder] {
    // Parsed afresh from the captured command, so that nothing depends on the invocation as it was
    // before the move. The same text was parsed successfully above, hence no check for an empty
    // result.
    const std::optional<HostOperation> op = parse_host_command(invocation.command);
    // Lives only as long as this task, so a callback that answers later must copy what it needs
    // and not refer to args.
    const CommandArgs args(invocation.command, invocation.args);
    if (op->plugin == "window") return responder.reply(window_command(host.services, op->operation, args));
    if (op->plugin == "webview") return responder.reply(webview_command(host.services, op->operation, args));
    if (op->plugin == "dialog") return dialog_command(host.services, op->operation, args, responder);
    if (op->plugin == "notification") return notification_command(host.services, op->operation, args, responder);
    if (op->plugin == "shell") return shell_command(host.services, args, responder);
    // A plugin that parses and is allowed but has no branch here still gets a reply.
    responder.reply(CommandReply::error(command_not_available_yet(invocation.command)));
  });
}

}  // namespace korvane
