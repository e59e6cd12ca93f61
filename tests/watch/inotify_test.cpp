/*
 * Tests the inotify side of the watcher in two layers, with no kernel watches involved: decoding
 * raw bytes into records, and turning records into watcher messages and a table of watched
 * folders. put_record() builds the bytes, and TreeHarness feeds the decoded records to an
 * InotifyTree that works on FakeInotify and collects what it sends. Tests change the fake's
 * folders before they feed the matching records, because with the real kernel, too, a change has
 * already happened when its event is read.
 */
#include <gtest/gtest.h>
#include <sys/inotify.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "watch/watcher/inotify_records.h"
#include "watch/watcher/inotify_tree.h"

namespace korvane {
namespace {

// The bytes the kernel would hand over for one record: header, then the name padded with
// NULs to `padded` bytes.
void put_record(std::vector<std::byte>& out, int wd, std::uint32_t mask, std::uint32_t cookie, const std::string& name,
                std::size_t padded = 0) {
  inotify_event header{};
  header.wd = wd;
  header.mask = mask;
  header.cookie = cookie;
  // Rounds the name and its NUL up to a multiple of 16: "a.jpg" needs 6 bytes and gets 16.
  // `padded` can raise that, as with "folder" and 32, but not lower it, and an empty name has
  // length 0 regardless.
  header.len = static_cast<std::uint32_t>(name.empty() ? 0 : std::max(padded, (name.size() + 1 + 15) / 16 * 16));
  const auto* bytes = reinterpret_cast<const std::byte*>(&header);
  // offsetof gives the size of the fixed fields, 16 bytes, after which the name begins.
  out.insert(out.end(), bytes, bytes + offsetof(inotify_event, name));
  const std::size_t start = out.size();
  // The zero fill supplies the terminator and the padding, so copying the bare characters is
  // enough.
  out.resize(start + header.len, std::byte{0});
  std::memcpy(out.data() + start, name.data(), name.size());
}

TEST(InotifyRecords, DecodesNamesPaddingAndTruncation) {
  std::vector<std::byte> buffer;
  put_record(buffer, 1, IN_CREATE, 0, "a.jpg");
  put_record(buffer, 2, IN_MOVED_FROM | IN_ISDIR, 77, "folder", 32);
  put_record(buffer, 1, IN_Q_OVERFLOW, 0, "");
  // \xe9 on its own is not valid UTF-8. File names on Linux are plain bytes, and this one has to
  // come through unchanged.
  put_record(buffer, 3, IN_CLOSE_WRITE, 0, std::string("caf\xe9.png"));
  DecodedInotify decoded = decode_inotify_records(buffer);
  EXPECT_FALSE(decoded.truncated);
  ASSERT_EQ(decoded.records.size(), 4u);
  EXPECT_EQ(decoded.records[0], (InotifyRecord{1, IN_CREATE, 0, "a.jpg"}));
  EXPECT_EQ(decoded.records[1], (InotifyRecord{2, IN_MOVED_FROM | IN_ISDIR, 77, "folder"}));
  EXPECT_EQ(decoded.records[2], (InotifyRecord{1, IN_Q_OVERFLOW, 0, ""}));
  EXPECT_EQ(decoded.records[3].name, std::string("caf\xe9.png"));

  // Every cut inside the last record keeps the whole records before it and says so.
  for (std::size_t cut = 1; cut < buffer.size(); ++cut) {
    // The cuts run through the whole buffer, from 1 byte to one short of all. Some fall exactly
    // between two records, so the loop just checks that the result is a prefix of the full list
    // and leaves `truncated` to the two fixed cuts below.
    const DecodedInotify part = decode_inotify_records(std::span(buffer.data(), cut));
    EXPECT_LE(part.records.size(), 4u);
    for (std::size_t i = 0; i < part.records.size(); ++i) EXPECT_EQ(part.records[i], decoded.records[i]);
  }
  // 10 bytes end inside the first 16-byte header; one byte short of the whole ends inside the last
  // name's padding.
  EXPECT_TRUE(decode_inotify_records(std::span(buffer.data(), 10)).truncated);
  EXPECT_TRUE(decode_inotify_records(std::span(buffer.data(), buffer.size() - 1)).truncated);

  // A length field larger than what follows is not trusted.
  std::vector<std::byte> lying;
  put_record(lying, 1, IN_CREATE, 0, "x");
  inotify_event header{};
  // The header is copied out, changed and copied back, since a byte buffer need not be aligned for
  // an inotify_event.
  std::memcpy(&header, lying.data(), offsetof(inotify_event, name));
  // In 32-bit arithmetic this length plus the 16-byte header wraps around to 0, so a bounds check
  // done that way would let it pass.
  header.len = 0xFFFFFFF0u;
  std::memcpy(lying.data(), &header, offsetof(inotify_event, name));
  const DecodedInotify bad = decode_inotify_records(lying);
  EXPECT_TRUE(bad.truncated);
  EXPECT_TRUE(bad.records.empty());
  // A name without a terminating NUL inside its length stops at the length.
  std::vector<std::byte> unterminated;
  put_record(unterminated, 1, IN_CREATE, 0, std::string(16, 'n'), 16);
  EXPECT_EQ(decode_inotify_records(unterminated).records.at(0).name, std::string(16, 'n'));
}

TEST(InotifyRecords, ActionsByEventBits) {
  struct Case {
    std::uint32_t mask;
    InotifyAction action;
  };
  // A move counts as a removal at its old name and a change at its new one, because either half
  // can arrive alone when the other side isn't watched. An overflow means that events were lost,
  // which calls for a rescan. IN_ISDIR is a flag beside the event bit and leaves the action as it
  // is.
  for (const Case& c : {Case{IN_CREATE, InotifyAction::Changed}, Case{IN_MODIFY, InotifyAction::Changed},
                        Case{IN_CLOSE_WRITE, InotifyAction::Changed}, Case{IN_ATTRIB, InotifyAction::Changed},
                        Case{IN_MOVED_TO, InotifyAction::Changed}, Case{IN_DELETE, InotifyAction::Removed},
                        Case{IN_MOVED_FROM, InotifyAction::Removed}, Case{IN_Q_OVERFLOW, InotifyAction::Rescan},
                        Case{IN_UNMOUNT, InotifyAction::Rescan}, Case{IN_ACCESS, InotifyAction::None},
                        Case{IN_OPEN, InotifyAction::None}, Case{IN_CLOSE_NOWRITE, InotifyAction::None},
                        Case{IN_CREATE | IN_ISDIR, InotifyAction::Changed}}) {
    EXPECT_EQ(inotify_action(c.mask), c.action) << std::hex << c.mask;
  }
}

// A file tree in memory standing in for the kernel's watches.
class FakeInotify : public InotifyCalls {
 public:
  std::set<std::string> folders;      // existing folders
  std::map<std::string, int> wd_of;   // watched folder -> wd (by inode: a moved folder keeps it)
  std::set<int> removed;
  int next_wd = 1;
  int fail_with = 0;  // errno for sub-folders

