// The updater: version numbers, release dates, minisign signatures made with Debian's
// minisign, manifests, and the two commands against tests/support/update_server.py.
#include "integration/update/updater.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "app/commands/command_list.h"
#include "app/headless/invoke_and_wait.h"
#include "converter/state/converter_state.h"
#include "integration/state/integration_state.h"
#include "integration/update/download_progress.h"
#include "integration/update/release_date.h"
#include "integration/update/semver.h"
#include "json/parse.h"
#include "support/test_support.h"
#include "support/update_server.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Parsing is checked first because the ordering checks below dereference the parse results
// directly, so an ordered string that failed to parse would be undefined behaviour rather than a
// clean test failure.
TEST(SemVer, ParsesStrictlyAndOrdersByPrecedence) {
  for (const char* valid : {"1.2.3", "0.0.0", "10.20.30", "1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-0.3.7",
                            "1.0.0-x.7.z.92", "1.0.0+20130313144700", "1.0.0-beta+exp.sha.5114f85", "1.0.0-a-b"}) {
    EXPECT_TRUE(parse_semver(valid).has_value()) << valid;
  }
  // The near misses matter most. A leading zero is refused in the core ("01.2.3") and in a numeric
  // pre-release part ("1.2.3-01"), although a lone zero as in "1.0.0-0.3.7" is fine. The
  // twenty-digit major number exceeds the largest unsigned 64-bit value, so it has to be refused,
  // not wrapped.
  for (const char* invalid : {"", "1", "1.2", "1.2.3.4", "01.2.3", "1.02.3", "v1.2.3", "1.2.3-", "1.2.3-01",
                              "1.2.3-a..b", "1.2.3+", "1.2.3+a_b", " 1.2.3", "1.2.x", "99999999999999999999.0.0"}) {
    EXPECT_FALSE(parse_semver(invalid).has_value()) << invalid;
  }
  // Each neighbour pins one precedence rule: a longer pre-release beats its own prefix (alpha <
  // alpha.1), numbers rank below words (alpha.1 < alpha.beta), numeric parts compare as numbers
  // (beta.2 < beta.11), and a release beats its pre-releases (rc.1 < 1.0.0). The list must stay
  // sorted, since only adjacent entries are compared.
  const char* ordered[] = {"1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta", "1.0.0-beta.2",
                           "1.0.0-beta.11", "1.0.0-rc.1", "1.0.0", "1.0.1", "1.1.0", "1.10.0", "2.0.0"};
  for (std::size_t i = 0; i + 1 < std::size(ordered); ++i) {
    EXPECT_LT(compare_semver(*parse_semver(ordered[i]), *parse_semver(ordered[i + 1])), 0) << ordered[i];
    // Comparing in the reverse direction too catches a comparison that answers "less" whichever
    // way round it is asked.
    EXPECT_GT(compare_semver(*parse_semver(ordered[i + 1]), *parse_semver(ordered[i])), 0) << ordered[i];
  }
  // Build metadata takes no part in precedence, so versions differing only after the plus sign are
  // equal and neither counts as an update to the other.
  EXPECT_EQ(compare_semver(*parse_semver("1.1.0+a"), *parse_semver("1.1.0+b")), 0);
}

