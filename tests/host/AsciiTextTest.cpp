/*
 * Checks that UTF-16 text comes out as ASCII, one question mark per character outside it, with
 * embedded zeros kept.
 */
#include "host/AsciiText.h"

#include <gtest/gtest.h>

namespace {

TEST(AsciiText, KeepsAsciiAndMarksEveryOtherCharacter) {
  EXPECT_EQ(host::AsciiText(u"Pci(0x1F,0x2)"), "Pci(0x1F,0x2)");
  EXPECT_EQ(host::AsciiText(u"a\u00e9\u4e2d\x7f"), "a??\x7f");
  EXPECT_EQ(host::AsciiText(std::u16string_view(u"a\0b", 3)), std::string("a\0b", 3));
  EXPECT_EQ(host::AsciiText(u""), "");
}

} // namespace
