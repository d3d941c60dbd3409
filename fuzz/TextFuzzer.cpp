// Fuzzes the text primitives: bounded length, decimal and hexadecimal
// numbers, hex byte strings, GUID, IPv4 and IPv6 text.
//
// Input: byte 0 mode (bit 0: the text is UTF-16LE byte pairs, otherwise one
// byte per character); bytes 1-2 the digit count for ParseHexBytes (0xFFFF
// means 1,000,001 and 0xFFFE means 1,000,000); byte 3 its output size (0xFF:
// exactly half the digit count); byte 4 the bound for TextLengthBounded (0:
// the text's length + 1); the rest is the text.
//
// Besides the sanitizers, each result is checked against what the
// declarations promise: values against a reference computed here, and no
// output written on failure.

#include <cstdio>
#include <cstring>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "lib/text/GuidText.h"
#include "lib/text/HexBytes.h"
#include "lib/text/IpText.h"
#include "lib/text/NumberParse.h"
#include "lib/text/TextLength.h"

namespace {

using qevfuzz::WideText;

constexpr UINT8 Canary = 0xA5;

bool IsDecimal(CHAR16 c) {
  return c >= u'0' && c <= u'9';
}
bool IsHex(CHAR16 c) {
  return IsDecimal(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}
unsigned HexValue(CHAR16 c) {
  return IsDecimal(c) ? c - u'0' : (c >= u'a' ? c - u'a' + 10 : c - u'A' + 10);
}

std::size_t ZeroIndex(const CHAR16* text) {
  std::size_t n = 0;
  while (text[n] != 0) {
    ++n;
  }
  return n;
}

// Value of the run of digits of the given radix that ends just before end,
// saturated past 64 bits: true when it fits.
bool RunValue(const CHAR16* start, const CHAR16* end, unsigned radix, UINT64* value) {
  const CHAR16* run = end;
  while (run > start && (radix == 10 ? IsDecimal(run[-1]) : IsHex(run[-1]))) {
    --run;
  }
  unsigned __int128 total = 0;
  for (; run < end; ++run) {
    total = total * radix + HexValue(*run);
    if (total > NumberMax) {
      return false;
    }
  }
  *value = static_cast<UINT64>(total);
  return true;
}

void CheckNumber(const WideText& text, bool hex) {
  const CHAR16* start = text.Data();
  const CHAR16* end = nullptr;
  UINT64 value = 0x1234;
  EFI_STATUS status =
      hex ? ParseHexText(start, &end, &value) : ParseDecimalText(start, &end, &value);
  UINT64 again = 0x5678;
  EFI_STATUS statusAgain =
      hex ? ParseHexText(start, nullptr, &again) : ParseDecimalText(start, nullptr, &again);
  QEV_FUZZ_CHECK(status == statusAgain);
  QEV_FUZZ_CHECK(value == again);
  QEV_FUZZ_CHECK(status == EFI_SUCCESS || status == EFI_UNSUPPORTED);
  std::size_t length = ZeroIndex(start);
  QEV_FUZZ_CHECK(end >= start && end <= start + length);
  unsigned radix = hex ? 16 : 10;
  UINT64 expected = 0;
  if (status == EFI_SUCCESS) {
    QEV_FUZZ_CHECK(!(hex ? IsHex(*end) : IsDecimal(*end)));
    QEV_FUZZ_CHECK(RunValue(start, end, radix, &expected));
    QEV_FUZZ_CHECK(value == expected);
  } else {
    QEV_FUZZ_CHECK(value == NumberMax);
    QEV_FUZZ_CHECK(hex ? IsHex(*end) : IsDecimal(*end));
    // The digits before end fit; with the digit at end they would not.
    QEV_FUZZ_CHECK(RunValue(start, end, radix, &expected));
    QEV_FUZZ_CHECK((static_cast<unsigned __int128>(expected) * radix + HexValue(*end)) > NumberMax);
  }
  if (hex) {
    QEV_FUZZ_CHECK(HexTextValue(start) == value);
  }
}

void CheckTextLength(const WideText& text, UINTN bound) {
  std::size_t length = ZeroIndex(text.Data());
  std::size_t expected = length < bound ? length : bound;
  QEV_FUZZ_CHECK(TextLengthBounded(text.Data(), bound) == expected);
  QEV_FUZZ_CHECK(TextLengthBounded(nullptr, bound) == 0);
  // Without a terminator in reach: a block of exactly bound characters.
  if (bound <= text.Length()) {
    std::unique_ptr<CHAR16[]> block(new CHAR16[bound]);
    std::memcpy(block.get(), text.Data(), bound * sizeof(CHAR16));
    QEV_FUZZ_CHECK(TextLengthBounded(block.get(), bound) == expected);
  }
}

void CheckHexBytes(const WideText& text, UINTN digitCount, UINTN outputSize) {
  std::vector<UINT8> output(outputSize == 0 ? 1 : outputSize, Canary);
  EFI_STATUS status = ParseHexBytes(text.Data(), digitCount, output.data(), outputSize);

  EFI_STATUS expected = EFI_SUCCESS;
  if (digitCount > 1000000 || digitCount % 2 != 0) {
    expected = EFI_INVALID_PARAMETER;
  } else if (outputSize < digitCount / 2) {
    expected = EFI_BUFFER_TOO_SMALL;
  } else {
    for (UINTN i = 0; i < digitCount; ++i) {
      if (!IsHex(text.Data()[i])) { // stops at the terminator at the latest
        expected = EFI_UNSUPPORTED;
        break;
      }
    }
  }
  QEV_FUZZ_CHECK(status == expected);
  UINTN written = status == EFI_SUCCESS ? digitCount / 2 : 0;
  for (UINTN k = 0; k < output.size(); ++k) {
    UINT8 want = k < written ? static_cast<UINT8>(HexValue(text.Data()[2 * k]) * 16 +
                                                  HexValue(text.Data()[2 * k + 1]))
                             : Canary;
    QEV_FUZZ_CHECK(output[k] == want);
  }
  QEV_FUZZ_CHECK(ParseHexBytes(nullptr, digitCount, output.data(), outputSize) ==
                 EFI_INVALID_PARAMETER);
}

void CheckGuid(const WideText& text) {
  EFI_GUID guid;
  std::memset(&guid, Canary, sizeof guid);
  EFI_STATUS status = ParseGuidText(text.Data(), &guid);

  // Reference: 8-4-4-4-12 digits, hyphens at 8, 13, 18 and 23.
  const CHAR16* t = text.Data();
  bool valid = true;
  UINT8 digits[16] = {};
  std::size_t digit = 0;
  for (std::size_t i = 0; i < 36 && valid; ++i) {
    bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
    if (hyphen) {
      valid = t[i] == u'-';
    } else if (IsHex(t[i])) {
      digits[digit / 2] = static_cast<UINT8>(digits[digit / 2] * 16 + HexValue(t[i]));
      ++digit;
    } else {
      valid = false; // the terminator stops the scan here at the latest
    }
  }
  if (!valid) {
    QEV_FUZZ_CHECK(status == EFI_UNSUPPORTED);
    const UINT8* bytes = reinterpret_cast<const UINT8*>(&guid);
    for (std::size_t i = 0; i < sizeof guid; ++i) {
      QEV_FUZZ_CHECK(bytes[i] == Canary);
    }
    return;
  }
  QEV_FUZZ_CHECK(status == EFI_SUCCESS);
  UINT8 expected[16] = {digits[3],  digits[2],  digits[1],  digits[0], digits[5],  digits[4],
                        digits[7],  digits[6],  digits[8],  digits[9], digits[10], digits[11],
                        digits[12], digits[13], digits[14], digits[15]};
  QEV_FUZZ_CHECK(std::memcmp(&guid, expected, sizeof expected) == 0);
}

WideText AsciiText(const char* ascii) {
  std::vector<CHAR16> units;
  for (; *ascii != 0; ++ascii) {
    units.push_back(static_cast<CHAR16>(*ascii));
  }
  return WideText::FromUnits(units.data(), units.size());
}

void CheckIpv4(const WideText& text) {
  UINT8 address[4] = {Canary, Canary, Canary, Canary};
  EFI_STATUS status = ParseIpv4Text(text.Data(), address);
  QEV_FUZZ_CHECK(status == EFI_SUCCESS || status == EFI_UNSUPPORTED);
  if (status != EFI_SUCCESS) {
    for (UINT8 byte : address) {
      QEV_FUZZ_CHECK(byte == Canary);
    }
    return;
  }
  // The address prints back as dotted decimal text that parses to itself.
  char printed[32];
  std::snprintf(printed, sizeof printed, "%u.%u.%u.%u", address[0], address[1], address[2],
                address[3]);
  UINT8 reparsed[4] = {};
  QEV_FUZZ_CHECK(ParseIpv4Text(AsciiText(printed).Data(), reparsed) == EFI_SUCCESS);
  QEV_FUZZ_CHECK(std::memcmp(address, reparsed, 4) == 0);
}

void CheckIpv6(const WideText& text) {
  UINT8 address[16];
  std::memset(address, Canary, sizeof address);
  EFI_STATUS status = ParseIpv6Text(text.Data(), address);
  QEV_FUZZ_CHECK(status == EFI_SUCCESS || status == EFI_UNSUPPORTED);
  if (status != EFI_SUCCESS) {
    for (UINT8 byte : address) {
      QEV_FUZZ_CHECK(byte == Canary);
    }
    return;
  }
  // All eight groups, and the form with the longest zero run as ::, both
  // parse back to the same address.
  char full[64];
  std::size_t used = 0;
  for (int g = 0; g < 8; ++g) {
    used += std::snprintf(full + used, sizeof full - used, g == 0 ? "%x" : ":%x",
                          address[2 * g] << 8 | address[2 * g + 1]);
  }
  UINT8 reparsed[16] = {};
  QEV_FUZZ_CHECK(ParseIpv6Text(AsciiText(full).Data(), reparsed) == EFI_SUCCESS);
  QEV_FUZZ_CHECK(std::memcmp(address, reparsed, 16) == 0);

  int bestStart = -1, bestLength = 0;
  for (int g = 0; g < 8;) {
    int run = 0;
    while (g + run < 8 && address[2 * (g + run)] == 0 && address[2 * (g + run) + 1] == 0) {
      ++run;
    }
    if (run > bestLength) {
      bestStart = g;
      bestLength = run;
    }
    g += run == 0 ? 1 : run;
  }
  if (bestStart < 0) {
    return;
  }
  char compressed[64];
  used = 0;
  for (int g = 0; g < bestStart; ++g) {
    used += std::snprintf(compressed + used, sizeof compressed - used,
                          "%x:", address[2 * g] << 8 | address[2 * g + 1]);
  }
  used += std::snprintf(compressed + used, sizeof compressed - used, bestStart == 0 ? "::" : ":");
  for (int g = bestStart + bestLength; g < 8; ++g) {
    used += std::snprintf(compressed + used, sizeof compressed - used,
                          g == bestStart + bestLength ? "%x" : ":%x",
                          address[2 * g] << 8 | address[2 * g + 1]);
  }
  std::memset(reparsed, 0x11, sizeof reparsed);
  QEV_FUZZ_CHECK(ParseIpv6Text(AsciiText(compressed).Data(), reparsed) == EFI_SUCCESS);
  QEV_FUZZ_CHECK(std::memcmp(address, reparsed, 16) == 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qevfuzz::ByteReader reader(data, size);
  bool wide = (reader.U8() & 1) != 0;
  UINTN digitCount = reader.U16();
  if (digitCount == 0xFFFF) {
    digitCount = 1000001;
  } else if (digitCount == 0xFFFE) {
    digitCount = 1000000;
  }
  UINT8 sizeByte = reader.U8();
  UINTN outputSize = sizeByte == 0xFF ? digitCount / 2 : sizeByte;
  if (outputSize > 4096) {
    outputSize = 4096;
  }
  UINTN bound = reader.U8();
  std::size_t taken = 0;
  const std::uint8_t* rest = reader.Rest(&taken);
  WideText text = WideText::FromBytes(rest, taken, wide);
  if (bound == 0) {
    bound = text.Length() + 1;
  }

  qevfuzz::PoolScope pool;
  CheckTextLength(text, bound);
  CheckNumber(text, false);
  CheckNumber(text, true);
  for (std::size_t i = 0; i < text.Length(); ++i) {
    if (IsHex(text.Data()[i])) {
      QEV_FUZZ_CHECK(HexDigitValue(text.Data()[i]) == HexValue(text.Data()[i]));
    } else {
      (void)HexDigitValue(text.Data()[i]);
    }
  }
  CheckHexBytes(text, digitCount, outputSize);
  CheckGuid(text);
  CheckIpv4(text);
  CheckIpv6(text);
  return 0;
}