TEST(ReleaseDate, Rfc3339InTheReplysForm) {
  // The expected text keeps the local time and its offset instead of converting to UTC. The hour
  // loses its leading zero (09 becomes 9) while the year keeps four digits, a fraction drops
  // trailing zeros but keeps at least one digit (.100 becomes .1, none becomes .0), and the offset
  // gains seconds, with Z written as +00:00:00.
  const struct {
    const char* pub_date;
    const char* text;
  } cases[] = {
      {"2024-03-05T09:05:07Z", "2024-03-05 9:05:07.0 +00:00:00"},
      {"2024-03-05T19:25:57.25+02:00", "2024-03-05 19:25:57.25 +02:00:00"},
      {"2020-06-22t00:00:00.123456789-05:30", "2020-06-22 0:00:00.123456789 -05:30:00"},
      {"2024-02-29T23:59:59.100z", "2024-02-29 23:59:59.1 +00:00:00"},
      {"0999-01-01T10:00:00+00:00", "0999-01-01 10:00:00.0 +00:00:00"},
  };
  for (const auto& c : cases) {
    const auto date = parse_rfc3339(c.pub_date);
    // ASSERT rather than EXPECT, because the next line dereferences the optional.
    ASSERT_TRUE(date.has_value()) << c.pub_date;
    EXPECT_EQ(release_date_text(*date), c.text);
  }
  // These cover a missing time, a space instead of T, a leap day in a common year, month 13, hour
  // 24, a missing offset, a fraction with no digits or with ten (nine is the limit accepted
  // above), a one-digit offset hour, and trailing text.
  for (const char* invalid : {"2024-03-05", "2024-03-05 09:05:07Z", "2023-02-29T00:00:00Z", "2024-13-01T00:00:00Z",
                              "2024-01-01T24:00:00Z", "2024-01-01T00:00:00", "2024-01-01T00:00:00.Z",
                              "2024-01-01T00:00:00.1234567891Z", "2024-01-01T00:00:00+2:00", "2024-01-01T00:00:00Zx"}) {
    EXPECT_FALSE(parse_rfc3339(invalid).has_value()) << invalid;
  }
}

