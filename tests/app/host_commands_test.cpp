// The host commands through their router with the scripted services: the capability as a
// table, argument shapes, the opener's targets, the folder listing's scope, and what the
// dialogs and notifications answer.
#include "app/host/host_commands.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include "app/headless/headless_app.h"
#include "app/host/scripted_host_services.h"
#include "context/app_context.h"
#include "context/app_identity.h"
#include "context/capability.h"
#include "json/parse.h"
#include "json/writer.h"
#include "support/test_support.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

AppContext test_context() {
  AppContext context;
  context.product_name = kProductName;
  context.version = kProductVersion;
  context.identifier = kProductIdentifier;
  context.capability = &main_window_capability();
  return context;
}

// Runs host commands against scripted services in a temporary home. A test's call turns a command
// and JSON text into an invocation, hands it to the router together with the application, context
// and services, and waits for the reply; services_ then shows what reached the system side.
class HostCommandsTest : public ::testing::Test {
 protected:
  // app_ takes its paths from scope_, which in turn needs temp_, so these members must be declared
  // in that order. The reverse order of destruction ends the application while the services and
  // the folder still exist.
  HostCommandsTest() : app_(ManagedStates::create({}, false), {scope_ / "home", scope_ / "tmp"}) {}

  // The reply of one host command, waited for.
  CommandReply call(const std::string& command, const std::string& args = "{}") {
    // The promise is shared with the responder, so a reply that comes after the time limit still
    // has somewhere to go.
    auto promise = std::make_shared<std::promise<CommandReply>>();
    std::future<CommandReply> reply = promise->get_future();
    json::Value parsed = json::parse(args).value();
    run_host_command(HostEnvironment{app_, context_, services_},
                     Invocation{command, std::move(parsed), Responder([promise](CommandReply r) { promise->set_value(r); })});
    // A missing reply becomes an error reply, so the comparison in the test fails after 10 s and
    // the run does not hang.
    if (reply.wait_for(10s) != std::future_status::ready) return CommandReply::error("no reply in time");
    return reply.get();
  }

  static fs::path make_scope(const test::TempDir& temp) {
    fs::create_directories(temp / "home/.config");
    fs::create_directories(temp / "tmp");
    return temp.path();
  }

  test::TempDir temp_;
  fs::path scope_ = make_scope(temp_);
  AppContext context_ = test_context();
  ScriptedHostServices services_;
  HeadlessApp app_;
};

// Arguments that each allowed operation accepts.
std::string args_for(const HostOperation& op, const fs::path& listable) {
  // Operations named here need arguments; the rest get an empty object. A new allowed operation
  // with a required key needs a branch here, or the capability test fails on its argument error.
  if (op.plugin == "window" && op.operation == "set_size") return R"({"width":900,"height":800})";
  if (op.plugin == "window" && op.operation == "set_min_size") return R"({"width":null,"height":null})";
  if (op.plugin == "window" && op.operation == "monitor_from_point") return R"({"x":10,"y":10})";
  if (op.plugin == "fs") return "{\"path\":\"" + listable.string() + "\"}";
  if (op.plugin == "notification" && op.operation == "notify") return R"({"title":"Done"})";
  if (op.plugin == "shell") return R"({"path":"https://example.com/"})";
  return "{}";
}

TEST_F(HostCommandsTest, EveryOperationOfTheCapabilityIsAnswered) {
  const Capability& capability = main_window_capability();
  EXPECT_EQ(capability.windows.size(), 1u);
  EXPECT_EQ(capability.windows.front(), "main");
  // The commands are built from the capability itself, as plugin:window|set_size for example, so
  // an operation that is allowed but has no implementation fails this test.
  for (const HostOperation& op : capability.allowed) {
    const std::string command = "plugin:" + std::string(op.plugin) + "|" + std::string(op.operation);
    const CommandReply reply = call(command, args_for(op, scope_ / "home"));
    EXPECT_TRUE(reply.ok()) << command << ": " << reply.text();
  }
}

