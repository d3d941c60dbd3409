/*
 * Checks how ParseGuidText turns 36 characters into an EFI_GUID and which texts it refuses.
 * Results are compared as raw memory, so the byte order of the fields is tested too. Refused text
 * must leave the output alone.
 */
#include "lib/text/GuidText.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <string>

namespace {

using GuidBytes = std::array<UINT8, 16>;

// The first three fields are stored low byte first and the last eight bytes in text order:
// 00112233 becomes 33 22 11 00, but 8899 stays 88 99.
constexpr GuidBytes Expected = {0x33, 0x22, 0x11, 0x00, 0x55, 0x44, 0x77, 0x66,
                                0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};

GuidBytes Bytes(const EFI_GUID& guid) {
  GuidBytes bytes;
  std::memcpy(bytes.data(), &guid, sizeof guid);
  return bytes;
}

TEST(ParseGuidText, ReadsTheRegistryFormInEitherCase) {
  // In the third text the characters after the 36th are ignored, so a GUID in braces can be parsed
  // from just behind its opening brace.
  for (const CHAR16* text :
       {u"00112233-4455-6677-8899-AABBCCDDEEFF", u"00112233-4455-6677-8899-aabbccddeeff",
        u"00112233-4455-6677-8899-AABBCCDDEEFF}trailing"}) {
    EFI_GUID guid{};
    EXPECT_EQ(ParseGuidText(text, &guid), EFI_SUCCESS);
    EXPECT_EQ(Bytes(guid), Expected);
  }
}

TEST(ParseGuidText, MalformedTextLeavesTheOutputUnchanged) {
  const CHAR16* cases[] = {
      u"{00112233-4455-6677-8899-AABBCCDDEEFF}",
      u"00112233-4455-6677-8899-AABBCCDDEEF", // 35 characters
      u"00112233:4455-6677-8899-AABBCCDDEEFF",   u"00112233-4455-6677-8899:AABBCCDDEEFF",
      u"0011223-34455-6677-8899-AABBCCDDEEFF",   u"00112233-4455-6677-8899-AABBCCDDEEGF",
      u" 00112233-4455-6677-8899-AABBCCDDEEFF",  u"",
  };
  for (const CHAR16* text : cases) {
    EFI_GUID guid;
    // The fill makes a partial write visible, such as one made before the G near the end of a text
    // is reached.
    std::memset(&guid, 0xEE, sizeof guid);
    const GuidBytes before = Bytes(guid);
    EXPECT_EQ(ParseGuidText(text, &guid), EFI_UNSUPPORTED) << std::u16string(text).size();
    EXPECT_EQ(Bytes(guid), before);
  }
  EFI_GUID guid{};
  EXPECT_EQ(ParseGuidText(nullptr, &guid), EFI_INVALID_PARAMETER);
  EXPECT_EQ(ParseGuidText(u"00112233-4455-6677-8899-AABBCCDDEEFF", nullptr), EFI_INVALID_PARAMETER);
}

TEST(ParseGuidText, ReadsNoCharacterPastPosition35OrPastAShortText) {
  // Exactly sized copies: the sanitizer build fails on any read beyond them.
  const std::u16string full = u"00112233-4455-6677-8899-AABBCCDDEEFF";
  // There is no terminator at index 36, so success shows that the parser does not look for one.
  std::unique_ptr<CHAR16[]> unterminated(new CHAR16[36]);
  std::memcpy(unterminated.get(), full.data(), 36 * sizeof(CHAR16));
  EFI_GUID guid{};
  EXPECT_EQ(ParseGuidText(unterminated.get(), &guid), EFI_SUCCESS);

  std::unique_ptr<CHAR16[]> shortText(new CHAR16[10]);
  std::memcpy(shortText.get(), full.data(), 9 * sizeof(CHAR16));
  // The text ends after the first dash, and the parser has to stop at this zero, the last element
  // of the buffer.
  shortText[9] = 0;
  EXPECT_EQ(ParseGuidText(shortText.get(), &guid), EFI_UNSUPPORTED);
}

} // namespace
