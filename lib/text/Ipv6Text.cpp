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
  if (text == nullptr || address == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  UINT8 bytes[Ipv6AddressBytes];
  UINTN count = 0;
  // Byte position of the double colon; Ipv6AddressBytes while none was seen.
  UINTN gap = Ipv6AddressBytes;
  bool slashSeen = false;
  const CHAR16* position = text;
  Ipv6Step step = Ipv6Step::GroupStart;
  while (step != Ipv6Step::Finish) {
    switch (step) {
    case Ipv6Step::GroupStart:
      if (IsHexDigit(*position)) {
        step = Ipv6Step::Group;
        break;
      }
      if (*position != u':' || slashSeen || gap != Ipv6AddressBytes || count >= Ipv6AddressBytes) {
        return EFI_UNSUPPORTED;
      }
      ++position;
      gap = count;
      // At the start both colons of the double colon are still ahead; after
      // a group its first colon was consumed as the separator.
      if (count == 0) {
        if (*position != u':') {
          return EFI_UNSUPPORTED;
        }
        ++position;
      }
      step = IsHexDigit(*position) ? Ipv6Step::Group
             : *position == u'/'   ? Ipv6Step::Separator
                                   : Ipv6Step::Finish;
      break;
    case Ipv6Step::Group: {
      const CHAR16* end;
      UINT64 number;
      if (slashSeen) {
        if (ParseDecimalText(position, &end, &number) != EFI_SUCCESS || end == position ||
            number > Ipv6PrefixMax) {
          return EFI_UNSUPPORTED;
        }
        step = Ipv6Step::Finish;
        break;
      }
      if (ParseHexText(position, &end, &number) != EFI_SUCCESS ||
          static_cast<UINTN>(end - position) > Ipv6GroupCharacters || count >= Ipv6AddressBytes) {
        return EFI_UNSUPPORTED;
      }
      bytes[count] = static_cast<UINT8>(number >> 8);
      bytes[count + 1] = static_cast<UINT8>(number);
      count += 2;
      position = end;
      step = Ipv6Step::Separator;
      break;
    }
    case Ipv6Step::Separator:
      if (*position == u'/') {
        slashSeen = true;
        ++position;
        step = Ipv6Step::GroupStart;
      } else if (*position == u':' && count < Ipv6AddressBytes) {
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
  if (compressed == (count == Ipv6AddressBytes)) {
    return EFI_UNSUPPORTED;
  }
  // Expand the double colon: the groups before it, zeros, the groups after.
  const UINTN zeros = Ipv6AddressBytes - count;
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