TEST_F(HostCommandsTest, OperationsOutsideTheCapabilityAreRefused) {
  struct Case {
    const char* command;
    const char* args;
    std::string error;
  };
  // Three kinds of refusal: an operation absent from the capability, an allowed one with a target
  // it may not touch, such as read_dir on /etc or set_size on the window other, and a name without
  // the bar, which is not found at all.
  const Case cases[] = {
      {"plugin:window|minimize", "{}", "window.minimize not allowed"},
      {"plugin:window|close", "{}", "window.close not allowed"},
      {"plugin:window|set_fullscreen", R"({"value":true})", "window.set_fullscreen not allowed"},
      {"plugin:event|emit", R"({"event":"watch-event","payload":{}})", "event.emit not allowed"},
      {"plugin:event|emit_to", R"({"event":"x"})", "event.emit_to not allowed"},
      {"plugin:clipboard-manager|write_text", R"({"text":"x"})", "clipboard-manager.write_text not allowed"},
      {"plugin:updater|check", "{}", "updater.check not allowed"},
      {"plugin:fs|read_file", R"({"path":"/etc/passwd"})", "fs.read_file not allowed"},
      {"plugin:fs|read_dir", R"({"path":"/etc"})", "Path is outside the folders the page may read: /etc"},
      {"plugin:shell|execute", R"({"program":"sh"})", "shell.execute not allowed"},
      {"plugin:window", "{}", "Command plugin:window not found"},
      {"plugin:window|set_size", R"({"label":"other","width":900,"height":800})", "Window other not found"},
  };
  for (const Case& c : cases) EXPECT_EQ(call(c.command, c.args), CommandReply::error(c.error)) << c.command;
  // Nothing was opened and the window still has its starting size of 1400 by 900, so the refused
  // calls stopped before they reached the services.
  EXPECT_TRUE(services_.opened().empty());
  EXPECT_EQ(services_.window().inner_size, (PixelSize{1400, 900}));
}

