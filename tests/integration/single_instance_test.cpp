// One running instance per user: the lock, the socket and the hand-over of a later launch.
#include "integration/single_instance/single_instance.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>

#include "platform/user_folders.h"
#include "support/test_support.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(LaunchMessage, RoundTripsAndRefusesMalformedBodies) {
  // The explicit length keeps the zero byte inside the last argument. Empty arguments and zero
  // bytes must survive because the encoding goes by lengths, not terminators.
  const LaunchMessage message{"/home/u/caf\xc3\xa9", {"/usr/bin/Korvane", "a.jpg", "", std::string("b\0c", 3)}};
  const std::string bytes = encode_launch_message(message);
  ASSERT_GE(bytes.size(), 4u);
  // The first four bytes are the length prefix of the message; decoding takes the body behind it.
  EXPECT_EQ(decode_launch_message(std::string_view(bytes).substr(4)), message);
  EXPECT_EQ(decode_launch_message(std::string_view(encode_launch_message({})).substr(4)), LaunchMessage{});
  const std::string body = bytes.substr(4);
  // An empty folder of length 0, followed by an argument count of 2147483647 with nothing behind
  // it. Decoding must refuse this instead of making room for that many arguments.
  const std::string huge_count = std::string(4, '\0') + std::string("\xff\xff\xff\x7f", 4);
  // In turn: no body, one byte short, one byte too many, a folder length of 5 with two bytes
  // present, and the huge count.
  for (const std::string& malformed : {std::string(), body.substr(0, body.size() - 1), body + "x",
                                       std::string("\x05\0\0\0ab", 6), huge_count}) {
    EXPECT_FALSE(decode_launch_message(malformed).has_value());
  }
}

class SingleInstanceTest : public ::testing::Test {
 protected:
  SingleInstanceTest() {
    fs::create_directories(folder());
    fs::permissions(folder(), fs::perms::owner_all);
  }
  fs::path folder() const { return temp_ / "run"; }

  std::unique_ptr<SingleInstance> acquire() {
    // acquire returns a variant. Both refusals, already running and unavailable, become null here,
    // so tests that care about the reason call SingleInstance::acquire themselves.
    auto acquired = SingleInstance::acquire(folder());
    auto* held = std::get_if<std::unique_ptr<SingleInstance>>(&acquired);
    return held != nullptr ? std::move(*held) : nullptr;
  }

  // Serves and collects the messages that arrive.
  void serve(SingleInstance& instance) {
    // Messages arrive while the test thread is waiting in hand_over_launch or received(), so the
    // list is guarded by the mutex and the arrival is signalled.
    ASSERT_TRUE(instance.serve([this](LaunchMessage message) {
      std::lock_guard lock(mutex_);
      received_.push_back(std::move(message));
      arrived_.notify_all();
    }));
  }
  std::vector<LaunchMessage> received(std::size_t count) {
    std::unique_lock lock(mutex_);
    // After 5 s this returns whatever has arrived, so a missing message fails the caller's
    // comparison instead of hanging the test. Messages beyond the count are returned too.
    arrived_.wait_for(lock, 5s, [&] { return received_.size() >= count; });
    return received_;
  }

  test::TempDir temp_;
  // The callback uses these members. Each test keeps its instance in a local variable, which is
  // destroyed before them.
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<LaunchMessage> received_;
};

