/*
 * Checks conversion between bytes and hex text in both directions. Encoding gives lower case,
 * while decoding takes either case and appends to the caller's vector. A failed decode reports the
 * kind of fault and its position, and keeps the bytes already decoded.
 */
#include "host/HexText.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

TEST(HexText, BytesToHexGivesTwoLowerCaseDigitsPerByte) {
  const std::uint8_t bytes[] = {0x00, 0x7F, 0xA0, 0xFF, 0x09};
  EXPECT_EQ(host::BytesToHex(bytes, sizeof bytes), "007fa0ff09");
  EXPECT_EQ(host::BytesToHex(bytes, 0), "");
  EXPECT_EQ(host::BytesToSpacedHex(bytes, sizeof bytes), "00 7f a0 ff 09");
  EXPECT_EQ(host::BytesToSpacedHex(bytes, 1), "00");
  EXPECT_EQ(host::BytesToSpacedHex(bytes, 0), "");
  EXPECT_EQ(host::ByteCountText(1), "1 byte");
  EXPECT_EQ(host::ByteCountText(0), "0 bytes");
  EXPECT_EQ(host::ByteCountText(30), "30 bytes");
}

TEST(HexText, HexToBytesReadsEitherCaseAndSkipsWhiteSpace) {
  std::vector<std::uint8_t> bytes = {0x11};
  host::HexTextProblem problem;
  // White space may even split a pair: "7 f" gives 0x7F. The 0x11 already in the vector stays in
  // front.
  ASSERT_TRUE(host::HexToBytes("0aFf \t\r\n7 f", &bytes, &problem));
  EXPECT_EQ(bytes, (std::vector<std::uint8_t>{0x11, 0x0A, 0xFF, 0x7F}));
  EXPECT_EQ(problem.Fault, host::HexTextFault::None);
}

TEST(HexText, HexToBytesNamesTheFault) {
  struct Case {
    const char* Text;
    host::HexTextFault Fault;
    std::size_t Position;
    std::vector<std::uint8_t> Before;
  };
  // Position is an index into the text, white space included, so the dash after two spaces is at
  // 2. An odd digit count is reported at the text's length: "abc" gives 3, after 0xAB was decoded.
  const Case cases[] = {
      {"01g2", host::HexTextFault::NotADigit, 2, {0x01}},
      {"  -", host::HexTextFault::NotADigit, 2, {}},
      {"0x01", host::HexTextFault::NotADigit, 1, {}},
      {"abc", host::HexTextFault::OddDigitCount, 3, {0xAB}},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> bytes;
    host::HexTextProblem problem;
    EXPECT_FALSE(host::HexToBytes(c.Text, &bytes, &problem)) << c.Text;
    EXPECT_EQ(problem.Fault, c.Fault) << c.Text;
    EXPECT_EQ(problem.Position, c.Position) << c.Text;
    EXPECT_EQ(bytes, c.Before) << c.Text;
  }
}

// Covers all 256 byte values, so every digit pair is encoded and read back.
TEST(HexText, EncodedBytesDecodeToThemselves) {
  std::vector<std::uint8_t> all;
  for (int i = 0; i < 256; ++i) {
    all.push_back(static_cast<std::uint8_t>(i));
  }
  std::vector<std::uint8_t> back;
  host::HexTextProblem problem;
  ASSERT_TRUE(host::HexToBytes(host::BytesToHex(all.data(), all.size()), &back, &problem));
  EXPECT_EQ(back, all);
}

} // namespace
