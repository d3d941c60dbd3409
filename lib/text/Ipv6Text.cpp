/*
 * Parses IPv6 text with a small state machine that gathers groups into a staging array and writes
 * the address at the end. ParseIpv6Text measures zero-ended text and hands over to ParseIpv6Span.
 * GroupStart chooses between a group and the double colon, Group converts, and Separator decides
 * whether to go on. A prefix length is range-checked but not returned.
 */
#include "lib/text/IpText.h"

#include "lib/text/CharacterClass.h"
#include "lib/text/NumberParse.h"

namespace {

constexpr UINTN Ipv6AddressBytes = 16;
constexpr UINT64 Ipv6PrefixMax = 128;
constexpr UINTN Ipv6GroupCharacters = 4;

// What the parser does at the current character.
enum class Ipv6Step { GroupStart, Group, Separator, Finish };

} // namespace

EFI_STATUS ParseIpv6Text(const CHAR16* text, UINT8* address) {
  if (text == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  UINTN length = 0;
  while (text[length] != 0) {
    ++length;
  }
  return ParseIpv6Span({text, length}, address);
}

EFI_STATUS ParseIpv6Span(TextSpan text, UINT8* address) {
  if (text.Chars == nullptr || address == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  UINT8 bytes[Ipv6AddressBytes];
  UINTN count = 0;
  // Byte position of the double colon; Ipv6AddressBytes while none was seen.
  UINTN gap = Ipv6AddressBytes;
  bool slashSeen = false;
  UINTN position = 0;
  Ipv6Step step = Ipv6Step::GroupStart;
  while (step != Ipv6Step::Finish) {
    switch (step) {
    case Ipv6Step::GroupStart:
      if (IsHexDigit(text.At(position))) {
        step = Ipv6Step::Group;
        break;
      }
      // A second double colon, or one after all 16 bytes, is refused, so a recorded gap stays
      // below the value that means none.
      if (text.At(position) != u':' || slashSeen || gap != Ipv6AddressBytes ||
          count >= Ipv6AddressBytes) {
        return EFI_UNSUPPORTED;
      }
      ++position;
      gap = count;
      // At the start both colons of the double colon are still ahead; after
      // a group its first colon was consumed as the separator.
      if (count == 0) {
        if (text.At(position) != u':') {
          return EFI_UNSUPPORTED;
        }
        ++position;
      }
      step = IsHexDigit(text.At(position)) ? Ipv6Step::Group
             : text.At(position) == u'/'   ? Ipv6Step::Separator
                                           : Ipv6Step::Finish;
      break;
    case Ipv6Step::Group: {
      const TextSpan rest{text.Chars + position, text.Length - position};
      UINTN end = 0;
      UINT64 number;
      // GroupStart lets a to f through after a slash too; the decimal conversion then consumes
      // nothing and end == 0 refuses it.
      if (slashSeen) {
        if (ParseDecimalSpan(rest, &end, &number) != EFI_SUCCESS || end == 0 ||
            number > Ipv6PrefixMax) {
          return EFI_UNSUPPORTED;
        }
        step = Ipv6Step::Finish;
        break;
      }
      // The end index counts leading zeros, so "00001" is too long although its value fits.
      if (ParseHexSpan(rest, &end, &number) != EFI_SUCCESS || end > Ipv6GroupCharacters ||
          count >= Ipv6AddressBytes) {
        return EFI_UNSUPPORTED;
      }
      bytes[count] = static_cast<UINT8>(number >> 8);
      bytes[count + 1] = static_cast<UINT8>(number);
      count += 2;
      position += end;
      step = Ipv6Step::Separator;
      break;
    }
    case Ipv6Step::Separator:
      if (text.At(position) == u'/') {
        slashSeen = true;
        ++position;
        step = Ipv6Step::GroupStart;
      } else if (text.At(position) == u':' && count < Ipv6AddressBytes) {
        ++position;
        step = Ipv6Step::GroupStart;
      } else {
        step = Ipv6Step::Finish;
      }
      break;
    case Ipv6Step::Finish:
      break;
    }
  }
  const bool compressed = gap != Ipv6AddressBytes;
  // Refuses both mismatches: a double colon with nothing left to fill, and fewer than 16 bytes
  // without one.
  if (compressed == (count == Ipv6AddressBytes)) {
    return EFI_UNSUPPORTED;
  }
  // Expand the double colon: the groups before it, zeros, the groups after.
  const UINTN zeros = Ipv6AddressBytes - count;
  // For "fe80::1", count is 4, gap 2 and zeros 12: bytes 0 and 1 are copied, 2 to 13 cleared, and
  // 14 and 15 come from bytes[2] and bytes[3].
  for (UINTN index = 0; index < Ipv6AddressBytes; ++index) {
    if (index < gap) {
      address[index] = bytes[index];
    } else if (index < gap + zeros) {
      address[index] = 0;
    } else {
      address[index] = bytes[index - zeros];
    }
  }
  return EFI_SUCCESS;
}
