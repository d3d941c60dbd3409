/*
 * Checks ParseHexBytes, which turns a given count of hex digits into half as many bytes. The
 * output is filled with a marker before the call, so bytes written past the result or by a failed
 * call are noticed.
 */
#include "lib/text/HexBytes.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

#include "lib/text/TextLength.h"

namespace {

constexpr UINT8 Untouched = 0xEE;

struct HexBytesCase {
  const CHAR16* text;
  UINTN digits;
  // The capacity told to the parser; the real buffer has eight bytes in each case.
  UINTN size;
  EFI_STATUS status;
  std::vector<UINT8> bytes; // the output on success
};

TEST(ParseHexBytes, WritesPairsOnlyOnSuccess) {
  // An odd count is an invalid parameter, four digits for one byte are too many for the buffer,
  // and a bad or missing digit is unsupported. In the last row the stated size would be enough for
  // half the digits, so it is the limit on the count that refuses it.
  const HexBytesCase cases[] = {
      {u"0a1B", 4, 2, EFI_SUCCESS, {0x0A, 0x1B}},
      {u"0a1B", 4, 8, EFI_SUCCESS, {0x0A, 0x1B}},
      {u"0a1Bzz", 4, 2, EFI_SUCCESS, {0x0A, 0x1B}}, // characters past the count are not examined
      {u"fF", 2, 1, EFI_SUCCESS, {0xFF}},
      {u"", 0, 0, EFI_SUCCESS, {}},
      {u"0a1B", 3, 2, EFI_INVALID_PARAMETER, {}},
      {u"0a1B", 4, 1, EFI_BUFFER_TOO_SMALL, {}},
      {u"0a1", 4, 2, EFI_UNSUPPORTED, {}},
      {u"0g1B", 4, 2, EFI_UNSUPPORTED, {}},
      {u"0a1 ", 4, 2, EFI_UNSUPPORTED, {}},
      {u"0a1B", TextBound + 2, TextBound, EFI_INVALID_PARAMETER, {}},
  };
  for (const HexBytesCase& c : cases) {
    std::array<UINT8, 8> output;
    output.fill(Untouched);
    EXPECT_EQ(ParseHexBytes(c.text, c.digits, output.data(), c.size), c.status)
        << "digits " << c.digits;
    for (size_t i = 0; i < output.size(); ++i) {
      EXPECT_EQ(output[i], i < c.bytes.size() ? c.bytes[i] : Untouched) << "byte " << i;
    }
  }
}

TEST(ParseHexBytes, RejectsNullArguments) {
  UINT8 output[2] = {Untouched, Untouched};
  EXPECT_EQ(ParseHexBytes(nullptr, 2, output, 2), EFI_INVALID_PARAMETER);
  EXPECT_EQ(ParseHexBytes(u"12", 2, nullptr, 2), EFI_INVALID_PARAMETER);
  EXPECT_EQ(output[0], Untouched);
}

TEST(ParseHexBytes, StopsAtTheTerminatorInsideTheCount) {
  // Exactly sized: reading past the terminator fails the sanitizer build.
  std::unique_ptr<CHAR16[]> text(new CHAR16[3]{u'1', u'2', 0});
  UINT8 output[4];
  // The pair 12 is valid, but the count asks for eight digits, so the zero at index 2 is met as a
  // character that is not a digit.
  EXPECT_EQ(ParseHexBytes(text.get(), 8, output, sizeof output), EFI_UNSUPPORTED);
}

} // namespace
