/*
 * Runs FormatCore on a format and slots and reports what reached memory. Print surrounds the
 * output buffer with a known byte pattern, reads the text back up to its terminator, then scans
 * the whole allocation for changed bytes. Count makes the matching call with no buffer, so a test
 * can compare the two results.
 */
#include "FormatTestSupport.h"

#include <cstring>

namespace formattest {

namespace {

// Nonzero, so characters that were never written cannot pass for a terminator.
constexpr UINT8 Guard = 0xAB;
constexpr size_t GuardBytes = 32;

} // namespace

std::u16string Widen(const std::string& text) {
  std::u16string wide;
  // The unsigned type keeps byte 0xE9 as 0x00E9; a signed char would extend to 0xFFE9.
  for (unsigned char c : text) {
    wide += static_cast<char16_t>(c);
  }
  return wide;
}

Printed Print(UINTN flags, const std::string& format, const std::vector<UINT64>& slots,
              UINT64 size) {
  const size_t charSize = (flags & WideOutput) != 0 ? 2 : 1;
  std::vector<UINT8> storage(GuardBytes * 2 + size * charSize, Guard);
  UINT8* buffer = storage.data() + GuardBytes;
  const std::u16string wideFormat = Widen(format);
  const void* formatPointer =
      (flags & WideFormat) != 0 ? static_cast<const void*>(wideFormat.c_str()) : format.c_str();
  Printed printed{};
  printed.result =
      FormatCore(buffer, size, flags, formatPointer, ArgumentList{slots.data(), slots.size()});
  auto at = [&](UINT64 index) {
    if (charSize == 1) {
      return static_cast<char16_t>(buffer[index]);
    }
    char16_t unit;
    // Copies the unit because the storage is plain bytes, not char16_t objects.
    std::memcpy(&unit, buffer + index * 2, 2);
    return unit;
  };
  UINT64 length = 0;
  while (length < size && at(length) != 0) {
    printed.text += at(length++);
  }
  printed.terminated = length < size && at(length) == 0;
  // "abc" in CHAR16 covers (3 + 1) * 2 = 8 bytes. Without a terminator this is 0, so a changed
  // byte anywhere clears outsideIntact.
  const size_t written = printed.terminated ? (length + 1) * charSize : 0;
  printed.outsideIntact = true;
  for (size_t i = 0; i < storage.size(); ++i) {
    const bool inside = i >= GuardBytes && i < GuardBytes + written;
    if (!inside && storage[i] != Guard) {
      printed.outsideIntact = false;
    }
  }
  return printed;
}

UINT64 Count(UINTN flags, const std::string& format, const std::vector<UINT64>& slots) {
  const std::u16string wideFormat = Widen(format);
  const void* formatPointer =
      (flags & WideFormat) != 0 ? static_cast<const void*>(wideFormat.c_str()) : format.c_str();
  return FormatCore(nullptr, 0, flags | CountOnly, formatPointer,
                    ArgumentList{slots.data(), slots.size()});
}

} // namespace formattest
