/*
 * Checks how a byte string is classed as UCS-2 text, ASCII text or plain bytes, and how the result
 * reads as one line. Small helpers build the data from hex or UTF-16 literals. One table compares
 * each field that ClassifyOptionalData returns, the other the line from DescribeOptionalData,
 * which also shows in hex what follows the text.
 */
#include "host/OptionalDataText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/HexText.h"

namespace host {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A function that returns a value cannot use ASSERT_TRUE, so a malformed literal fails the test
// but still returns the bytes decoded before the fault.
Bytes FromHex(const std::string& hex) {
  Bytes bytes;
  HexTextProblem problem;
  EXPECT_TRUE(HexToBytes(hex, &bytes, &problem)) << hex;
  return bytes;
}

// Writes each code unit low byte first, so U+65E5 becomes e5 65. Units are not checked, which lets
// a row hold a lone surrogate. No zero is added: rows that need one pass an explicit length,
// because a string built from the bare literal would stop at its first zero.
Bytes Ucs2(const std::u16string& text) {
  Bytes bytes;
  for (const char16_t c : text) {
    bytes.push_back(static_cast<std::uint8_t>(c & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(c >> 8));
  }
  return bytes;
}

Bytes Join(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Windows Boot Manager's data: "WINDOWS", a zero, then its binary reference
// to the boot configuration object.
const std::string WindowsData = "57494e444f575300010000008800000010000000040000000000"
                                "7fff0400";

// Some data has two readings. "6b00" could be a lone UCS-2 "k", but counts as ASCII "k" with its
// zero. Binary bytes after a zero are accepted behind "WINDOWS" but not behind "AB", where the
// whole data stays bytes.
TEST(OptionalDataTextTest, TextOnlyWhereItReadsAsText) {
  const struct {
    Bytes data;
    OptionalDataText::Kind encoding;
    std::string text;
    bool trailingZero;
    // Counts source bytes, the zero included, while text is UTF-8 without it: "-nostartup" and its
    // zero are 11 units, hence 22. Plain bytes give 0.
    std::size_t textSize;
  } cases[] = {
      // A Linux kernel's command line, a shell's arguments with their zero.
      {Ucs2(u"root=UUID=42 rw initrd=\\initramfs-linux.img quiet"), OptionalDataText::Ucs2,
       "root=UUID=42 rw initrd=\\initramfs-linux.img quiet", false, 98},
      {Ucs2(std::u16string(u"-nostartup\0", 11)), OptionalDataText::Ucs2, "-nostartup", true, 22},
      {Ucs2(u"\u00e9t\u00e9 \u65e5"), OptionalDataText::Ucs2, "\xc3\xa9t\xc3\xa9 \xe6\x97\xa5",
       false, 10},
      // ASCII arguments, with or without a zero.
      {FromHex("636f6e736f6c653d7474795330"), OptionalDataText::Ascii, "console=ttyS0", false, 13},
      {FromHex("6b00"), OptionalDataText::Ascii, "k", true, 2},
      // Text then binary bytes: Windows' reference, a vendor's trailer.
      {FromHex(WindowsData), OptionalDataText::Ascii, "WINDOWS", true, 8},
      {FromHex("57494e444f575300010203ff"), OptionalDataText::Ascii, "WINDOWS", true, 8},
      {Join(Ucs2(std::u16string(u"Vendor\0", 7)), FromHex("deadbeef01")), OptionalDataText::Ucs2,
       "Vendor", true, 14},
      // Not text: bytes that pair into printable UCS-2, controls, a lone
      // surrogate, two zeros, a bidirectional control, a short leading text.
      {FromHex("0102030405ff"), OptionalDataText::Bytes, "", false, 0},
      {FromHex("414243444546"), OptionalDataText::Ascii, "ABCDEF", false, 6},
      {FromHex("4142434445464748a5a6"), OptionalDataText::Bytes, "", false, 0},
      {Ucs2(std::u16string(u"ro\0\0", 4)), OptionalDataText::Bytes, "", false, 0},
      {Ucs2(u"a\tb"), OptionalDataText::Bytes, "", false, 0},
      {Ucs2(u"ab\xd800"), OptionalDataText::Bytes, "", false, 0},
      {Ucs2(u"ab\u202ecd"), OptionalDataText::Bytes, "", false, 0},
      {FromHex("414200010203"), OptionalDataText::Bytes, "", false, 0},
      {FromHex("00004e4143"), OptionalDataText::Bytes, "", false, 0},
      {FromHex("0000"), OptionalDataText::Bytes, "", false, 0},
      {FromHex("00"), OptionalDataText::Bytes, "", false, 0},
      {FromHex("4f0042"), OptionalDataText::Bytes, "", false, 0},
      {{}, OptionalDataText::Bytes, "", false, 0},
  };
  for (const auto& c : cases) {
    const OptionalDataText text = ClassifyOptionalData(c.data);
    // The hex identifies the failing row, as the cases carry no names.
    const std::string label = BytesToHex(c.data.data(), c.data.size());
    EXPECT_EQ(text.Encoding, c.encoding) << label;
    EXPECT_EQ(text.Text, c.text) << label;
    EXPECT_EQ(text.TrailingZero, c.trailingZero) << label;
    EXPECT_EQ(text.TextSize, c.textSize) << label;
  }
}

// The remainder starts where the text and its zero end: WindowsData has 30 bytes, 8 of them
// "WINDOWS" and the zero, which leaves 22 to show in hex.
TEST(OptionalDataTextTest, DescriptionsOnOneLine) {
  const struct {
    Bytes data;
    std::string line;
  } cases[] = {
      {Ucs2(u"quiet splash"), "UCS-2 text: quiet splash"},
      {Ucs2(std::u16string(u"-nostartup\0", 11)), "UCS-2 text ended by a zero: -nostartup"},
      {FromHex("6b65726e656c"), "ASCII text: kernel"},
      {FromHex(WindowsData), "ASCII text ended by a zero: WINDOWS, then 22 bytes: 01 00 00 00 88 "
                             "00 00 00 10 00 00 00 04 00 00 00 00 00 7f ff 04 00"},
      {FromHex("0102ff"), "3 bytes: 01 02 ff"},
      {FromHex("ff"), "1 byte: ff"},
      // A character the tools escape makes it bytes; a backslash stays.
      {Ucs2(u"a\u00adb"), "6 bytes: 61 00 ad 00 62 00"},
      {Ucs2(u"initrd=\\x"), "UCS-2 text: initrd=\\x"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DescribeOptionalData(c.data), c.line);
  }
}

} // namespace
} // namespace host
