// The host services of the real window, called from the page: window operations read back
// through GTK (with a window manager), the save dialog answered with xdotool, notifications
// to a notification server on the session bus, and the opener with a handler of the test's.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/commands/command_list.h"
#include "context/app_context.h"
#include "context/test_page_assets.h"
#include "fake_notification_server.h"
#include "json/writer.h"
#include "platform/desktop/desktop_app.h"
#include "support/test_support.h"
#include "window_manager.h"
#include "x11_window_id.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Gives a JSON string literal, which is also a valid JavaScript one. It therefore serves both for
// building scripts and for the replies expected from them.
std::string quoted(const std::string& text) {
  std::string out;
  json::append_quoted(out, text);
  return out;
}

// A toplevel of this process that is mapped and matches.
GtkWidget* find_window(const std::function<bool(GtkWidget*)>& matches) {
  GList* windows = gtk_window_list_toplevels();
  GtkWidget* found = nullptr;
  for (GList* item = windows; item != nullptr && found == nullptr; item = item->next) {
    auto* widget = static_cast<GtkWidget*>(item->data);
    if (gtk_widget_get_mapped(widget) && matches(widget)) found = widget;
  }
  // The caller owns the list but not the windows in it, so only the list is freed.
  g_list_free(windows);
  return found;
}

// Brings up the real application with its main window and test page for every test. A command goes
// in through the page's script bridge and its effect is read back either from the reply or from
// GTK in this same process. host() suits commands that answer by themselves; start() and settled()
// suit those that wait for the user.
class HostServicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Keeps GTK from handing file dialogs to a desktop portal, which would show them in another
    // process where find_window could not see them.
    unsetenv("GTK_USE_PORTAL");
    context_ = build_context(test_page_assets());
    context_.asset_scope_folders = {temp_.path()};
    desktop::DesktopSetup setup;
    // The application receives a pointer to the fixture's context, so the context has to live
    // longer than app_.
    setup.context = &context_;
    setup.commands = &default_command_table();
    setup.states = ManagedStates::create({}, false);
    // Inside the temporary folder, so one test's stored page data does not reach the next.
    setup.website_data_folder = temp_ / "data";
    auto built = desktop::DesktopApp::build(std::move(setup));
    // A fatal failure in SetUp makes the test framework skip the test body, so the tests can use
    // app_ without checking it.
    ASSERT_TRUE(built.app) << built.error;
    app_ = std::move(built.app);
    ASSERT_TRUE(app_->show_window("main").ok());
    // The page has to be loaded before the command bridge can be called from it.
    ASSERT_TRUE(app_->pump_until([&] { return app_->page_loaded(); }, 15s));
  }

  // The JSON text of a script's result in the page.
  std::string page(const std::string& body) {
    std::string error;
    auto result = app_->run_page_script(body, 15s, &error);
    EXPECT_TRUE(result.has_value()) << error;
    // A script without a result records a failure and yields empty text, so the caller's
    // comparison fails as well instead of crashing.
    return result.value_or("");
  }

  // The settled reply of one host command: {"ok": VALUE} or {"err": TEXT}.
  std::string host(const std::string& command, const std::string& args = "{}") {
    // JSON leaves out undefined members, so a command without a value is mapped to null; otherwise
    // its reply would read {} and not {"ok":null}. args is pasted in as JavaScript source, which
    // is why callers may leave keys unquoted.
    return page("return await window.__KORVANE__.invoke(" + quoted(command) + ", " + args +
                ").then((v) => ({ok: v === undefined ? null : v}), (e) => ({err: e}));");
  }

  // Starts a host command without waiting; settled() gives its reply once it came.
  void start(const std::string& command, const std::string& args) {
    // Clears the old reply first, so that settled() cannot return the answer to an earlier
    // command. The script returns true at once: waiting for the command here would block the test
    // from answering the dialog it opens.
    page("window.__settled = null; window.__KORVANE__.invoke(" + quoted(command) + ", " + args +
         ").then((v) => { window.__settled = {ok: v}; }, (e) => { window.__settled = {err: e}; }); return true;");
  }
  std::string settled() {
    std::string reply = "null";
    // A bare null means no reply yet, while a cancelled dialog answers {"ok":null}, so the two
    // cannot be confused. After 15 seconds without a reply the text is still "null".
    app_->pump_until([&] { return (reply = page("return window.__settled;")) != "null"; }, 15s);
    return reply;
  }

  GtkWidget* wait_for_window(const std::function<bool(GtkWidget*)>& matches) {
    GtkWidget* found = nullptr;
    // Pumps the application while looking, because the window is created by the same event loop
    // that this test drives. The result is null after 10 seconds, and callers check for that.
    app_->pump_until([&] { return (found = find_window(matches)) != nullptr; }, 10s);
    return found;
  }

  GtkWindow* main_window() {
    // Looked up again on each call, and null while the window is not mapped. g_strcmp0 accepts the
    // null title of an untitled window.
    return GTK_WINDOW(find_window([](GtkWidget* w) { return g_strcmp0(gtk_window_get_title(GTK_WINDOW(w)), "Korvane") == 0; }));
  }

  // Members are destroyed in reverse order, so the application goes first, then the context it
  // points to, then the folder that holds its data.
  test::TempDir temp_;
  AppContext context_;
  std::unique_ptr<desktop::DesktopApp> app_;
};