TEST(DownloadProgress, Cadence) {
  // Feeds the chunks to a fresh DownloadProgress and returns the running byte count at each chunk
  // that produced an event. The chunks in between yield no event and leave no entry, so the result
  // shows exactly when the page would be told something.
  const auto events = [](std::optional<std::uint64_t> total, const std::vector<std::uint64_t>& chunks) {
    DownloadProgress progress;
    std::vector<std::uint64_t> at;
    std::uint64_t sum = 0;
    for (std::uint64_t chunk : chunks) {
      sum += chunk;
      if (progress.on_chunk(chunk, total)) at.push_back(sum);
    }
    return at;
  };
  // 1,000 bytes in chunks of 100: a step of 10, so every chunk.
  EXPECT_EQ(events(1000, std::vector<std::uint64_t>(10, 100)),
            (std::vector<std::uint64_t>{100, 200, 300, 400, 500, 600, 700, 800, 900, 1000}));
  // 10,000,000 bytes in chunks of 65,536: the first, every 100,000 since the last, the end.
  std::vector<std::uint64_t> big(152, 65536);
  // The 152 full chunks make 9,961,472 bytes, so this last one carries the remaining 38,528 and
  // the sum lands exactly on the total.
  big.push_back(10'000'000 - 152 * 65536);
  const auto big_events = events(10'000'000, big);
  EXPECT_EQ(big_events.front(), 65536u);
  // After the event at 65,536 the second chunk is only 65,536 further on, short of the 100,000
  // step. The third is 131,072 further on, so the next event falls at 196,608.
  EXPECT_EQ(big_events[1], 3 * 65536u);
  EXPECT_EQ(big_events.back(), 10'000'000u);
  // An event waits for the first chunk that reaches the step, so a gap can overshoot by less than
  // one chunk. The last gap is left out because the final event is tied to reaching the total, not
  // to the step.
  for (std::size_t i = 1; i + 1 < big_events.size(); ++i) {
    EXPECT_GE(big_events[i] - big_events[i - 1], 100'000u);
    EXPECT_LT(big_events[i] - big_events[i - 1], 100'000u + 65536);
  }
  // Below 100 bytes the step is 1.
  EXPECT_EQ(events(50, {10, 20, 20}), (std::vector<std::uint64_t>{10, 30, 50}));
  // No size: the first chunk, then one per further 256 KiB.
  EXPECT_EQ(events(std::nullopt, std::vector<std::uint64_t>(20, 64 << 10)),
            (std::vector<std::uint64_t>{64 << 10, 320 << 10, 576 << 10, 832 << 10, 1088 << 10}));
  // A separate object for each payload check: the first chunk is reported whatever its size, so
  // five bytes are enough to get the JSON text.
  DownloadProgress unknown;
  EXPECT_EQ(unknown.on_chunk(5, std::nullopt), R"({"downloaded":5,"total":null})");
  DownloadProgress known;
  EXPECT_EQ(known.on_chunk(5, 9), R"({"downloaded":5,"total":9})");
}

// Keys and signed files made with Debian's minisign.
class SignedTest : public ::testing::Test {
 protected:
  // Members are initialised in declaration order, so the temporary folder already exists when the
  // keys are written into it.
  SignedTest() : keys_(test::make_minisign_keys(temp_.path(), "release")) {
    test::write_file_text(temp_ / "payload", "the new program\n");
  }
  MinisignKey key() {
    MinisignKey key;
    // The parser answers with an error text, and an empty string means success. EXPECT does not
    // stop here, so a failure would be reported and the key still returned.
    EXPECT_EQ(parse_minisign_key_setting(keys_.setting(), key), "");
    return key;
  }

  // Must stay declared before keys_, whose initialiser uses its path.
  test::TempDir temp_;
  test::MinisignKeys keys_;
};

TEST_F(SignedTest, SignaturesVerifyOnlyForTheirBytesCommentAndKey) {
  const std::string bytes = test::read_file_text(temp_ / "payload");
  // The two signatures cover both minisign forms, one over a hash of the file and one over the
  // bytes themselves. Both must verify, and both must fail once a byte is appended.
  const std::string hashed = test::minisign_signature(keys_, temp_ / "payload");
  const std::string legacy = test::minisign_signature(keys_, temp_ / "payload", "legacy", true);
  EXPECT_EQ(verify_minisign(bytes, hashed, key()), "");
  EXPECT_EQ(verify_minisign(bytes, legacy, key()), "");
  EXPECT_EQ(verify_minisign(bytes + "x", hashed, key()), "the signature does not match the update");
  EXPECT_EQ(verify_minisign(bytes + "x", legacy, key()), "the signature does not match the update");
  std::string changed_comment = hashed;
  // The search text is 28 characters long and only its last letter changes, so the layout of the
  // signature stays intact. If the text were not found, replace would throw, so the test cannot
  // pass on an unchanged signature.
  changed_comment.replace(changed_comment.find("trusted comment: test update"), 28, "trusted comment: test updatf");
  EXPECT_EQ(verify_minisign(bytes, changed_comment, key()), "the signature's trusted comment was changed");
  const test::MinisignKeys other = test::make_minisign_keys(temp_.path(), "other");
  const std::string by_other = test::minisign_signature(other, temp_ / "payload");
  // The payload is unaltered and the signature is well formed, so only the key differs. The
  // separate message keeps a wrong key distinguishable from damaged bytes.
  EXPECT_EQ(verify_minisign(bytes, by_other, key()), "the update was signed with another key");
  // The last sample has the right four-line shape and valid Base64, but AAAA decodes to just three
  // bytes, so the decoded length has to be checked as well as the layout.
  for (const std::string& garbage : {std::string(), std::string("garbage"), hashed.substr(0, hashed.size() / 2),
                                     std::string("untrusted comment: x\nAAAA\ntrusted comment: y\nAAAA\n")}) {
    EXPECT_EQ(verify_minisign(bytes, garbage, key()), "the signature is not a minisign signature") << garbage;
  }
  MinisignKey ignored;
  EXPECT_EQ(parse_minisign_key_setting("not base64!", ignored), "the public key is not Base64 text");
  // The setting is the Base64 of a whole minisign key file. This value decodes without trouble but
  // yields a single line where such a file has a comment line and a key line, so it reaches the
  // second error.
  EXPECT_EQ(parse_minisign_key_setting(test::base64("one line"), ignored), "the public key is not a minisign public key");
}

TEST_F(SignedTest, ManifestsOfferNewerVersionsOnly) {
  const std::string signature = test::base64(test::minisign_signature(keys_, temp_ / "payload"));
  // Fixes the running version at 1.1.0, so each manifest below is judged against that.
  const auto read = [&](const std::string& text) { return read_update_manifest(text, "1.1.0"); };
  const auto offered = read(R"({"version":"1.2.0","notes":"Faster AVIF","pub_date":"2024-03-05T09:05:07Z",)"
                            R"("url":"https://example.com/Korvane","signature":")" + signature + "\"}");
  // There are three outcomes: a string is an error, an empty optional means nothing newer, and a
  // filled one is an offer. This assertion rules out only the error, so the dereference below
  // relies on the manifest's 1.2.0 being newer than 1.1.0.
  ASSERT_TRUE(std::holds_alternative<std::optional<AvailableUpdate>>(offered));
  const AvailableUpdate& update = *std::get<0>(offered);
  EXPECT_EQ(update.version, "1.2.0");
  EXPECT_EQ(update.notes, "Faster AVIF");
  EXPECT_EQ(update.release_date, "2024-03-05 9:05:07.0 +00:00:00");
  EXPECT_EQ(update.url, "https://example.com/Korvane");
  // The manifest carries the signature file as Base64, while the parsed update holds the decoded
  // text, ready to pass to verify_minisign.
  EXPECT_EQ(update.signature, test::read_file_text(temp_ / "payload.minisig"));
  // A pre-release of a higher version is still an offer, plain http is accepted, and a null field
  // (notes) and an absent one (pub_date) both end up empty.
  const auto bare = read(R"({"version":"2.0.0-rc.1","notes":null,"url":"http://h/K","signature":")" + signature + "\"}");
  ASSERT_TRUE(std::holds_alternative<std::optional<AvailableUpdate>>(bare));
  EXPECT_FALSE(std::get<0>(bare)->notes.has_value());
  EXPECT_FALSE(std::get<0>(bare)->release_date.has_value());
  // 1.1.0-rc.1 ranks below 1.1.0 and 1.1.0+build.7 ranks equal to it. These manifests have no url
  // or signature, so the version must be compared before those fields are demanded.
  for (const char* same_or_older : {"1.1.0", "1.0.9", "1.1.0-rc.1", "1.1.0+build.7"}) {
    const auto none = read(std::string(R"({"version":")") + same_or_older + R"("})");
    ASSERT_TRUE(std::holds_alternative<std::optional<AvailableUpdate>>(none)) << same_or_older;
    EXPECT_FALSE(std::get<0>(none).has_value()) << same_or_older;
  }
  // Apart from the first four, each entry names the newer 1.2.0, so reading gets past the version
  // comparison. The pub_date and notes entries also lack a url and signature, so their messages
  // show that those two fields are checked first.
  const struct {
    std::string manifest;
    std::string error;
  } refused[] = {
      {"not json", "the update manifest is not JSON: expected ident at line 1 column 2"},
      {"[]", "the update manifest is not a JSON object"},
      {R"({"notes":"x"})", "the update manifest names no version"},
      {R"({"version":"v1.2.0"})", "the update manifest's version is not a version number: v1.2.0"},
      {R"({"version":"1.2.0","pub_date":"yesterday"})", "the update manifest's pub_date is not an RFC 3339 date: yesterday"},
      {R"({"version":"1.2.0","notes":7})", "the update manifest's notes are not text"},
      {R"({"version":"1.2.0","url":"file:///etc/passwd","signature":")" + signature + "\"}",
       "the update manifest names no http or https download"},
      {R"({"version":"1.2.0","url":"https://h/K"})", "the update manifest holds no signature"},
      {R"({"version":"1.2.0","url":"https://h/K","signature":"%%%"})", "the update manifest holds no signature"},
  };
  for (const auto& r : refused) {
    const auto answer = read(r.manifest);
    ASSERT_TRUE(std::holds_alternative<std::string>(answer)) << r.manifest;
    EXPECT_EQ(std::get<std::string>(answer), r.error);
  }
}

// The two commands through the dispatcher, with the updater pointed at the loopback server
// and a program file of our own to replace.
class UpdateCommandTest : public SignedTest {
 protected:
  UpdateCommandTest() : server_(temp_ / "site") {
    fs::create_directories(temp_ / "site/updates/linux-x86_64");
    fs::create_directories(temp_ / "bin");
    test::write_file_text(program(), "#!/bin/sh\necho old\n");
    ::chmod(program().c_str(), 0751);
    auto setup = std::make_shared<UpdaterSetup>();
    // The placeholders become linux, x86_64 and 1.1.0, which must match the path manifest()
    // builds. The leading path part picks how the server sends the file, so it is not part of the
    // folder under site.
    setup->endpoint = server_.url("/sized/updates/{{target}}-{{arch}}/{{current_version}}.json");
    setup->public_key = keys_.setting();
    setup->current_version = "1.1.0";
    setup->executable = program();
    // Keeps the stalled-download test short. The expected message there quotes this value as "1
    // s", so the two have to change together.
    setup->limits.stall_timeout = 1s;
    // Records the call and returns an error text instead of replacing the process, which lets the
    // test go on and inspect the result. An install that reaches the restart therefore ends in an
    // error reply carrying this text.
    setup->exec = [this](const fs::path& path) {
      exec_calls_.push_back(path);
      exec_on_main_ = app_.is_main_thread();
      return std::string("the test does not start programs");
    };
    // The app and the fixture share one setup object, so a test that edits setup_ changes what the
    // next command sees.
    setup_ = setup;
    app_.integration_state().updater = setup;
  }

  fs::path program() const { return temp_ / "bin/Korvane"; }
  fs::path manifest() const { return temp_ / "site/updates/linux-x86_64/1.1.0.json"; }

  // Publishes `bytes` as version 1.2.0 under the form of `mode`, signed (or with the signature
  // given).
  void publish(const std::string& bytes, const std::string& mode = "sized", std::optional<std::string> signature = {}) {
    // The program file is written before signing because the default signature is made from the
    // file on disk. Passing a signature skips that step, which is how tests publish bytes and a
    // signature that do not belong together.
    test::write_file_text(temp_ / "site/Korvane-1.2.0", bytes);
    if (!signature) signature = test::minisign_signature(keys_, temp_ / "site/Korvane-1.2.0");
    test::write_file_text(manifest(), R"({"version":"1.2.0","notes":"New","pub_date":"2024-03-05T09:05:07.5+01:00",)"
                                      R"("url":")" + server_.url("/" + mode + "/Korvane-1.2.0") +
                                          R"(","signature":")" + test::base64(*signature) + "\"}");
  }

  InvokeOutcome invoke(const std::string& command) {
    return invoke_and_wait(app_, default_command_table(), command, json::Object(), 30s);
  }

  // The program is unchanged and nothing else is in its folder.
  void expect_program_untouched() {
    EXPECT_EQ(test::read_file_text(program()), "#!/bin/sh\necho old\n");
    std::vector<fs::path> files;
    for (const auto& item : fs::directory_iterator(temp_ / "bin")) files.push_back(item.path());
    // Comparing the whole listing also catches a partial download or temporary file left beside
    // the program.
    EXPECT_EQ(files, std::vector<fs::path>{program()});
    // A flag left set would make later installs fail with "already being installed", so every
    // failure path has to clear it.
    EXPECT_FALSE(app_.integration_state().update_in_progress.load());
  }

  test::UpdateServer server_;
  HeadlessApp app_;
  std::shared_ptr<UpdaterSetup> setup_;
  std::vector<fs::path> exec_calls_;
  bool exec_on_main_ = false;
};

TEST_F(UpdateCommandTest, CheckReportsWhatTheServerOffers) {
  publish("new");
  EXPECT_EQ(invoke("check_for_updates_now").reply,
            CommandReply::value(R"({"available":true,"currentVersion":"1.1.0","newVersion":"1.2.0",)"
                                R"("releaseNotes":"New","releaseDate":"2024-03-05 9:05:07.5 +01:00:00"})"));
  EXPECT_EQ(server_.requests(), std::vector<std::string>{"/sized/updates/linux-x86_64/1.1.0.json"});
  test::write_file_text(manifest(), R"({"version":"1.1.0"})");
  const std::string none = R"({"available":false,"currentVersion":"1.1.0","newVersion":null,)"
                           R"("releaseNotes":null,"releaseDate":null})";
  EXPECT_EQ(invoke("check_for_updates_now").reply, CommandReply::value(none));
  // HTTP 204 gives the same reply as a manifest without a newer version, whereas the 404 below is
  // an error. Configuration problems get the prefix "Updater not available", and a request that
  // fails gets "Update check failed".
  setup_->endpoint = server_.url("/status/204");
  EXPECT_EQ(invoke("check_for_updates_now").reply, CommandReply::value(none));
  setup_->endpoint = server_.url("/status/404");
  EXPECT_EQ(invoke("check_for_updates_now").reply,
            CommandReply::error("Update check failed: the update server answered with HTTP status 404"));
  setup_->endpoint = "ftp://127.0.0.1/x.json";
  EXPECT_EQ(invoke("check_for_updates_now").reply,
            CommandReply::error("Updater not available: the update endpoint is not an http or https address"));
  setup_->endpoint.clear();
  EXPECT_EQ(invoke("check_for_updates_now").reply,
            CommandReply::error("Updater not available: no update endpoint is configured"));
  // An app that was never given an updater setup answers just like one whose endpoint is empty.
  HeadlessApp headless;
  EXPECT_EQ(invoke_and_wait(headless, default_command_table(), "check_for_updates_now", json::Object()).reply,
            CommandReply::error("Updater not available: no update endpoint is configured"));
}

TEST_F(UpdateCommandTest, AGoodUpdateReplacesTheProgramKeepingItsModeThenRestarts) {
  const std::string bytes = "#!/bin/sh\necho new\n" + std::string(5000, '#') + "\n";
  publish(bytes);
  const InvokeOutcome outcome = invoke("install_update_now");
  // The restart was asked for on the main thread with the program's path; the stand-in
  // refused, which the page hears as an install that failed.
  EXPECT_EQ(exec_calls_, std::vector<fs::path>{program()});
  EXPECT_TRUE(exec_on_main_);
  EXPECT_EQ(outcome.reply, CommandReply::error("The update could not be installed: the test does not start programs"));
  EXPECT_FALSE(app_.integration_state().update_in_progress.load());
  // The new bytes are in place although the reply is an error: a refused restart does not undo the
  // replacement.
  EXPECT_EQ(test::read_file_text(program()), bytes);
  struct stat info {};
  ASSERT_EQ(::stat(program().c_str(), &info), 0);
  // The mask drops the file type bits and keeps the permissions. 0751 is an unusual mode, so a
  // replacement created with default permissions would not match it by chance.
  EXPECT_EQ(info.st_mode & 07777, 0751u);
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& item : fs::directory_iterator(temp_ / "bin")) ++files;
  EXPECT_EQ(files, 1u);
  EXPECT_EQ(app_.window_state_saves(), 1);
  // Progress: the first chunk, rising, the last one at the total.
  std::vector<std::pair<std::uint64_t, std::uint64_t>> progress;
  for (const auto& event : outcome.events) {
    ASSERT_EQ(event.name, "update-download-progress");
    const auto value = json::parse(event.payload).value();
    progress.emplace_back(value.find("downloaded")->as_u64(), value.find("total")->as_u64());
  }
  // Needs the body of 5,020 bytes to yield at least two events, otherwise the check for rising
  // counts would have nothing to compare.
  ASSERT_GE(progress.size(), 2u);
  EXPECT_LE(progress.front().first, bytes.size());
  EXPECT_EQ(progress.back(), std::make_pair(std::uint64_t{bytes.size()}, std::uint64_t{bytes.size()}));
  for (std::size_t i = 1; i < progress.size(); ++i) EXPECT_GT(progress[i].first, progress[i - 1].first);
}

TEST_F(UpdateCommandTest, AChunkedDownloadReportsNoTotal) {
  const std::string bytes(700 << 10, 'k');
  publish(bytes, "chunked");
  const InvokeOutcome outcome = invoke("install_update_now");
  EXPECT_EQ(outcome.reply, CommandReply::error("The update could not be installed: the test does not start programs"));
  ASSERT_FALSE(outcome.events.empty());
  for (const auto& event : outcome.events) EXPECT_TRUE(event.payload.ends_with(R"(,"total":null})")) << event.payload;
  // Events after the first are at least 256 KiB apart, so 700 KiB leaves room for two more, three
  // in all; the limit of 4 allows one to spare.
  EXPECT_LE(outcome.events.size(), 4u);  // the first chunk, then one per 256 KiB
  EXPECT_EQ(test::read_file_text(program()), bytes);
}

TEST_F(UpdateCommandTest, NothingIsInstalledWithoutAValidSignature) {
  const std::string bytes = "#!/bin/sh\necho evil\n";
  test::write_file_text(temp_ / "genuine", "#!/bin/sh\necho genuine\n");
  // Made with the right key but over different bytes, so the key check passes and only the
  // comparison with the download can refuse it.
  const std::string genuine_signature = test::minisign_signature(keys_, temp_ / "genuine");
  test::write_file_text(temp_ / "signed-by-other", bytes);
  const std::string by_other =
      test::minisign_signature(test::make_minisign_keys(temp_.path(), "other"), temp_ / "signed-by-other");
  test::write_file_text(temp_ / "evil", bytes);
  // This signature is valid for the published bytes and made with the right key. Changing one
  // letter of the trusted comment leaves that comment as the sole reason to refuse.
  std::string changed_comment = test::minisign_signature(keys_, temp_ / "evil");
  changed_comment.replace(changed_comment.find("test update"), 11, "test updatE");
  const struct {
    const char* name;
    std::string signature;
    std::string reason;
  } cases[] = {
      {"tampered bytes", genuine_signature, "the signature does not match the update"},
      {"changed trusted comment", changed_comment, "the signature's trusted comment was changed"},
      {"another key", by_other, "the update was signed with another key"},
      {"garbage", "untrusted comment: x\nnot base64\ntrusted comment: y\nnope\n",
       "the signature is not a minisign signature"},
  };
  for (const auto& c : cases) {
    publish(bytes, "sized", c.signature);
    EXPECT_EQ(invoke("install_update_now").reply,
              CommandReply::error("The update could not be downloaded or verified, so nothing was changed: " + c.reason))
        << c.name;
    expect_program_untouched();
  }
  // Checked once after the loop, so it covers all the cases: none of them got as far as the
  // restart.
  EXPECT_TRUE(exec_calls_.empty());
}

TEST_F(UpdateCommandTest, BrokenTransfersChangeNothing) {
  const std::string bytes(4000, 'x');
  const struct {
    const char* mode;
    const char* reason_start;
  } cases[] = {
      {"cut", "The update could not be downloaded or verified, so nothing was changed: transfer closed with"},
      {"stall", "The update could not be downloaded or verified, so nothing was changed: the server sent nothing for 1 s"},
  };
  for (const auto& c : cases) {
    publish(bytes, c.mode);
    const CommandReply reply = invoke("install_update_now").reply;
    EXPECT_FALSE(reply.ok());
    // Only the start is compared, since the rest of the transfer error can vary with how much had
    // arrived.
    EXPECT_TRUE(reply.text().starts_with(c.reason_start)) << reply.text();
    expect_program_untouched();
  }
  // The manifest still needs a well-formed signature to be accepted at all. It is never compared
  // with anything here, because the download itself fails first.
  test::write_file_text(manifest(), R"({"version":"1.2.0","url":")" + server_.url("/status/404") +
                                        R"(","signature":")" + test::base64(test::minisign_signature(keys_, temp_ / "payload")) + "\"}");
  EXPECT_EQ(invoke("install_update_now").reply,
            CommandReply::error("The update could not be downloaded or verified, so nothing was changed: the download "
                                "server answered with HTTP status 404"));
  // The manifest's own address is http, so it passes the address check, and the file address
  // appears only in the redirect. Following it would read a local file, so the download has to
  // fail; the exact reason is left open.
  test::write_file_text(manifest(), R"({"version":"1.2.0","url":")" + server_.url("/redirect/file:///etc/hostname") +
                                        R"(","signature":")" + test::base64(test::minisign_signature(keys_, temp_ / "payload")) + "\"}");
  const CommandReply redirected = invoke("install_update_now").reply;
  EXPECT_TRUE(redirected.text().starts_with("The update could not be downloaded or verified, so nothing was changed: "))
      << redirected.text();
  expect_program_untouched();
}

TEST_F(UpdateCommandTest, GuardsAgainstASecondInstallAConversionAndNoUpdate) {
  test::write_file_text(manifest(), R"({"version":"1.0.0"})");
  EXPECT_EQ(invoke("install_update_now").reply, CommandReply::error("Korvane is already up to date."));
  // The repeat shows that the up-to-date exit clears the in-progress flag; otherwise this call
  // would be told an update is already being installed.
  EXPECT_EQ(invoke("install_update_now").reply, CommandReply::error("Korvane is already up to date."));

  app_.converter_state().converting.store(true);
  // Taken after the two earlier installs, whose manifest requests are already counted, so any rise
  // comes from the refused call.
  const std::size_t asked = server_.requests().size();
  EXPECT_EQ(invoke("install_update_now").reply,
            CommandReply::error("A conversion is still running. Wait for it to finish, then install the update."));
  EXPECT_EQ(server_.requests().size(), asked);  // refused before any network access
  EXPECT_FALSE(app_.integration_state().update_in_progress.load());
  app_.converter_state().converting.store(false);

  // A second install while the first downloads is refused at once; the first goes on.
  publish(std::string(3000, 's'), "slow");
  // Runs on another thread because invoke blocks until the reply arrives, and this thread has to
  // act while the download is under way.
  auto first = std::async(std::launch::async, [&] { return invoke("install_update_now"); });
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  // The second install must not be sent before the first has raised the flag, or it could become
  // the running install itself. The deadline keeps a first install that never starts from hanging
  // the loop.
  while (!app_.integration_state().update_in_progress.load() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(5ms);
  }
  EXPECT_EQ(invoke("install_update_now").reply, CommandReply::error("An update is already being installed."));
  // A conversion that starts during the download stops the install after it.
  app_.converter_state().converting.store(true);
  // Waiting for the first install here gives it time to notice the conversion. It began while
  // nothing was converting, so this reply shows the check is made again after the download and
  // before the program is replaced.
  EXPECT_EQ(first.get().reply,
            CommandReply::error("A conversion is still running. Wait for it to finish, then install the update."));
  expect_program_untouched();
  app_.converter_state().converting.store(false);
}

}  // namespace
}  // namespace korvane
