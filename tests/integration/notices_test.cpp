// The open-source notices built into the program.
#include "integration/notices/third_party_notices.h"

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "app/commands/command_list.h"
#include "app/headless/invoke_and_wait.h"
#include "json/parse.h"
#include "support/test_support.h"

namespace korvane {
namespace {

// getline drops the newline and yields nothing after a final one, so a text ending in a line break
// gives no extra empty line. Blank lines inside the text are kept, and package_list relies on them
// to find where a list ends.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The "name version" entries of a list headed "<HEADING> (<n>)", and n.
std::pair<std::vector<std::string>, std::size_t> package_list(const std::vector<std::string>& lines,
                                                              const std::string& heading) {
  // The heading goes into the pattern as it is, so it must hold no regex metacharacters. The
  // doubled backslashes match the brackets literally and the inner group captures n: "DEBIAN
  // PACKAGES (25)" gives "25".
  const std::regex head("^" + heading + " \\((\\d+)\\)$");
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::smatch match;
    if (!std::regex_match(lines[i], match, head)) continue;
    // The underline is as long as the whole heading line, count and brackets included.
    EXPECT_EQ(lines[i + 1], std::string(lines[i].size(), '-'));
    std::vector<std::string> entries;
    for (std::size_t j = i + 2; j < lines.size() && !lines[j].empty(); ++j) {
      // An entry reads "name version - more", and what stands before the first " - " is kept.
      // Without a separator the failure is recorded and substr with npos keeps the whole line.
      const std::size_t dash = lines[j].find(" - ");
      EXPECT_NE(dash, std::string::npos) << lines[j];
      entries.push_back(lines[j].substr(0, dash));
    }
    return {entries, std::stoul(match[1])};
  }
  ADD_FAILURE() << "no list " << heading;
  // An empty list with count 0 would pass the caller's size comparison, so the failure added above
  // is what reports the missing heading.
  return {};
}

TEST(Notices, StructureCountsAndOneLicenceBlockPerPackage) {
  const std::string text(third_party_notices_text());
  EXPECT_EQ(text.find('\r'), std::string::npos);
  ASSERT_TRUE(text.ends_with("\n"));
  const std::vector<std::string> lines = lines_of(text);
  ASSERT_GT(lines.size(), 100u);
  EXPECT_EQ(lines[0], "Korvane - open-source components and their licences");
  EXPECT_EQ(lines[1], std::string(lines[0].size(), '='));

  // The native libraries, each with how it is shipped.
  const auto native = std::find(lines.begin(), lines.end(), "NATIVE LIBRARIES");
  ASSERT_NE(native, lines.end());
  std::vector<std::string> natives;
  // A library takes two lines, its name and how it is shipped, hence the step of two. The start at
  // +2 passes the heading and its underline.
  for (auto line = native + 2; line != lines.end() && !line->empty(); line += 2) {
    natives.push_back(*line);
    EXPECT_TRUE((line + 1)->starts_with("    the system's shared library from Debian package lib")) << *(line + 1);
  }
  ASSERT_EQ(natives.size(), 4u);
  EXPECT_TRUE(natives[0].starts_with("libheif ")) << natives[0];

  const auto [debian, debian_count] = package_list(lines, "DEBIAN PACKAGES");
  const auto [web, web_count] = package_list(lines, "WEB PAGE PACKAGES");
  EXPECT_EQ(debian.size(), debian_count);
  EXPECT_EQ(web.size(), web_count);
  EXPECT_GE(debian.size(), 20u);
  EXPECT_TRUE(std::is_sorted(debian.begin(), debian.end()));

  // The licence texts: the native libraries' own blocks, then each package under exactly
  // one "Applies to:" heading.
  const auto texts = std::find(lines.begin(), lines.end(), "LICENCE TEXTS");
  ASSERT_NE(texts, lines.end());
  EXPECT_EQ(*(texts + 1), std::string(13, '='));
  const std::string rule(78, '-');
  std::map<std::string, int> applies;
  std::vector<std::string> native_blocks;
  // A block heading is a line between two rules of 78 dashes. The bound keeps line + 2 inside the
  // vector.
  for (auto line = texts + 2; line + 2 < lines.end(); ++line) {
    if (*line != rule || *(line + 2) != rule) continue;
    const std::string& heading = *(line + 1);
    if (heading.starts_with("Applies to: ")) {
      std::string names = heading.substr(12);
      // For "a 1, b 2" the comma is at 3, which gives "a 1" and moves on to 5; the next search
      // finds no comma, takes "b 2" and stops.
      for (std::size_t at = 0; at <= names.size();) {
        const std::size_t comma = names.find(", ", at);
        std::string name = names.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        // A note in brackets after the version is cut off, so the name compares equal to its entry
        // in the package lists.
        if (const std::size_t note = name.find(" ("); note != std::string::npos) name.resize(note);
        ++applies[name];
        if (comma == std::string::npos) break;
        at = comma + 2;
      }
    } else {
      native_blocks.push_back(heading);
    }
    // Together with the loop's own step this passes the closing rule, which would otherwise be
    // tried as the opening rule of another block.
    line += 2;
  }
  ASSERT_EQ(native_blocks.size(), natives.size());
  for (std::size_t i = 0; i < natives.size(); ++i) {
    const std::size_t dash = natives[i].find(" - ");
    // The list writes "name version - licence part" where the block heading has "name version
    // (licence part)"; dash + 3 steps over " - ".
    EXPECT_EQ(native_blocks[i], natives[i].substr(0, dash) + " (" + natives[i].substr(dash + 3) + ")");
  }
  std::set<std::string> listed(debian.begin(), debian.end());
  listed.insert(web.begin(), web.end());
  // The set drops duplicates, so equal sizes mean no package is repeated within a list or shared
  // by the two.
  EXPECT_EQ(listed.size(), debian.size() + web.size());
  // Indexing adds a missing package with count 0, which fails here. Afterwards every listed
  // package is a key, so the size check below finds names under "Applies to:" that no list has.
  for (const std::string& package : listed) EXPECT_EQ(applies[package], 1) << package;
  EXPECT_EQ(applies.size(), listed.size());
}

TEST(Notices, TheCommandRepliesWithTheTextAsOneJsonStringEveryTime) {
  HeadlessApp app;
  const InvokeOutcome first = invoke_and_wait(app, default_command_table(), "get_third_party_notices", json::Object());
  const InvokeOutcome second = invoke_and_wait(app, default_command_table(), "get_third_party_notices", json::Object());
  ASSERT_TRUE(first.reply.ok());
  EXPECT_EQ(first.reply, second.reply);
  EXPECT_TRUE(first.reply.text().starts_with("\"Korvane - open-source components and their licences\\n===="));
  // Inside a JSON string a line break is written as a backslash and an n, so the raw reply stays
  // on one line.
  EXPECT_EQ(first.reply.text().find('\n'), std::string::npos);
  const auto parsed = json::parse(first.reply.text());
  ASSERT_TRUE(parsed.ok());
  EXPECT_EQ(parsed.value().as_string(), third_party_notices_text());
  EXPECT_EQ(third_party_notices(), third_party_notices());
}

}  // namespace
}  // namespace korvane
