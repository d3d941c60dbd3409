/*
 * Turns a GUID, a time or a status into a pointer and a length. The text is either a constant or
 * built in the caller's scratch buffer, so a result must be used before that scratch is reused or
 * goes out of scope.
 */
#include "print/Conversions.h"

#include "lib/memory/Unaligned.h"
#include "print/Format.h"
#include "print/HexDigits.h"

namespace {

constexpr CHAR8 NullGuidText[] = "<null guid>";
constexpr CHAR8 NullTimeText[] = "<null time>";
constexpr UINTN LastWarning = 5;
constexpr UINTN LastNamedError = 33;

// Size counts the terminator, so "<null guid>" has Size 12 and gives length 11.
template <UINTN Size>
constexpr ConversionText FixedText(const CHAR8 (&text)[Size]) {
  return ConversionText{text, Size - 1};
}

ConversionText ScratchResult(const CHAR8* scratch, UINT64 length) {
  return ConversionText{scratch, static_cast<UINTN>(length)};
}

ConversionText NameText(const CHAR8* name) {
  UINTN length = 0;
  while (name[length] != 0) {
    ++length;
  }
  return ConversionText{name, length};
}

} // namespace

ConversionText GuidConversionText(UINT64 address, ScratchText& scratch) {
  if (address == 0) {
    return FixedText(NullGuidText);
  }
  // The text of "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x" with the
  // three numbers and eight bytes, written directly: this conversion prints
  // every GUID of every device path, so it skips a nested format pass.
  const UINT8* guid = reinterpret_cast<const UINT8*>(static_cast<UINTN>(address));
  // The returned pointer is the end of the text, which gives the length without a scan. The 36
  // characters and the terminator fit in the 38 of ScratchText.
  CHAR8* out = WriteGuidText(scratch, guid);
  *out = 0;
  return ScratchResult(scratch, static_cast<UINT64>(out - scratch));
}

ConversionText TimeConversionText(UINT64 address, ScratchText& scratch) {
  if (address == 0) {
    return FixedText(NullTimeText);
  }
  // EFI_TIME: Year (16 bits) at 0, then Month, Day, Hour, Minute bytes.
  const UINT8* time = reinterpret_cast<const UINT8*>(static_cast<UINTN>(address));
  // Month and day come before the year in the text but after it in memory, hence the order 2, 3,
  // 0. Even with out-of-range fields, such as month 255 and year 65535, the text is at most 22
  // characters and fits.
  const UINT64 length = FormatWithFlags(scratch, ScratchTextSize, 0, "%02d/%02d/%04d  %02d:%02d",
                                        static_cast<UINT32>(time[2]), static_cast<UINT32>(time[3]),
                                        static_cast<UINT32>(ReadUnaligned16(time)),
                                        static_cast<UINT32>(time[4]), static_cast<UINT32>(time[5]));
  return ScratchResult(scratch, length);
}

ConversionText StatusConversionText(EFI_STATUS status, ScratchText& scratch) {
  if (!EFI_ERROR(status) && status <= LastWarning) {
    return NameText(StatusNameTable[status]);
  }
  // Without the error bit the code indexes the names after the warnings: error 14 reads entry 19,
  // "Not Found".
  const EFI_STATUS code = status & ~EFI_ERROR_BIT;
  if (EFI_ERROR(status) && code >= 1 && code <= LastNamedError) {
    return NameText(StatusNameTable[code + LastWarning]);
  }
  // Reached by warnings above 5, by errors above 33 and by the error bit with code 0, which
  // without the lower bound would read entry 5, a warning's name.
  return ScratchResult(scratch, FormatWithFlags(scratch, ScratchTextSize, 0, "%08X", status));
}