// --- window operations, with a window manager to carry out maximising ---

class HostWindowTest : public HostServicesTest {
 protected:
  void SetUp() override {
    // Started before the application, so that the main window is managed from the moment it is
    // first mapped.
    manager_ = std::make_unique<test::WindowManager>(temp_.path());
    ASSERT_TRUE(manager_->running()) << "openbox did not start";
    HostServicesTest::SetUp();
  }
  void TearDown() override {
    // The window closes while its manager is still running; the base fixture would otherwise
    // destroy app_ only after manager_.
    app_.reset();
    manager_.reset();
  }

  std::pair<int, int> size() {
    int width = 0;
    int height = 0;
    gtk_window_get_size(main_window(), &width, &height);
    return {width, height};
  }
  bool maximized() {
    GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(main_window()));
    // GDK's state follows what the window manager reports, so this tells whether maximising was
    // carried out, not merely requested.
    return (gdk_window_get_state(window) & GDK_WINDOW_STATE_MAXIMIZED) != 0;
  }
  // A window manager acts some time after a command has replied, so window state is polled for up
  // to 5 seconds instead of being read once.
  bool settles(const std::function<bool()>& done) { return app_->pump_until(done, 5s); }

  std::unique_ptr<test::WindowManager> manager_;
};

TEST_F(HostWindowTest, SizeMinimumCentreAndMaximiseChangeTheRealWindow) {
  ASSERT_NE(main_window(), nullptr);
  using Size = std::pair<int, int>;
  // A minimum holds against a smaller size; without it the window takes the size.
  EXPECT_EQ(host("plugin:window|set_min_size", "{width: 900, height: 650}"), R"({"ok":null})");
  EXPECT_EQ(host("plugin:window|set_size", "{width: 500, height: 400}"), R"({"ok":null})");
  // The minimum of 900 by 650 wins over the requested 500 by 400 in both directions.
  EXPECT_TRUE(settles([&] { return size() == Size{900, 650}; })) << size().first << "x" << size().second;
  // Null for both values lifts the minimum, so the same request for 500 by 400 can now take
  // effect.
  EXPECT_EQ(host("plugin:window|set_min_size", "{width: null, height: null}"), R"({"ok":null})");
  EXPECT_EQ(host("plugin:window|set_size", "{width: 500, height: 400}"), R"({"ok":null})");
  EXPECT_TRUE(settles([&] { return size() == Size{500, 400}; })) << size().first << "x" << size().second;
  EXPECT_EQ(host("plugin:window|inner_size"), R"({"ok":{"width":500,"height":400}})");

  // Centred: the frame in the middle of the monitor's work area.
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(main_window()));
  GdkRectangle area{};
  gdk_monitor_get_workarea(gdk_display_get_monitor_at_window(gdk_display_get_default(), gdk_window), &area);
  EXPECT_EQ(host("plugin:window|center"), R"({"ok":null})");
  GdkRectangle frame{};
  // On a work area 1600 wide starting at 0, a frame 500 wide belongs at (1600 - 500) / 2 = 550.
  // One pixel either way is accepted for rounding. The frame includes the decorations, so its
  // height can exceed the 400 of the content.
  EXPECT_TRUE(settles([&] {
    gdk_window_get_frame_extents(gdk_window, &frame);
    return std::abs(frame.x - (area.x + (area.width - frame.width) / 2)) <= 1 &&
           std::abs(frame.y - (area.y + (area.height - frame.height) / 2)) <= 1;
  })) << frame.x << "," << frame.y << " " << frame.width << "x" << frame.height;
  // Uses the frame from the last poll: the reported position is that of the outer frame, not of
  // the content inside it.
  EXPECT_EQ(host("plugin:window|outer_position"),
            "{\"ok\":{\"x\":" + std::to_string(frame.x) + ",\"y\":" + std::to_string(frame.y) + "}}");

  EXPECT_EQ(host("plugin:window|maximize"), R"({"ok":null})");
  // The state flag and the new size can arrive separately, so the wait requires both before going
  // on.
  EXPECT_TRUE(settles([&] { return maximized() && size().first > 1000; }));
  EXPECT_EQ(host("plugin:window|is_maximized"), R"({"ok":true})");
  EXPECT_EQ(host("plugin:window|unmaximize"), R"({"ok":null})");
  // Unmaximising must also restore the size from before, 500 by 400.
  EXPECT_TRUE(settles([&] { return !maximized() && size() == Size{500, 400}; }));
  EXPECT_EQ(host("plugin:window|is_maximized"), R"({"ok":false})");
  // The title bar's double-click.
  EXPECT_EQ(host("plugin:window|internal_toggle_maximize"), R"({"ok":null})");
  EXPECT_TRUE(settles([&] { return maximized(); }));
  // Minimising stays refused.
  EXPECT_EQ(host("plugin:window|minimize"), R"({"err":"window.minimize not allowed"})");
}

