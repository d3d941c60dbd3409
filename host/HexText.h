// Bytes as hexadecimal text and back, for the host tools, the simulation's
// call log and the tests: one encoder and one decoder for all of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace host {

// Bytes as lower-case hexadecimal, two digits a byte, no separators:
// "007fa0ff".
std::string BytesToHex(const void* bytes, std::size_t count);

// Bytes as lower-case hexadecimal with a space between bytes: "00 7f a0 ff".
std::string BytesToSpacedHex(const void* bytes, std::size_t count);

// "1 byte", "30 bytes".
std::string ByteCountText(std::size_t count);

// The value of a hexadecimal digit, either case; -1 for any other character.
int HexDigitValue(char c);

// Why a hexadecimal text could not be read.
enum class HexTextFault : std::uint8_t { None, NotADigit, OddDigitCount };

struct HexTextProblem {
  HexTextFault Fault = HexTextFault::None;
  // The 0-based index of the character that is not a digit (NotADigit).
  std::size_t Position = 0;
};

// Appends the bytes of a hexadecimal text (digits of either case; space,
// tab, CR and LF ignored) to *bytes. On the first character that is neither,
// or an odd count of digits, returns false with *problem saying which;
// *bytes then holds the pairs read before the fault.
bool HexToBytes(std::string_view text, std::vector<std::uint8_t>* bytes, HexTextProblem* problem);

} // namespace host