TEST_F(HostCommandsTest, ArgumentsOfTheWrongShapeGetTheDispatcherText) {
  struct Case {
    const char* command;
    const char* args;
    const char* key;
    const char* reason;
  };
  // The key names the argument concerned and the reason says what it lacks. A required key tells
  // absence from null: without path the key is missing, with null the type is wrong.
  const Case cases[] = {
      {"plugin:dialog|open", R"({"title":5})", "title", "invalid type: integer `5`, expected a string"},
      {"plugin:dialog|open", R"({"multiple":"yes"})", "multiple", "invalid type: string \"yes\", expected a boolean"},
      {"plugin:dialog|open", R"({"filters":[{"name":"Images"}]})", "filters", "missing field `extensions`"},
      {"plugin:dialog|save", R"({"filters":{"name":"CSV"}})", "filters", "invalid type: map, expected a sequence"},
      {"plugin:notification|notify", R"({"body":"x"})", "title", "command plugin:notification|notify missing required key title"},
      {"plugin:notification|notify", R"({"title":"x","body":3})", "body", "invalid type: integer `3`, expected a string"},
      {"plugin:shell|open", "{}", "path", "command plugin:shell|open missing required key path"},
      {"plugin:shell|open", R"({"path":["https://example.com"]})", "path", "invalid type: sequence, expected a string"},
      {"plugin:fs|read_dir", R"({"path":null})", "path", "invalid type: null, expected a string"},
      {"plugin:window|set_size", R"({"width":"800","height":600})", "width",
       "invalid type: string \"800\", expected a number from 1 to 100000"},
      {"plugin:window|set_size", R"({"width":800,"height":0})", "height",
       "invalid value: integer `0`, expected a number from 1 to 100000"},
      {"plugin:window|set_min_size", R"({"width":800})", "height", "command plugin:window|set_min_size missing required key height"},
      {"plugin:window|monitor_from_point", R"({"x":1})", "y", "command plugin:window|monitor_from_point missing required key y"},
      {"plugin:window|is_maximized", R"({"label":7})", "label", "invalid type: integer `7`, expected a string"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(call(c.command, c.args),
              CommandReply::error(std::string("invalid args `") + c.key + "` for command `" + c.command + "`: " + c.reason))
        << c.command << " " << c.args;
  }
  // The arguments are checked before the services are asked, so no dialog or notification was
  // recorded.
  EXPECT_TRUE(services_.dialogs().empty());
  EXPECT_TRUE(services_.notifications().empty());
}

TEST_F(HostCommandsTest, TheOpenerTakesWebAndMailAddressesAndAbsolutePathsOnly) {
  const std::string refusal = ": only http, https and mailto addresses and absolute paths are opened";
  struct Case {
    std::string target;
    bool opened;
  };
  // The scheme is matched without regard to case, an https address needs two slashes and a host,
  // and a space or line break rules it out. A path must start at the root, so ~/Pictures is
  // refused and not expanded.
  const Case cases[] = {
      {"https://example.com/docs/?q=1#top", true},
      {"HTTP://example.com", true},
      {"mailto:support@example.com", true},
      {"/home/someone/Pictures/out", true},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"JavaScript:alert(1)", false},
      {"data:text/html,<script>1</script>", false},
      {"ftp://example.com/", false},
      {"https:///nohost", false},
      {"https:example.com", false},
      {"https://example.com/a b", false},
      {"https://example.com/\nx", false},
      {"Pictures/out", false},
      {"~/Pictures", false},
      {"", false},
  };
  std::vector<std::string> expected;
  for (const Case& c : cases) {
    std::string args = "{\"path\":";
    // The target is written with JSON escapes, because one of them holds a line break that would
    // make the raw text invalid.
    json::append_quoted(args, c.target);
    args += "}";
    const CommandReply reply = call("plugin:shell|open", args);
    if (c.opened) {
      EXPECT_EQ(reply, CommandReply::null()) << c.target;
      expected.push_back(c.target);
    } else {
      EXPECT_EQ(reply, CommandReply::error("Refused to open " + c.target + refusal)) << c.target;
    }
  }
  std::vector<std::string> opened;
  // The opener gets each accepted text unchanged, for example with HTTP still in capitals, and in
  // the order of the calls.
  for (const OpenTarget& target : services_.opened()) opened.push_back(target.text);
  EXPECT_EQ(opened, expected);
  EXPECT_EQ(services_.opened()[3].kind, OpenTarget::Kind::Path);
  EXPECT_EQ(services_.opened()[0].kind, OpenTarget::Kind::Address);
  // A named program is never started, whatever it is.
  EXPECT_EQ(call("plugin:shell|open", R"({"path":"https://example.com","with":"firefox"})"),
            CommandReply::error("Opening with a named program is not allowed: firefox"));
  // The system's own refusal reaches the page.
  services_.set_open_failure("no application is registered for this");
  EXPECT_EQ(call("plugin:shell|open", R"({"path":"https://example.com"})"),
            CommandReply::error("no application is registered for this"));
}

TEST_F(HostCommandsTest, FoldersAreListedOnlyInsideTheScopeWithDotNames) {
  const fs::path home = scope_ / "home";
  fs::create_directories(home / "Pictures");
  test::write_file_text(home / "b.png", "x");
  test::write_file_text(home / ".hidden", "x");
  fs::create_directories(temp_ / "outside/secret");
  // The link lies inside home but leads out of the scope, so it is listed by name while its target
  // stays out of reach.
  fs::create_symlink(temp_ / "outside", home / "link-out");
  // Names are in byte order: the dot comes before capitals and these before small letters. The
  // link is reported as a link and as neither folder nor file, so it was not followed.
  const std::string listing =
      R"([{"name":".config","isDirectory":true,"isFile":false,"isSymlink":false},)"
      R"({"name":".hidden","isDirectory":false,"isFile":true,"isSymlink":false},)"
      R"({"name":"Pictures","isDirectory":true,"isFile":false,"isSymlink":false},)"
      R"({"name":"b.png","isDirectory":false,"isFile":true,"isSymlink":false},)"
      R"({"name":"link-out","isDirectory":false,"isFile":false,"isSymlink":true}])";
  const auto list = [&](const fs::path& path) { return call("plugin:fs|read_dir", "{\"path\":\"" + path.string() + "\"}"); };
  EXPECT_EQ(list(home), CommandReply::value(listing));
  EXPECT_EQ(list(home / ".config"), CommandReply::value("[]"));
  EXPECT_EQ(list(scope_ / "tmp/"), CommandReply::value("[]"));
  const std::string outside = "Path is outside the folders the page may read: ";
  // The scope is judged by where a path leads, through links and double dots alike, and not by how
  // it begins. The folder above home and tmp is outside as well, and a missing path out there gets
  // the same refusal, which does not tell whether it exists.
  for (const fs::path& path : {home / "link-out", home / "link-out/secret", home / "../outside", temp_.path(),
                               fs::path("/"), home / "../outside/missing"}) {
    EXPECT_EQ(list(path), CommandReply::error(outside + path.string())) << path;
  }
  EXPECT_EQ(call("plugin:fs|read_dir", R"({"path":"home/Pictures"})"),
            CommandReply::error("Path must be absolute: home/Pictures"));
  EXPECT_EQ(list(home / "missing"),
            CommandReply::error("Couldn't list " + (home / "missing").string() + ": No such file or directory"));
  EXPECT_EQ(list(home / "b.png"), CommandReply::error("Couldn't list " + (home / "b.png").string() + ": Not a directory"));
}

TEST_F(HostCommandsTest, DialogsAnswerThePathsOrNullAndGetTheRequestAsRead) {
  // Answers are used up in this order, one per dialog. Five are queued for six calls, and nullopt
  // stands for a cancelled dialog.
  services_.queue_dialog_answer(std::vector<std::string>{"/pics/a.png"});
  services_.queue_dialog_answer(std::vector<std::string>{"/pics/a.png", "/pics/b.jpg"});
  services_.queue_dialog_answer(std::nullopt);
  services_.queue_dialog_answer(std::vector<std::string>{"/reports/report.csv"});
  // The byte FF cannot occur in UTF-8; in the error text it is replaced by U+FFFD, whose UTF-8
  // bytes are EF BF BD.
  services_.queue_dialog_answer(std::vector<std::string>{"/pics/\xff.png"});
  EXPECT_EQ(call("plugin:dialog|open",
                 R"({"title":"Select source image","filters":[{"name":"Images","extensions":["png","jpg"]}],)"
                 R"("defaultPath":"/pics","extra":1})"),
            CommandReply::value(R"("/pics/a.png")"));
  EXPECT_EQ(call("plugin:dialog|open", R"({"multiple":true})"), CommandReply::value(R"(["/pics/a.png","/pics/b.jpg"])"));
  EXPECT_EQ(call("plugin:dialog|open", R"({"directory":true,"title":null})"), CommandReply::null());
  EXPECT_EQ(call("plugin:dialog|save", R"({"title":"Export history","defaultPath":"korvane-history.csv",)"
                                       R"x("filters":[{"name":"CSV (spreadsheet)","extensions":["csv"]}]})x"),
            CommandReply::value(R"("/reports/report.csv")"));
  // A path the page could not name exactly is not handed on.
  EXPECT_EQ(call("plugin:dialog|open", "{}"),
            CommandReply::error("The chosen path's name is not UTF-8 text, which Korvane cannot hand on: /pics/\xEF\xBF\xBD.png"));
  // The queue is empty: cancelled.
  EXPECT_EQ(call("plugin:dialog|save", "{}"), CommandReply::null());

  const auto dialogs = services_.dialogs();
  // Six requests were recorded, including the one whose answer could not be handed on and the one
  // that found the queue empty.
  ASSERT_EQ(dialogs.size(), 6u);
  OpenDialogRequest first;
  first.title = "Select source image";
  first.filters = {DialogFilter{"Images", {"png", "jpg"}}};
  first.default_path = "/pics";
  // The whole request is compared, so the unknown key extra has left no trace and the fields not
  // given keep their defaults.
  EXPECT_EQ(std::get<OpenDialogRequest>(dialogs[0]), first);
  EXPECT_TRUE(std::get<OpenDialogRequest>(dialogs[1]).multiple);
  EXPECT_TRUE(std::get<OpenDialogRequest>(dialogs[2]).directory);
  SaveDialogRequest save;
  save.title = "Export history";
  save.filters = {DialogFilter{"CSV (spreadsheet)", {"csv"}}};
  save.default_path = "korvane-history.csv";
  EXPECT_EQ(std::get<SaveDialogRequest>(dialogs[3]), save);
}

TEST_F(HostCommandsTest, NotificationsFollowWhetherAServerAnswers) {
  EXPECT_EQ(call("plugin:notification|is_permission_granted"), CommandReply::value("true"));
  EXPECT_EQ(call("plugin:notification|request_permission"), CommandReply::value(R"("granted")"));
  EXPECT_EQ(call("plugin:notification|notify", R"({"title":"Batch finished","body":"3 converted."})"), CommandReply::null());
  // A null body is the same as none and is recorded as nullopt below.
  EXPECT_EQ(call("plugin:notification|notify", R"({"title":"Image converted","body":null})"), CommandReply::null());
  services_.set_notification_server(false);
  EXPECT_EQ(call("plugin:notification|is_permission_granted"), CommandReply::value("false"));
  EXPECT_EQ(call("plugin:notification|request_permission"), CommandReply::value(R"("denied")"));
  // Without a server the call still answers null, but nothing is recorded, so the list keeps the
  // two earlier entries.
  EXPECT_EQ(call("plugin:notification|notify", R"({"title":"Not shown"})"), CommandReply::null());
  EXPECT_EQ(services_.notifications(), (std::vector<NotificationRequest>{{"Batch finished", "3 converted."},
                                                                         {"Image converted", std::nullopt}}));
}

TEST_F(HostCommandsTest, ApplicationInformationNamesTheBuild) {
  EXPECT_EQ(call("plugin:app|version"), CommandReply::value(R"("1.1.0")"));
  EXPECT_EQ(call("plugin:app|name"), CommandReply::value(R"("Korvane")"));
  EXPECT_EQ(call("plugin:app|identifier"), CommandReply::value(R"("com.ravelostudio.korvane")"));
  EXPECT_EQ(call("plugin:app|framework_version"), CommandReply::value(R"("0.0.0-scripted")"));
  EXPECT_EQ(call("plugin:app|bundle_type"), CommandReply::null());
  // call builds its HostEnvironment from context_ each time, so a change made here shows in the
  // next reply.
  context_.bundle_type = "deb";
  EXPECT_EQ(call("plugin:app|bundle_type"), CommandReply::value(R"("deb")"));
}

// The stand-in window behaves as compact mode expects of a real one.
TEST_F(HostCommandsTest, TheStandInWindowKeepsItsMinimumAndItsSizeBeforeMaximising) {
  const auto size = [&] { return call("plugin:window|inner_size").text(); };
  EXPECT_EQ(call("plugin:window|set_size", R"({"width":420,"height":620})"), CommandReply::null());
  // The starting minimum is 1000 by 700, so the smaller size that was asked for is raised to it.
  EXPECT_EQ(size(), R"({"width":1000,"height":700})");
  // An empty object lifts the minimum, which is why the next size is accepted; its 420.4 is
  // reported as 420.
  call("plugin:window|set_min_size", "{}");
  call("plugin:window|set_size", R"({"width":420.4,"height":620})");
  EXPECT_EQ(size(), R"({"width":420,"height":620})");
  call("plugin:window|set_min_size", R"({"width":340,"height":480})");
  // Maximising takes the monitor's 1600 by 1200 and remembers 420 by 620 for the way back. The new
  // minimum of 340 by 480 is below that and changes nothing.
  call("plugin:window|maximize");
  EXPECT_EQ(call("plugin:window|is_maximized"), CommandReply::value("true"));
  EXPECT_EQ(size(), R"({"width":1600,"height":1200})");
  call("plugin:window|internal_toggle_maximize");
  EXPECT_EQ(call("plugin:window|is_maximized"), CommandReply::value("false"));
  EXPECT_EQ(size(), R"({"width":420,"height":620})");
  call("plugin:window|center");
  // Centred on the work area: (1600 - 420) / 2 = 590 and (1200 - 620) / 2 = 290.
  EXPECT_EQ(call("plugin:window|outer_position").text(), R"({"x":590,"y":290})");
  EXPECT_EQ(call("plugin:window|current_monitor").text(),
            R"({"name":"Virtual-1","position":{"x":0,"y":0},"size":{"width":1600,"height":1200},)"
            R"("workArea":{"position":{"x":0,"y":0},"size":{"width":1600,"height":1200}},"scaleFactor":1.0})");
  // The monitor covers x from 0 to 1599, so 1600 is just past its right edge.
  EXPECT_EQ(call("plugin:window|monitor_from_point", R"({"x":1600,"y":0})"), CommandReply::null());
  // A command for a window that is gone gets the same error text as one for an unknown label.
  services_.set_window_exists(false);
  EXPECT_EQ(call("plugin:window|center"), CommandReply::error("Window main not found"));
}

}  // namespace
}  // namespace korvane
