/*
 * Carries calls from the page to the application's commands, and events, scripts and snapshot
 * requests the other way. A call arrives in on_call, becomes an Invocation for the host or page
 * commands, and is answered through a PageReply on the main thread, possibly long after the
 * handler returned. Running a script and reading a pixel look synchronous to the caller: they
 * start a WebKit call and pump the main loop until its callback marks the shared state done or the
 * time is up. The bridge has to be installed before the page loads.
 */
#include <cairo.h>

#include <cstring>

#include <memory>
#include <string>
#include <utility>

#include "app/dispatch/invoke_handler.h"
#include "app/host/host_commands.h"
#include "context/capability.h"
#include "json/parse.h"
#include "json/writer.h"
#include "platform/desktop/shell.h"

namespace korvane::desktop {
namespace {

// Also written out as the signal's detail in install_page_bridge; the two must agree, or on_call
// receives nothing.
constexpr const char* kHandlerName = "korvane";

DesktopApp::Shell& shell_of(gpointer data) { return *static_cast<DesktopApp::Shell*>(data); }

// The reply handle of one call with the script context that made it. Both are WebKit
// objects of the main thread: they are released there, whichever thread drops the last
// reference.
class PageReply {
 public:
  // Takes its own references, because those the signal handler is given are borrowed and the
  // answer may come after it returns.
  PageReply(WebKitScriptMessageReply* reply, JSCContext* context)
      : reply_(webkit_script_message_reply_ref(reply)), context_(JSC_CONTEXT(g_object_ref(context))) {}
  ~PageReply() {
    // The pair takes over both references without adding any. g_idle_add may be called from any
    // thread and passes a single pointer, so the two travel together on the heap.
    auto* pair = new std::pair<WebKitScriptMessageReply*, JSCContext*>(reply_, context_);
    g_idle_add(
        [](gpointer data) {
          auto* held = static_cast<std::pair<WebKitScriptMessageReply*, JSCContext*>*>(data);
          webkit_script_message_reply_unref(held->first);
          g_object_unref(held->second);
          delete held;
          // Runs once: a second run would release the same references again.
          return G_SOURCE_REMOVE;
        },
        pair);
  }
  // A copy would release the same two references a second time.
  PageReply(const PageReply&) = delete;
  PageReply& operator=(const PageReply&) = delete;

  // Main thread: {"ok": VALUE} or {"err": TEXT}, as a string the bridge script parses.
  void send(const CommandReply& reply) {
    std::string text;
    if (reply.ok()) {
      // A successful reply already holds JSON and goes in unquoted: 42 gives {"ok":42}. Empty text
      // stands for no value and becomes null, since {"ok":} would not parse.
      text = "{\"ok\":" + (reply.text().empty() ? std::string("null") : reply.text()) + "}";
    } else {
      text = "{\"err\":";
      // Errors are plain text, so they are quoted: not found gives {"err":"not found"}.
      json::append_quoted(text, reply.text());
      text += '}';
    }
    JSCValue* value = jsc_value_new_string(context_, text.c_str());
    webkit_script_message_reply_return_value(reply_, value);
    g_object_unref(value);
  }