  // Gives a negative errno on failure. As in the kernel, adding a watched folder again returns its
  // old descriptor, so next_wd moves on just for a new entry.
  int add_watch(const std::filesystem::path& path, std::uint32_t mask) override {
    if (!folders.contains(path.native())) return -ENOENT;
    // IN_DONT_FOLLOW in the mask is what marks a sub-folder here, so fail_with spares the watched
    // folder itself.
    if (fail_with != 0 && (mask & IN_DONT_FOLLOW) != 0) return -fail_with;
    auto [it, inserted] = wd_of.emplace(path.native(), next_wd);
    if (inserted) ++next_wd;
    return it->second;
  }
  // Notes the descriptor and leaves wd_of alone. No IN_IGNORED follows by itself as it would from
  // the kernel; a test that wants one feeds it.
  void remove_watch(int wd) override { removed.insert(wd); }
  std::vector<std::string> subfolders(const std::filesystem::path& path) override {
    std::vector<std::string> names;
    const std::string prefix = path.native() + "/";
    for (const std::string& f : folders) {
      // Keeps direct children: for "/in", the folder "/in/a" passes, "/in/a/deep" has a further
      // slash, and "/input" lacks the prefix "/in/".
      if (f.size() > prefix.size() && f.compare(0, prefix.size(), prefix) == 0 &&
          f.find('/', prefix.size()) == std::string::npos) {
        names.push_back(f.substr(prefix.size()));
      }
    }
    return names;
  }
  // Moves a folder (and what is below it) keeping its watch descriptors, as inodes do.
  void move(const std::string& from, const std::string& to) {
    // The names are gathered first, because erasing and inserting in `folders` while looping over
    // it could break the iterator or meet a renamed entry again.
    std::set<std::string> moved;
    for (const std::string& f : folders) {
      if (f == from || f.rfind(from + "/", 0) == 0) moved.insert(f);
    }
    for (const std::string& f : moved) {
      folders.erase(f);
      // Moving "/in/a" to "/in/b/a2" turns "/in/a/deep" into "/in/b/a2" plus "/deep".
      const std::string renamed = to + f.substr(from.size());
      folders.insert(renamed);
      if (auto it = wd_of.find(f); it != wd_of.end()) {
        // Inserting into a std::map leaves `it` valid, so the old entry can be erased afterwards.
        wd_of[renamed] = it->second;
        wd_of.erase(it);
      }
    }
  }
};

// Sets up a tree for "/in" on the fake. `tree` is declared last and so destroyed first, while
// `calls` and `sent`, which it uses, still exist. The callback holds `this`, so a harness must
// stay where it was built. The constructor doesn't call start(), which lets a test add folders or
// set fail_with before that.
struct TreeHarness {
  FakeInotify calls;
  std::vector<WatcherMessage> sent;
  std::unique_ptr<InotifyTree> tree;