// The expected values assume a display with one monitor of 1600 by 1200 at the origin, scale 1,
// and no panel that reduces the work area.
TEST_F(HostWindowTest, TheWindowIsReadAsGtkSeesIt) {
  // Whole numbers come back from the page without a fraction.
  EXPECT_EQ(host("plugin:window|scale_factor"), R"({"ok":1})");
  EXPECT_EQ(host("plugin:window|title"), R"({"ok":"Korvane"})");
  EXPECT_EQ(host("plugin:window|is_visible"), R"({"ok":true})");
  EXPECT_EQ(host("plugin:window|is_resizable"), R"({"ok":true})");
  EXPECT_EQ(host("plugin:window|is_fullscreen"), R"({"ok":false})");
  // The model can be null on a virtual display, and the reply then carries a null name.
  const char* model = gdk_monitor_get_model(gdk_display_get_monitor(gdk_display_get_default(), 0));
  EXPECT_EQ(host("plugin:window|available_monitors"),
            "{\"ok\":[{\"name\":" + (model != nullptr ? quoted(model) : std::string("null")) +
                R"(,"position":{"x":0,"y":0},"size":{"width":1600,"height":1200},)"
                R"("workArea":{"position":{"x":0,"y":0},"size":{"width":1600,"height":1200}},"scaleFactor":1}]})");
  // The monitor covers x from 0 to 1599 and y from 0 to 1199, so this is its last pixel. One step
  // further, x = 1600, lies on no monitor and gives null.
  EXPECT_EQ(host("plugin:window|monitor_from_point", "{x: 1599, y: 1199}"), host("plugin:window|primary_monitor"));
  EXPECT_EQ(host("plugin:window|monitor_from_point", "{x: 1600, y: 0}"), R"({"ok":null})");
  EXPECT_EQ(host("plugin:webview|get_all_webviews"), R"({"ok":[{"label":"main","windowLabel":"main"}]})");
  // Built from the WebKit version loaded at run time, so the check holds after a library update.
  EXPECT_EQ(host("plugin:app|framework_version"),
            "{\"ok\":\"" + std::to_string(webkit_get_major_version()) + "." + std::to_string(webkit_get_minor_version()) +
                "." + std::to_string(webkit_get_micro_version()) + "\"}");
}