 private:
  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
};

// TRUE tells WebKit that the message is handled and its reply may follow later. A malformed call
// is answered with an error at once, so the page's promise does not stay open.
gboolean on_call(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer data) {
  DesktopApp::Shell& shell = shell_of(data);
  auto page_reply = std::make_shared<PageReply>(reply, jsc_value_get_context(message));
  gchar* text = jsc_value_to_json(message, 0);
  // The conversion can yield null for a value without a JSON form, such as undefined; the parser
  // then gets empty text instead of a null pointer.
  auto parsed = json::parse(text != nullptr ? text : "");
  g_free(text);
  const json::Value* cmd = parsed.ok() ? parsed->find("cmd") : nullptr;
  if (cmd == nullptr || !cmd->is_string()) {
    page_reply->send(CommandReply::error("The call is not of the form {cmd, args}"));
    return TRUE;
  }
  const json::Value* found_args = parsed->find("args");
  json::Value args = found_args != nullptr ? *found_args : json::Value();
  const std::string command = cmd->as_string();
  DesktopApp* app = shell.app;
  // The responder shares page_reply, which keeps the handle alive until the answer. Commands may
  // answer on another thread, so sending is passed to the main thread, where the script context
  // belongs.
  Invocation invocation{command, std::move(args), Responder([app, page_reply](CommandReply answer) {
                          app->run_on_main_thread([page_reply, answer = std::move(answer)] { page_reply->send(answer); });
                        })};
  // Host commands are tried first, so a name known to both sides goes to the host.
  if (parse_host_command(command)) {
    run_host_command(HostEnvironment{*app, *shell.setup.context, *shell.host_services}, std::move(invocation));
    return TRUE;
  }
  dispatch_page_call(*app, *shell.setup.commands, std::move(invocation));
  return TRUE;
}

// Until done is true, an empty result and an empty error say nothing about how the script went.
struct ScriptCall {
  bool done = false;
  std::optional<std::string> result;
  std::string error;
};

void on_script_done(GObject* source, GAsyncResult* result, ScriptCall* call) {
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
  if (error != nullptr) {
    call->error = error->message;
    g_error_free(error);
  } else {
    // The script returns JSON text, so this is the JSON itself. A body that returns nothing makes
    // JSON.stringify yield undefined, which arrives here as the word undefined.
    gchar* text = jsc_value_to_string(value);
    call->result = text != nullptr ? text : "";
    g_free(text);
    g_object_unref(value);
  }
  // Set on failure too, since the waiting side watches this flag alone.
  call->done = true;
}

// x and y are the request, in pixels of the snapshot; pixel stays empty when the snapshot fails,
// has another format or does not contain the point.
struct SnapshotCall {
  bool done = false;
  std::optional<std::array<std::uint8_t, 4>> pixel;
  int x = 0;
  int y = 0;
};

void on_snapshot_done(GObject* source, GAsyncResult* result, SnapshotCall* call) {
  cairo_surface_t* surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
  if (surface != nullptr) {
    // Cairo requires a flush before the pixel memory is read directly.
    cairo_surface_flush(surface);
    // Both formats use 32 bits a pixel with red, green and blue in the same places, so one read
    // serves both.
    if (cairo_image_surface_get_format(surface) == CAIRO_FORMAT_ARGB32 ||
        cairo_image_surface_get_format(surface) == CAIRO_FORMAT_RGB24) {
      const int width = cairo_image_surface_get_width(surface);
      const int height = cairo_image_surface_get_height(surface);
      if (call->x >= 0 && call->y >= 0 && call->x < width && call->y < height) {
        // Rows may be padded, so the stride and not four times the width leads to the next one.
        const unsigned char* row = cairo_image_surface_get_data(surface) + cairo_image_surface_get_stride(surface) * call->y;
        std::uint32_t argb = 0;
        std::memcpy(&argb, row + 4 * call->x, 4);
        // Cairo stores a pixel as one integer in native byte order, so shifts work on any machine:
        // 0xFF336699 gives 0x33, 0x66, 0x99, 0xFF. ARGB32 colours are premultiplied by alpha and
        // are returned that way.
        call->pixel = std::array<std::uint8_t, 4>{static_cast<std::uint8_t>(argb >> 16), static_cast<std::uint8_t>(argb >> 8),
                                                  static_cast<std::uint8_t>(argb), static_cast<std::uint8_t>(argb >> 24)};
      }
    }
    cairo_surface_destroy(surface);
  }
  call->done = true;
}

// The callback of an asynchronous WebKit call. Its state is shared with the waiting side
// and lives on with the callback when the wait gave up first.
template <class Call, void (*Finish)(GObject*, GAsyncResult*, Call*)>
void finish_call(GObject* source, GAsyncResult* result, gpointer data) {
  auto* owner = static_cast<std::shared_ptr<Call>*>(data);
  Finish(source, result, owner->get());
  // Drops the callback's share; the state itself goes when the waiting side has let go as well.
  delete owner;
}

// Makes the heap-held share that finish_call deletes. It must go to a finish_call with the same
// Call type, whose callback runs once.
template <class Call>
gpointer share(const std::shared_ptr<Call>& call) {
  return new std::shared_ptr<Call>(call);
}

}  // namespace

void install_page_bridge(DesktopApp::Shell& shell) {
  for (std::string_view script : shell.setup.context->assets->bridge_scripts) {
    // Injected before the page's own scripts run, and into the top frame alone, so embedded frames
    // do not get them. The copy into a string supplies the terminating zero a string_view may
    // lack.
    WebKitUserScript* user_script =
        webkit_user_script_new(std::string(script).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(shell.content, user_script);
    webkit_user_script_unref(user_script);
  }
  webkit_user_content_manager_register_script_message_handler_with_reply(shell.content, kHandlerName, nullptr);
  g_signal_connect(shell.content, "script-message-with-reply-received::korvane", G_CALLBACK(on_call), &shell);
}

void deliver_event(DesktopApp::Shell& shell, std::string_view event, std::string_view json) {
  // Events that come after the window was destroyed are dropped.
  if (shell.view == nullptr) return;
  // The name is lower-case letters and hyphens and the payload one JSON value (checked by
  // emit), so both stand in the script as they are.
  std::string script = "window.__KORVANE__&&window.__KORVANE__.dispatch(\"";
  // The event tray-open with {"a":1} ends as dispatch("tray-open",{"a":1}); and the guard in front
  // skips the call where the page has no such object.
  script += event;
  script += "\",";
  script += json;
  script += ");";
  webkit_web_view_evaluate_javascript(shell.view, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
}

// The body is that of an async function, so it may await and must return its value: "return [1,
// 2];" gives "[1,2]". Other main-loop work, page calls included, can run during the wait, so
// callers must expect the shell to change meanwhile.
std::optional<std::string> DesktopApp::run_page_script(std::string_view body, std::chrono::milliseconds timeout,
                                                       std::string* error) {
  if (shell_->view == nullptr) return std::nullopt;
  auto call = std::make_shared<ScriptCall>();
  // The line break before the closing brace keeps a body that ends in a // comment from swallowing
  // it.
  const std::string function = "return JSON.stringify(await (async () => {" + std::string(body) + "\n})());";
  webkit_web_view_call_async_javascript_function(shell_->view, function.c_str(), static_cast<gssize>(function.size()),
                                                 nullptr, nullptr, nullptr, nullptr,
                                                 finish_call<ScriptCall, on_script_done>, share(call));
  pump_until([&] { return call->done; }, timeout);
  // Becomes empty after success, so an old message does not remain.
  if (error != nullptr) *error = call->done ? call->error : "the script did not finish in time";
  return call->result;
}

// Coordinates count from the top left of the visible part of the page. A missing view, a failed
// snapshot, a timeout and a point outside all give an empty result.
std::optional<std::array<std::uint8_t, 4>> DesktopApp::snapshot_pixel(int x, int y, std::chrono::milliseconds timeout) {
  if (shell_->view == nullptr) return std::nullopt;
  auto call = std::make_shared<SnapshotCall>();
  call->x = x;
  call->y = y;
  webkit_web_view_get_snapshot(shell_->view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
                               finish_call<SnapshotCall, on_snapshot_done>, share(call));
  pump_until([&] { return call->done; }, timeout);
  return call->pixel;
}

}  // namespace korvane::desktop