  explicit TreeHarness(bool recursive, std::initializer_list<const char*> folders) {
    for (const char* f : folders) calls.folders.insert(f);
    tree = std::make_unique<InotifyTree>("/in", recursive, calls, [this](WatcherMessage m) { sent.push_back(m); });
  }
  void feed(const std::vector<std::byte>& buffer) { tree->handle(decode_inotify_records(buffer).records); }
  // Looks up the present path: after move() the old one is gone, and at() throws.
  int wd(const std::string& folder) { return calls.wd_of.at(folder); }
};

TEST(InotifyTree, FilesGiveChangedAndRemovedWithConfiguredPaths) {
  TreeHarness h(false, {"/in", "/in/sub"});
  ASSERT_EQ(h.tree->start(), 0);
  EXPECT_EQ(h.tree->watch_count(), 1u);  // not recursive: the folder alone
  std::vector<std::byte> buffer;
  put_record(buffer, h.wd("/in"), IN_CREATE, 0, "a.jpg");
  put_record(buffer, h.wd("/in"), IN_CLOSE_WRITE, 0, "a.jpg");
  put_record(buffer, h.wd("/in"), IN_ACCESS, 0, "a.jpg");
  put_record(buffer, h.wd("/in"), IN_MOVED_FROM, 5, "b.jpg");
  put_record(buffer, h.wd("/in"), IN_MOVED_TO, 5, "c.jpg");
  put_record(buffer, h.wd("/in"), IN_DELETE, 0, "c.jpg");
  // The kernel reports an overflow with descriptor -1, as it belongs to no single watch.
  put_record(buffer, -1, IN_Q_OVERFLOW, 0, "");
  put_record(buffer, h.wd("/in"), IN_ATTRIB | IN_ISDIR, 0, "");  // the folder itself
  h.feed(buffer);
  // Eight records give six messages: IN_ACCESS has no action, and the nameless IN_ATTRIB is about
  // the watched folder itself. The two events for a.jpg are not merged.
  const std::vector<WatcherMessage> expected = {
      WatcherMessage::changed("/in/a.jpg"), WatcherMessage::changed("/in/a.jpg"), WatcherMessage::removed("/in/b.jpg"),
      WatcherMessage::changed("/in/c.jpg"), WatcherMessage::removed("/in/c.jpg"), WatcherMessage::rescan()};
  EXPECT_EQ(h.sent, expected);
}

TEST(InotifyTree, RecursiveTreeFollowsNewMovedAndDroppedFolders) {
  TreeHarness h(true, {"/in", "/in/a", "/in/a/deep", "/in/b"});
  ASSERT_EQ(h.tree->start(), 0);
  EXPECT_EQ(h.tree->watch_count(), 4u);
  // Fetched before the move, since the descriptor stays with the folder while its path changes.
  const int deep = h.wd("/in/a/deep");

  // A folder moved inside the tree keeps its watches under the new path.
  h.calls.move("/in/a", "/in/b/a2");
  std::vector<std::byte> rename;
  // The shared cookie 9 marks this record and the next as halves of one rename.
  put_record(rename, h.wd("/in"), IN_MOVED_FROM | IN_ISDIR, 9, "a");
  put_record(rename, h.wd("/in/b"), IN_MOVED_TO | IN_ISDIR, 9, "a2");
  // Comes in the same batch under the old descriptor, so the tree must have renamed the deeper
  // folder by the time it reaches this record.
  put_record(rename, deep, IN_CREATE, 0, "x.png");
  h.feed(rename);
  EXPECT_EQ(h.tree->path_of(deep), std::filesystem::path("/in/b/a2/deep"));
  ASSERT_EQ(h.sent.size(), 3u);
  EXPECT_EQ(h.sent[0], WatcherMessage::removed("/in/a"));
  EXPECT_EQ(h.sent[1], WatcherMessage::changed("/in/b/a2"));
  EXPECT_EQ(h.sent[2], WatcherMessage::changed("/in/b/a2/deep/x.png"));
  EXPECT_EQ(h.tree->watch_count(), 4u);

  // A new folder with a sub-folder gets watches for both.
  h.sent.clear();
  h.calls.folders.insert("/in/new");
  // No record tells of this folder: it was made before "/in/new" had a watch. The tree has to find
  // it by listing the sub-folders.
  h.calls.folders.insert("/in/new/inner");
  std::vector<std::byte> create;
  put_record(create, h.wd("/in"), IN_CREATE | IN_ISDIR, 0, "new");
  h.feed(create);
  EXPECT_EQ(h.tree->watch_count(), 6u);
  EXPECT_EQ(h.sent, std::vector<WatcherMessage>{WatcherMessage::changed("/in/new")});

  // Moved out of the tree (no second half): its watches go.
  h.sent.clear();
  // Read before move(), which takes the old path out of wd_of.
  const int gone = h.wd("/in/new/inner");
  h.calls.move("/in/new", "/elsewhere/new");
  std::vector<std::byte> away;
  // No IN_MOVED_TO with cookie 12 follows in this batch, so the folder counts as gone and the six
  // watches drop back to four.
  put_record(away, h.wd("/in"), IN_MOVED_FROM | IN_ISDIR, 12, "new");
  h.feed(away);
  EXPECT_EQ(h.tree->watch_count(), 4u);
  EXPECT_TRUE(h.calls.removed.contains(gone));
  EXPECT_FALSE(h.tree->path_of(gone).has_value());
  EXPECT_EQ(h.sent, std::vector<WatcherMessage>{WatcherMessage::removed("/in/new")});

  // A deleted sub-folder's own IN_IGNORED drops it.
  std::vector<std::byte> ignored;
  // The kernel sends IN_IGNORED once a watch has ended, so the descriptor must leave the table.
  put_record(ignored, h.wd("/in/b/a2/deep"), IN_IGNORED, 0, "");
  h.feed(ignored);
  EXPECT_EQ(h.tree->watch_count(), 3u);
}

TEST(InotifyTree, LosingTheWatchedFolderDropsEverythingOnce) {
  // Each mask is a way to lose the top folder and gets a fresh harness, because the loss ends the
  // tree's work. The result must be the same each time: one rescan, then one rearm, and both
  // watches given back.
  for (const std::uint32_t mask : {IN_MOVE_SELF, IN_DELETE_SELF, IN_UNMOUNT, IN_IGNORED}) {
    TreeHarness h(true, {"/in", "/in/a"});
    ASSERT_EQ(h.tree->start(), 0);
    std::vector<std::byte> buffer;
    put_record(buffer, h.wd("/in"), mask, 0, "");
    put_record(buffer, h.wd("/in"), IN_CREATE, 0, "late.jpg");  // nothing after the loss
    h.feed(buffer);
    EXPECT_EQ(h.sent, (std::vector<WatcherMessage>{WatcherMessage::rescan(), WatcherMessage::rearm()})) << mask;
    EXPECT_EQ(h.tree->watch_count(), 0u);
    EXPECT_TRUE(h.tree->root_lost());
    EXPECT_EQ(h.calls.removed.size(), 2u);
  }
}

TEST(InotifyTree, StartFailsOnlyForTheWatchedFolder) {
  TreeHarness missing(true, {});
  // add_watch() gives -ENOENT here, and start() reports it as the positive errno.
  EXPECT_EQ(missing.tree->start(), ENOENT);
  TreeHarness full(true, {"/in", "/in/a", "/in/b"});
  // inotify gives ENOSPC when the limit on watches is reached. Both sub-folders fail with it, yet
  // start() succeeds with the top folder alone.
  full.calls.fail_with = ENOSPC;
  EXPECT_EQ(full.tree->start(), 0);
  EXPECT_EQ(full.tree->watch_count(), 1u);
}

TEST(InotifyTree, DepthStopsAtTheScanDepth) {
  std::string path = "/in";
  TreeHarness h(true, {"/in"});
  // Builds a chain two levels deeper than the limit. Were the limit 3, there would be five folders
  // below "/in", and the tree would watch "/in" and the first three, four in all.
  for (int level = 1; level <= kMaxWatchDepth + 2; ++level) {
    path += "/d";
    h.calls.folders.insert(path);
  }
  ASSERT_EQ(h.tree->start(), 0);
  EXPECT_EQ(h.tree->watch_count(), static_cast<std::size_t>(kMaxWatchDepth + 1));
}

}  // namespace
}  // namespace korvane