// --- the save dialog, answered on the keyboard (no window manager: xdotool sets the focus) ---

bool is_file_chooser(GtkWidget* window) { return GTK_IS_FILE_CHOOSER_DIALOG(window); }
bool is_question(GtkWidget* window) { return GTK_IS_MESSAGE_DIALOG(window); }

// Answers the application's file dialogs as a user would, with key presses sent by xdotool. Each
// helper first gives its window the focus, because keys go to whichever window has it, and then
// pumps the application until GTK shows the effect.
class SaveDialogTest : public HostServicesTest {
 protected:
  bool shown(GtkWidget* window) {
    // Compares the pointer with the windows that exist now and does not read through it, so the
    // question may be asked about a window already destroyed.
    return find_window([&](GtkWidget* w) { return w == window; }) != nullptr;
  }
  // Gives the window the keyboard (it has no window manager to do it) and waits until GTK
  // knows; false when the window went away meanwhile.
  bool focus(GtkWidget* window) {
    if (!shown(window)) return false;
    test::run_process({"xdotool", "windowfocus", test::x11_window_id(window)});
    // Checking shown() first keeps gtk_window_is_active away from a destroyed window. The wait
    // also ends when the window disappears, so the second shown() turns that case into false.
    return app_->pump_until([&] { return !shown(window) || gtk_window_is_active(GTK_WINDOW(window)); }, 5s) &&
           shown(window);
  }
  void key(GtkWidget* window, const std::string& name) {
    ASSERT_TRUE(focus(window)) << "no window to press " << name << " in";
    // Modifiers still held from an earlier key, such as alt, are lifted for this one so that they
    // do not change its meaning.
    const test::ProcessResult result = test::run_process({"xdotool", "key", "--clearmodifiers", name});
    EXPECT_EQ(result.status, 0) << result.err;
  }
  // Types a name into the file chooser and waits until it stands there (perhaps completed).
  void type_name(GtkWidget* chooser, const std::string& name) {
    ASSERT_TRUE(focus(chooser));
    // The 20 ms between keys give the name field time to take each one.
    const test::ProcessResult result = test::run_process({"xdotool", "type", "--delay", "20", name});
    EXPECT_EQ(result.status, 0) << result.err;
    std::string now;
    EXPECT_TRUE(app_->pump_until([&] {
      gchar* current = gtk_file_chooser_get_current_name(GTK_FILE_CHOOSER(chooser));
      now = current != nullptr ? current : "";
      g_free(current);
      // A prefix is enough, because the field may complete a typed "report" to "report.csv" on its
      // own.
      return now.starts_with(name);
    }, 5s)) << now;
  }
  // Return in the file chooser, again while it stays open: on a busy machine the chooser
  // may still be reading its folder and let the first one pass.
  void accept(GtkWidget* chooser) {
    // Tries at most five times with 3 seconds each. focus() turns false when the chooser has
    // closed, which ends the loop without sending Return to another window.
    for (int attempt = 0; attempt < 5 && focus(chooser); ++attempt) {
      test::run_process({"xdotool", "key", "--clearmodifiers", "Return"});
      if (app_->pump_until([&] { return !shown(chooser); }, 3s)) return;
    }
    // Also reached when the chooser closed between two attempts, and then this passes.
    EXPECT_FALSE(shown(chooser)) << "the file chooser did not take Return";
  }