TEST_F(SingleInstanceTest, ALaterLaunchHandsItsArgumentsOver) {
  auto instance = acquire();
  ASSERT_NE(instance, nullptr);
  struct stat info {};
  ASSERT_EQ(::stat((folder() / "instance.sock").c_str(), &info), 0);
  EXPECT_TRUE(S_ISSOCK(info.st_mode));
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat((folder() / "instance.lock").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  // The holder's own process is refused as well, so no second process is needed to test the lock.
  EXPECT_TRUE(std::holds_alternative<SingleInstance::AlreadyRunning>(SingleInstance::acquire(folder())));

  // Before serving starts, a launch waits for its answer; serving answers it.
  const LaunchMessage first{"/w", {"Korvane", "a.jpg"}};
  // The call blocks until it is answered, so it runs on another thread. Still waiting after 200 ms
  // shows that it connected and did not fail for lack of a server.
  auto early = std::async(std::launch::async, [&] { return hand_over_launch(folder(), first); });
  EXPECT_EQ(early.wait_for(200ms), std::future_status::timeout);
  serve(*instance);
  // An empty string means the launch was handed over; otherwise the text is the error.
  EXPECT_EQ(early.get(), "");
  // One argument of 3145728 bytes, within the 8 MiB limit tested below but too long to count on
  // arriving in a single read.
  const LaunchMessage big{"", {"Korvane", std::string(3u << 20, 'p')}};
  EXPECT_EQ(hand_over_launch(folder(), big), "");
  EXPECT_EQ(received(2), (std::vector<LaunchMessage>{first, big}));
}

TEST_F(SingleInstanceTest, ReleasedItCanBeTakenAgain) {
  auto instance = acquire();
  ASSERT_NE(instance, nullptr);
  serve(*instance);
  instance->release();
  // Releasing twice must do no harm.
  instance->release();
  EXPECT_FALSE(fs::exists(folder() / "instance.sock"));
  // The socket file is gone, so once the 100 ms are used up the caller gets the system's text for
  // a missing file.
  EXPECT_EQ(hand_over_launch(folder(), {"", {"K"}}, 100ms), "No such file or directory");
  // Retaking brings back the lock, the socket and the serving with the earlier callback; serve is
  // not called again before the next hand-over.
  ASSERT_TRUE(instance->retake());
  EXPECT_TRUE(std::holds_alternative<SingleInstance::AlreadyRunning>(SingleInstance::acquire(folder())));
  EXPECT_EQ(hand_over_launch(folder(), {"", {"K", "again"}}), "");
  EXPECT_EQ(received(1).at(0).arguments, (std::vector<std::string>{"K", "again"}));
}

TEST_F(SingleInstanceTest, AStaleSocketIsReplacedAndNothingIsThereToConnectTo) {
  EXPECT_EQ(hand_over_launch(folder(), {"", {"K"}}, 150ms), "No such file or directory");
  { auto instance = acquire(); }  // gone without serving: the socket file is removed
  // An ordinary file under the socket's name would make bind fail, so acquire has to clear it away
  // first.
  test::write_file_text(folder() / "instance.sock", "stale");
  auto instance = acquire();
  ASSERT_NE(instance, nullptr);
  serve(*instance);
  EXPECT_EQ(hand_over_launch(folder(), {"", {"K"}}), "");
}

TEST_F(SingleInstanceTest, NoFolderOrATooLongPathMeansNoInstance) {
  EXPECT_TRUE(std::holds_alternative<SingleInstance::Unavailable>(SingleInstance::acquire({})));
  // A Unix socket address on Linux has room for 108 bytes of path, and this folder name alone has
  // 120. The folder is created so that its length is the only reason to refuse it.
  const fs::path deep = folder() / std::string(120, 'd');
  fs::create_directories(deep);
  const auto acquired = SingleInstance::acquire(deep);
  ASSERT_TRUE(std::holds_alternative<SingleInstance::Unavailable>(acquired));
  EXPECT_EQ(std::get<SingleInstance::Unavailable>(acquired).reason, "the runtime folder's path is too long for a socket");
}

TEST_F(SingleInstanceTest, PeersThatAreNotThisUserOrDoNotSendAreDropped) {
  // A folder others may enter, and a socket they may connect to, so only the peer check stands.
  fs::permissions(folder(), fs::perms::all);
  // Another user needs to pass through the parent folder as well to reach the socket.
  fs::permissions(temp_.path(), fs::perms::all);
  auto instance = acquire();
  ASSERT_NE(instance, nullptr);
  ::chmod((folder() / "instance.sock").c_str(), 0777);
  serve(*instance);
  // Each client prints what came back: b'' when the server closed the connection on it
  // (before or after it sent).
  const auto client = [](const std::string& sending) {
    // The client waits up to 5 s for one byte, longer than the server's 2 s limit, so a drop is
    // seen as b'' and not as a timeout.
    return "import socket,struct,sys\n"
           "s=socket.socket(socket.AF_UNIX); s.connect(sys.argv[1]); s.settimeout(5)\n"
           "try:\n"
           "  s.sendall(" + sending + ")\n"
           "  print(repr(s.recv(1)))\n"
           "except (BrokenPipeError, ConnectionResetError): print(repr(b''))\n";
  };
  // The body is folder length 0, argument count 1, argument length 1 and the letter K: 12 + 1 = 13
  // bytes, as the prefix says. The message is well formed, so just the sender's user can be the
  // reason to drop it.
  const std::string launch_body = "struct.pack('<I',13)+struct.pack('<III',0,1,1)+b'K'";
  const std::string socket = (folder() / "instance.sock").string();
  const auto foreign = test::run_process({"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                                          "/usr/bin/python3", "-c", client(launch_body), socket});
  // A status of 0 shows that the client really ran as the other user; switching users needs the
  // rights to do so.
  EXPECT_EQ(foreign.status, 0) << foreign.err;
  EXPECT_EQ(foreign.out, "b''\n");  // closed without the ack
  // One that announces too much, or sends nothing, is dropped too (after 2 s at most).
  const auto too_long = test::run_process({"/usr/bin/python3", "-c", client("struct.pack('<I',(8<<20)+1)"), socket});
  EXPECT_EQ(too_long.out, "b''\n") << too_long.err;
  const auto start = std::chrono::steady_clock::now();
  const auto silent = test::run_process({"/usr/bin/python3", "-c", client("b''"), socket});
  EXPECT_EQ(silent.out, "b''\n") << silent.err;
  // The lower bound shows that a silent client is given its time first; it lies a little under 2 s
  // to allow for timer differences.
  EXPECT_GE(std::chrono::steady_clock::now() - start, 1900ms);
  EXPECT_EQ(hand_over_launch(folder(), {"/mine", {"K"}}), "");
  // After three dropped clients the server still answers, and none of their messages has reached
  // the callback.
  EXPECT_EQ(received(1), (std::vector<LaunchMessage>{{"/mine", {"K"}}}));
}

TEST(AppRuntimeFolder, IsAPrivateFolderOfOurOwn) {
  test::TempDir temp;
  {
    test::ScopedEnv runtime("XDG_RUNTIME_DIR", temp.path().c_str());
    EXPECT_EQ(platform::app_runtime_folder(), temp / "korvane");
    struct stat info {};
    ASSERT_EQ(::stat((temp / "korvane").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    // The folder now has mode 0705. An existing folder that others may enter is refused with an
    // empty path, not tightened.
    fs::permissions(temp / "korvane", fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    EXPECT_TRUE(platform::app_runtime_folder().empty());
  }
  test::ScopedEnv runtime("XDG_RUNTIME_DIR", nullptr);
  // Without the variable the general runtime folder is used as it is, with no subfolder added.
  test::ScopedEnv tmpdir("TMPDIR", temp.path().c_str());
  EXPECT_EQ(platform::app_runtime_folder(), platform::runtime_folder());
}

}  // namespace
}  // namespace korvane
