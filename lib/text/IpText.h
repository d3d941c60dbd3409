// IPv4 and IPv6 address text.
#pragma once

#include "lib/text/TextLength.h"
#include "uefi/Uefi.h"

// Dotted decimal IPv4 text, with optional /prefix parts, into 4 bytes in text
// order. The output changes only on EFI_SUCCESS; EFI_UNSUPPORTED for
// malformed text, EFI_INVALID_PARAMETER for null arguments.
EFI_STATUS ParseIpv4Text(const CHAR16* text, UINT8* address);

// IPv6 text (groups, one double colon, optional /prefix) into 16 bytes in
// network order. Same status rules as ParseIpv4Text.
EFI_STATUS ParseIpv6Text(const CHAR16* text, UINT8* address);

// The counted forms: the Length characters of text, as if a zero followed.
EFI_STATUS ParseIpv4Span(TextSpan text, UINT8* address);
EFI_STATUS ParseIpv6Span(TextSpan text, UINT8* address);
