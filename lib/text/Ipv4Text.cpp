/*
 * Turns dotted decimal text into four bytes with one loop that serves both the address bytes and
 * any prefix lengths. ParseIpv4Text measures the text and passes it on as a span. Prefix values
 * are range-checked and then dropped.
 */
#include "lib/text/IpText.h"

#include "lib/text/CharacterClass.h"
#include "lib/text/NumberParse.h"

namespace {

constexpr UINTN Ipv4AddressBytes = 4;
constexpr UINT64 Ipv4ByteMax = 255;
constexpr UINT64 Ipv4PrefixMax = 32;

TextSpan Rest(TextSpan text, UINTN from) {
  return {text.Chars + from, text.Length - from};
}

} // namespace

EFI_STATUS ParseIpv4Text(const CHAR16* text, UINT8* address) {
  if (text == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  UINTN length = 0;
  while (text[length] != 0) {
    ++length;
  }
  return ParseIpv4Span({text, length}, address);
}

EFI_STATUS ParseIpv4Span(TextSpan text, UINT8* address) {
  if (text.Chars == nullptr || address == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  // Bytes are staged here so that a refusal halfway leaves address untouched.
  UINT8 bytes[Ipv4AddressBytes];
  UINTN filled = 0;
  UINTN position = 0;
  for (;;) {
    // ParseDecimalSpan skips leading blanks and succeeds without digits, so a digit is demanded
    // first.
    if (!IsDecimalDigit(text.At(position))) {
      if (filled < Ipv4AddressBytes) {
        return EFI_UNSUPPORTED;
      }
      break;
    }
    UINT64 number;
    UINTN end = 0;
    if (ParseDecimalSpan(Rest(text, position), &end, &number) != EFI_SUCCESS) {
      return EFI_UNSUPPORTED;
    }
    // The end index is relative to the Rest span, hence added.
    position += end;
    if (filled < Ipv4AddressBytes) {
      if (number > Ipv4ByteMax) {
        return EFI_UNSUPPORTED;
      }
      bytes[filled++] = static_cast<UINT8>(number);
      if (filled < Ipv4AddressBytes) {
        // "1.2.3" fails here: the third byte is followed by the end, not a dot.
        if (text.At(position) != u'.') {
          return EFI_UNSUPPORTED;
        }
        ++position;
        continue;
      }
    } else if (number > Ipv4PrefixMax) {
      return EFI_UNSUPPORTED;
    }
    // After the address or a prefix length, a slash introduces another
    // prefix length; anything else ends the text.
    if (text.At(position) != u'/') {
      break;
    }
    ++position;
  }
  for (UINTN index = 0; index < Ipv4AddressBytes; ++index) {
    address[index] = bytes[index];
  }
  return EFI_SUCCESS;
}
