// The texts of the %g (GUID), %t (time) and %r (status) conversions.
#pragma once

#include "uefi/Uefi.h"

// Room for one conversion text, terminator included: an ASCII work area
// local to the FormatCore call that converts.
inline constexpr UINTN ScratchTextSize = 38;
typedef CHAR8 ScratchText[ScratchTextSize];

// Status names: index 0 to 5 for success and warnings 1 to 5, index c + 5 for
// error c from 1 to 33.
inline constexpr const CHAR8* StatusNameTable[] = {
    "Success",
    "Warning Unknown Glyph",
    "Warning Delete Failure",
    "Warning Write Failure",
    "Warning Buffer Too Small",
    "Warning Stale Data",
    "Load Error",
    "Invalid Parameter",
    "Unsupported",
    "Bad Buffer Size",
    "Buffer Too Small",
    "Not Ready",
    "Device Error",
    "Write Protected",
    "Out of Resources",
    "Volume Corrupt",
    "Volume Full",
    "No Media",
    "Media changed",
    "Not Found",
    "Access Denied",
    "No Response",
    "No mapping",
    "Time out",
    "Not started",
    "Already started",
    "Aborted",
    "ICMP Error",
    "TFTP Error",
    "Protocol Error",
    "Incompatible Version",
    "Security Violation",
    "CRC Error",
    "End of Media",
    "Reserved (29)",
    "Reserved (30)",
    "End of File",
    "Invalid Language",
    "Compromised Data",
};
inline constexpr UINTN StatusNameCount = sizeof StatusNameTable / sizeof StatusNameTable[0];
static_assert(StatusNameCount == 39);

// An ASCII text and its length in characters.
struct ConversionText {
  const CHAR8* Text;
  UINTN Length;
};

// The GUID at address (read unaligned) as 8-4-4-4-12 upper-case hexadecimal
// digits built in scratch; "<null guid>" for a null address.
ConversionText GuidConversionText(UINT64 address, ScratchText& scratch);

// Month/day/year  hour:minute of the EFI_TIME at address (read unaligned);
// "<null time>" for a null address.
ConversionText TimeConversionText(UINT64 address, ScratchText& scratch);

// The status name from StatusNameTable, or the low 32 bits as eight
// upper-case hexadecimal digits for a status outside it.
ConversionText StatusConversionText(EFI_STATUS status, ScratchText& scratch);
