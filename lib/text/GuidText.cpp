#include "lib/text/GuidText.h"

#include "lib/memory/Bytes.h"
#include "lib/text/HexBytes.h"

namespace {

// One group of the registry form: its first character and its digit count.
struct GuidGroup {
  UINTN Start;
  UINTN Digits;
};

constexpr GuidGroup GuidGroups[] = {{0, 8}, {9, 4}, {14, 4}, {19, 4}, {24, 12}};

// Position of the hyphen after each group but the last.
constexpr UINTN HyphenAfter(const GuidGroup& group) {
  return group.Start + group.Digits;
}

} // namespace

EFI_STATUS ParseGuidText(const CHAR16* text, EFI_GUID* guid) {
  if (text == nullptr || guid == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  // The groups' bytes in text order: 4 + 2 + 2 + 2 + 6.
  UINT8 bytes[16];
  UINT8* next = bytes;
  constexpr UINTN GroupCount = sizeof GuidGroups / sizeof GuidGroups[0];
  for (UINTN index = 0; index < GroupCount; ++index) {
    const GuidGroup& group = GuidGroups[index];
    if (ParseHexBytes(text + group.Start, group.Digits, next, group.Digits / 2) != EFI_SUCCESS) {
      return EFI_UNSUPPORTED;
    }
    next += group.Digits / 2;
    if (index + 1 < GroupCount && text[HyphenAfter(group)] != u'-') {
      return EFI_UNSUPPORTED;
    }
  }
  EFI_GUID value;
  value.Data1 = static_cast<UINT32>(bytes[0]) << 24 | static_cast<UINT32>(bytes[1]) << 16 |
                static_cast<UINT32>(bytes[2]) << 8 | bytes[3];
  value.Data2 = static_cast<UINT16>(bytes[4] << 8 | bytes[5]);
  value.Data3 = static_cast<UINT16>(bytes[6] << 8 | bytes[7]);
  for (UINTN index = 0; index < 8; ++index) {
    value.Data4[index] = bytes[8 + index];
  }
  CopyBytes(guid, &value, sizeof value);
  return EFI_SUCCESS;
}