  std::string save_args() const {
    // The default path is an existing folder, so the dialog opens there with an empty name, and
    // csv is the one extension that the filter can supply.
    return "{title: 'Export report', defaultPath: " + quoted(folder_.string()) +
           ", filters: [{name: 'CSV (spreadsheet)', extensions: ['csv']}]}";
  }

  void SetUp() override {
    HostServicesTest::SetUp();
    fs::create_directories(folder_);
    // The content serves as a marker: a save command that wrote or truncated the file, instead of
    // just answering a path, would change "old".
    test::write_file_text(folder_ / "report.csv", "old");
  }

  fs::path folder_ = temp_ / "reports";
};

TEST_F(SaveDialogTest, ANameWithoutExtensionGetsTheFiltersAndCancelAnswersNull) {
  start("plugin:dialog|save", save_args());
  GtkWidget* chooser = wait_for_window(is_file_chooser);
  ASSERT_NE(chooser, nullptr);
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(chooser)), "Export report");
  type_name(chooser, "fresh");
  // Delete drops whatever the name field completed on its own.
  key(chooser, "Delete");
  accept(chooser);
  // The typed "fresh" has no extension, so the answer gets the filter's csv. No such file exists,
  // so no question is asked.
  EXPECT_EQ(settled(), "{\"ok\":" + quoted((folder_ / "fresh.csv").string()) + "}");

  start("plugin:dialog|save", save_args());
  chooser = wait_for_window(is_file_chooser);
  ASSERT_NE(chooser, nullptr);
  key(chooser, "Escape");
  // Cancelling is a successful answer without a path, not an error.
  EXPECT_EQ(settled(), R"({"ok":null})");
  EXPECT_EQ(test::read_file_text(folder_ / "report.csv"), "old");
}

TEST_F(SaveDialogTest, ANameThatBecomesAnExistingFileAsksBeforeReplacing) {
  // Opens the dialog, enters "report" and accepts it. Delete removes any completion first, so the
  // name accepted is the bare "report", which does not exist. The question can therefore come only
  // from the check made after ".csv" was added.
  const auto ask_about_report = [&]() -> GtkWidget* {
    start("plugin:dialog|save", save_args());
    GtkWidget* chooser = wait_for_window(is_file_chooser);
    if (chooser == nullptr) return nullptr;
    type_name(chooser, "report");
    key(chooser, "Delete");
    accept(chooser);
    return wait_for_window(is_question);
  };
  GtkWidget* question = ask_about_report();
  ASSERT_NE(question, nullptr);
  gchar* text = nullptr;
  // Reading the property gives a copy of the text, which has to be freed.
  g_object_get(question, "text", &text, nullptr);
  EXPECT_STREQ(text, "A file named “report.csv” already exists. Do you want to replace it?");
  g_free(text);
  // Not replacing goes back to the dialog, at the completed name; nothing is answered yet.
  key(question, "Escape");
  // The chooser is searched for again instead of reusing an older pointer, since the dialog now
  // open need not be the same window.
  GtkWidget* chooser = wait_for_window(is_file_chooser);
  ASSERT_NE(chooser, nullptr);
  gchar* name = gtk_file_chooser_get_current_name(GTK_FILE_CHOOSER(chooser));
  EXPECT_STREQ(name, "report.csv");
  g_free(name);
  // Bare null shows that the command is still waiting; a wrongly cancelled one would read
  // {"ok":null}.
  EXPECT_EQ(page("return window.__settled;"), "null");
  key(chooser, "Escape");
  EXPECT_EQ(settled(), R"({"ok":null})");

  // Replacing answers the completed name.
  question = ask_about_report();
  ASSERT_NE(question, nullptr);
  // Presses the replace button through its keyboard mnemonic.
  key(question, "alt+r");
  EXPECT_EQ(settled(), "{\"ok\":" + quoted((folder_ / "report.csv").string()) + "}");
  // Confirming only permits replacement: the command answers the path and leaves the writing to
  // the page, so the old content is still there.
  EXPECT_EQ(test::read_file_text(folder_ / "report.csv"), "old");
}

