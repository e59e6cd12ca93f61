/*
 * Checks the Base64 encoder against fixed pairs and then against the system's own base64 program,
 * so that a second implementation confirms the alphabet and the padding.
 */
#include "text/base64.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace korvane::text {
namespace {

// The span borrows the memory of `text`, which has to outlive it.
std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST(Base64, TheVectorsOfTheStandard) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
  };
  for (const auto& [plain, encoded] : cases) EXPECT_EQ(base64_encode(bytes_of(plain)), encoded) << plain;
}

TEST(Base64, EveryByteValueMatchesTheSystemEncoder) {
  std::vector<std::uint8_t> bytes;
  // XOR with 0, 85 or 170 merely reorders the 256 values, so each round holds them all but in
  // other neighbourhoods. The three rounds make 768 bytes, or 256 whole groups of three.
  for (int round = 0; round < 3; ++round) {
    for (int b = 0; b < 256; ++b) bytes.push_back(static_cast<std::uint8_t>(b ^ (round * 85)));
  }
  bytes.push_back(0xFB);  // one byte past a whole group: "=" padding
  test::TempDir dir;
  test::write_file_bytes(dir / "bytes", bytes);
  // -w 0 turns off line wrapping and the final newline, so the output can be compared as it
  // stands.
  const test::ProcessResult system = test::run_process({"/usr/bin/base64", "-w", "0", (dir / "bytes").native()});
  ASSERT_EQ(system.status, 0) << system.err;
  EXPECT_EQ(base64_encode(bytes), system.out);
  EXPECT_EQ(base64_data_url("image/png", bytes), "data:image/png;base64," + system.out);
}

}  // namespace
}  // namespace korvane::text
