#include "qev/DevicePath.hpp"

#include <gtest/gtest.h>

#include <string>

namespace qev {
namespace {

Bytes Hex(std::string_view hex) {
  return HexToBytes(hex).Value();
}

// Every field of the decision reaches the caller, for each shape the rule
// knows; the rule's finer edges are the host code's own tests.
TEST(OptionalDataApiTest, TextOnlyWhereItReadsAsText) {
  const struct {
    Bytes data;
    OptionalDataText text;
  } cases[] = {
      // A kernel command line: UCS-2 without a terminator.
      {EncodeUcs2Text("root=/dev/sda2 ro").Value(),
       {OptionalDataKind::Ucs2, "root=/dev/sda2 ro", false, 34}},
      // A shell's arguments in UCS-2, with their zero; non-ASCII characters.
      {Hex("2d00e90065002000e5650000"),
       {OptionalDataKind::Ucs2,
        "-\xc3\xa9"
        "e \xe6\x97\xa5",
        true, 12}},
      // ASCII arguments.
      {Hex("636f6e736f6c653d7474795330"), {OptionalDataKind::Ascii, "console=ttyS0", false, 13}},
      // Windows Boot Manager: "WINDOWS", a zero, then its boot configuration
      // reference.
      {Hex("57494e444f5753000100000088000000780000003100000000007fff0400"),
       {OptionalDataKind::Ascii, "WINDOWS", true, 8}},
      // Binary data, nothing at all, and ASCII read as UCS-2 (CJK units).
      {Hex("0102030405ff"), {OptionalDataKind::Binary, "", false, 0}},
      {Bytes{}, {OptionalDataKind::Binary, "", false, 0}},
      {Hex("4142434445464748a5a6"), {OptionalDataKind::Binary, "", false, 0}},
  };
  for (const auto& c : cases) {
    const Result<OptionalDataText> text = ClassifyOptionalData(c.data);
    ASSERT_TRUE(text.Ok()) << BytesToHex(c.data).Value();
    EXPECT_EQ(text.Value(), c.text) << BytesToHex(c.data).Value() << ": " << text.Value().Text;
  }
}

} // namespace
} // namespace qev
