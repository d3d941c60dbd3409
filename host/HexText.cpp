/*
 * Encodes bytes through a table of digits, and decodes by holding the first digit of a pair until
 * its second arrives. The spaced form is built from the plain one, byte by byte.
 */
#include "host/HexText.h"

namespace host {

namespace {

constexpr char LowerDigits[] = "0123456789abcdef";

bool IsWhiteSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

} // namespace

std::string BytesToSpacedHex(const void* bytes, std::size_t count) {
  const auto* data = static_cast<const unsigned char*>(bytes);
  std::string hex;
  for (std::size_t i = 0; i < count; ++i) {
    hex += (i == 0 ? "" : " ") + BytesToHex(data + i, 1);
  }
  return hex;
}

std::string ByteCountText(std::size_t count) {
  return std::to_string(count) + (count == 1 ? " byte" : " bytes");
}

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  return -1;
}

std::string BytesToHex(const void* bytes, std::size_t count) {
  const auto* data = static_cast<const unsigned char*>(bytes);
  std::string hex;
  hex.reserve(2 * count);
  for (std::size_t i = 0; i < count; ++i) {
    // The high half comes first: 0x7f picks entry 7, then entry 15, giving "7f".
    hex += LowerDigits[data[i] >> 4];
    hex += LowerDigits[data[i] & 0xF];
  }
  return hex;
}

bool HexToBytes(std::string_view text, std::vector<std::uint8_t>* bytes, HexTextProblem* problem) {
  // The first digit of the current pair, or -1 while none is waiting. White space leaves it alone,
  // so "7 f" still reads as the one byte 0x7f.
  int high = -1;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (IsWhiteSpace(text[i])) {
      continue;
    }
    const int value = HexDigitValue(text[i]);
    if (value < 0) {
      *problem = {HexTextFault::NotADigit, i};
      return false;
    }
    if (high < 0) {
      high = value;
    } else {
      bytes->push_back(static_cast<std::uint8_t>(high * 16 + value));
      high = -1;
    }
  }
  // A digit still waiting at the end has no partner and is not stored.
  if (high >= 0) {
    *problem = {HexTextFault::OddDigitCount, text.size()};
    return false;
  }
  *problem = {};
  return true;
}

} // namespace host