// --- notifications, to a server on the test's session bus ---

using HostNotificationTest = HostServicesTest;

TEST_F(HostNotificationTest, AServerOnTheBusGrantsAndShowsTheExactText) {
  // The capabilities lack body-markup, so the angle brackets and the ampersand below must arrive
  // exactly as written.
  test::FakeNotificationServer server({"body", "actions"});
  // The permission answers depend on someone owning the bus name, so asking earlier could give a
  // denial.
  ASSERT_TRUE(server.wait_until_serving(5s));
  EXPECT_EQ(host("plugin:notification|is_permission_granted"), R"({"ok":true})");
  EXPECT_EQ(host("plugin:notification|request_permission"), R"({"ok":"granted"})");
  EXPECT_EQ(host("plugin:notification|notify", "{title: 'Batch finished — <b>all</b>', body: '3 converted & 1 <i>skipped</i>.'}"),
            R"({"ok":null})");
  EXPECT_EQ(host("plugin:notification|notify", "{title: 'Image converted'}"), R"({"ok":null})");
  // Read without waiting, so the test also requires that a notify reply comes only after the
  // server has recorded the message.
  const auto shown = server.shown();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].summary, "Batch finished — <b>all</b>");
  EXPECT_EQ(shown[0].body, "3 converted & 1 <i>skipped</i>.");
  EXPECT_EQ(shown[0].app_name, "Korvane");
  EXPECT_EQ(shown[0].app_icon, "com.ravelostudio.korvane");
  EXPECT_EQ(shown[0].desktop_entry, "korvane");
  EXPECT_EQ(shown[1].summary, "Image converted");
  // A notification sent without a body reaches the server as empty text, not as a missing
  // argument.
  EXPECT_EQ(shown[1].body, "");
}

TEST_F(HostNotificationTest, AServerThatReadsMarkupGetsTheBodyEscaped) {
  // Announcing body-markup is what switches escaping on. It concerns the body alone, so the title
  // keeps its plain "<b>".
  test::FakeNotificationServer server({"body", "body-markup"});
  ASSERT_TRUE(server.wait_until_serving(5s));
  EXPECT_EQ(host("plugin:notification|notify", "{title: 'A <b>', body: 'x < y & <a href=\"z\">z</a>'}"), R"({"ok":null})");
  const auto shown = server.shown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].summary, "A <b>");
  // Each special character is replaced once: "x < y &" becomes "x &lt; y &amp;", and the quotes in
  // the link become &quot;. A server that reads markup then displays the original text.
  EXPECT_EQ(shown[0].body, "x &lt; y &amp; &lt;a href=&quot;z&quot;&gt;z&lt;/a&gt;");
}

// Needs a session bus on which nobody owns the notification name. The fake servers of other tests
// give it up in their destructors, so the order of tests does not matter.
TEST_F(HostNotificationTest, WithoutAServerNothingIsGrantedOrShownAndNothingFails) {
  EXPECT_EQ(host("plugin:notification|is_permission_granted"), R"({"ok":false})");
  EXPECT_EQ(host("plugin:notification|request_permission"), R"({"ok":"denied"})");
  // Sending without permission still answers like a success, so the page needs no special case for
  // a desktop without notifications.
  EXPECT_EQ(host("plugin:notification|notify", "{title: 'Batch finished', body: '3 converted.'}"), R"({"ok":null})");
}

// --- the opener, with a handler of the test's as the system's default ---

class HostOpenerTest : public HostServicesTest {
 protected:
  // Registers a recording script as the default handler for the types under test. The files are
  // written before the base SetUp starts the application, so the handler is in place before the
  // first lookup.
  void SetUp() override {
    const char* data_home = std::getenv("XDG_DATA_HOME");
    const char* config_home = std::getenv("XDG_CONFIG_HOME");
    // The files go into the folders named by these variables, so the test refuses to run without
    // them.
    ASSERT_TRUE(data_home != nullptr && config_home != nullptr) << "run under run-with-display";
    const fs::path script = temp_ / "record-open";
    // Appends each argument on a line of its own, so the log shows exactly what the handler was
    // given and in how many pieces.
    test::write_file_text(script, "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" + log_.string() + "'\n");
    fs::permissions(script, fs::perms::owner_all);
    fs::create_directories(fs::path(data_home) / "applications");
    test::write_file_text(fs::path(data_home) / "applications/korvane-test-opener.desktop",
                          "[Desktop Entry]\nType=Application\nName=Test opener\nNoDisplay=true\nExec=" + script.string() +
                              " %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;x-scheme-handler/mailto;"
                              "inode/directory;\n");
    // The desktop file only says which types the script can open; this list is what makes it the
    // default among other installed handlers.
    std::string defaults = "[Default Applications]\n";
    for (const char* type : {"x-scheme-handler/http", "x-scheme-handler/https", "x-scheme-handler/mailto", "inode/directory"}) {
      defaults += std::string(type) + "=korvane-test-opener.desktop\n";
    }
    fs::create_directories(config_home);
    test::write_file_text(fs::path(config_home) / "mimeapps.list", defaults);
    HostServicesTest::SetUp();
  }

  std::vector<std::string> handed_over(std::size_t count) {
    std::vector<std::string> lines;
    // The handler is a separate process that may write after the command has replied, so the log
    // is polled for up to 10 seconds. On timeout the lines found so far are returned, and the
    // caller checks their number.
    app_->pump_until([&] {
      // The whole file is read again on each poll, so lines from the last one must go or they
      // would be counted twice.
      lines.clear();
      if (!fs::exists(log_)) return false;
      std::string text = test::read_file_text(log_);
      // Takes only lines that end in a newline, so one that is still being written waits for the
      // next poll.
      for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        lines.push_back(text.substr(start, end - start));
      }
      return lines.size() >= count;
    }, 10s);
    return lines;
  }

  fs::path log_ = temp_ / "opened.log";
};

TEST_F(HostOpenerTest, WebAddressesAndFoldersReachTheDefaultHandlerOtherSchemesNever) {
  const fs::path folder = temp_ / "output";
  fs::create_directories(folder);
  EXPECT_EQ(host("plugin:shell|open", "{path: 'https://example.com/docs/?q=1'}"), R"({"ok":null})");
  EXPECT_EQ(host("plugin:shell|open", "{path: " + quoted(folder.string()) + "}"), R"({"ok":null})");
  const std::vector<std::string> lines = handed_over(2);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "https://example.com/docs/?q=1");
  // GIO hands a local folder over as its path (or, elsewhere, its file address).
  EXPECT_TRUE(lines[1] == folder.string() || lines[1] == "file://" + folder.string()) << lines[1];
  // One example for each refused kind: a file address although the same folder is accepted as a
  // path, a script address, and a relative path. The error must repeat the target as it was given.
  for (const std::string& target : {"file://" + folder.string(), std::string("javascript:alert(1)"), std::string("output")}) {
    EXPECT_EQ(host("plugin:shell|open", "{path: " + quoted(target) + "}"),
              "{\"err\":" +
                  quoted("Refused to open " + target + ": only http, https and mailto addresses and absolute paths are opened") +
                  "}");
  }
  const std::string missing = (temp_ / "missing").string();
  // An absolute path passes the rule on addresses, but nothing exists there, so opening must still
  // fail. Only the presence of an error is checked, not its wording.
  EXPECT_NE(host("plugin:shell|open", "{path: " + quoted(missing) + "}").find("\"err\":"), std::string::npos);
  // The condition is never true, so this simply runs the application for 300 ms and gives a
  // wrongly started handler time to write. A refused target that got through would then show as a
  // third line.
  app_->pump_until([] { return false; }, 300ms);
  EXPECT_EQ(handed_over(2).size(), 2u);
}

}  // namespace
}  // namespace korvane
