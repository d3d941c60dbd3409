/*
 * Turns load-option names, numbers and order lists from text or bytes into integers and back,
 * keeping no state between calls. ParseOptionName is the strict reader of variable names and
 * leaves the arithmetic to ParseOptionNumber, which ParseEntryNumber also uses for looser input.
 * IsLoadOptionVariableFileName cuts the GUID off a file name and gives the rest to
 * ParseOptionName. A parser that returns false leaves its output as it was.
 */
#include "host/BootVariables.h"

#include <cctype>

#include "host/HexText.h"
#include "host/VariableFiles.h"

namespace host {

namespace {

bool IsUpperHex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

} // namespace

bool ParseOptionName(std::string_view name, std::string_view prefix, std::uint16_t* number) {
  if (name.size() != prefix.size() + 4 || name.substr(0, prefix.size()) != prefix) {
    return false;
  }
  const std::string_view digits = name.substr(prefix.size());
  bool upperHex = true;
  for (const char c : digits) {
    upperHex &= IsUpperHex(c);
  }
  // The case check is needed because ParseOptionNumber also takes lower case: Boot000A passes
  // here, Boot000a does not.
  return upperHex && ParseOptionNumber(digits, number);
}

bool IsLoadOptionVariableFileName(std::string_view path) {
  const size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const std::string suffix = std::string("-") + GlobalVariableGuidName;
  // Without this check the subtraction below would wrap round and substr would throw.
  if (name.size() < suffix.size()) {
    return false;
  }
  const std::string_view guid = name.substr(name.size() - suffix.size());
  bool guidMatches = true;
  for (size_t i = 0; i < guid.size(); ++i) {
    // Only the file name's side is lowered, so the match relies on GlobalVariableGuidName being
    // lower case.
    guidMatches &= std::tolower(static_cast<unsigned char>(guid[i])) == suffix[i];
  }
  std::uint16_t number;
  const std::string_view option = name.substr(0, name.size() - suffix.size());
  for (const std::string_view prefix : {"Boot", "Driver", "SysPrep"}) {
    if (guidMatches && ParseOptionName(option, prefix, &number)) {
      return true;
    }
  }
  return false;
}

std::string OptionNumberText(std::uint16_t number) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string text(4, '0');
  for (int i = 3; i >= 0; --i) {
    text[static_cast<size_t>(i)] = digits[number & 0xF];
    number = static_cast<std::uint16_t>(number >> 4);
  }
  return text;
}

bool ParseOptionNumber(std::string_view text, std::uint16_t* number) {
  // Four digits are the most that 16 bits hold, so the narrowing at the end loses nothing: FFFF
  // gives 65535.
  if (text.empty() || text.size() > 4) {
    return false;
  }
  unsigned value = 0;
  for (const char c : text) {
    const int digit = HexDigitValue(c);
    if (digit < 0) {
      return false;
    }
    value = value * 16 + static_cast<unsigned>(digit);
  }
  *number = static_cast<std::uint16_t>(value);
  return true;
}

bool ParseEntryNumber(std::string_view text, std::string_view prefix, std::uint16_t* number) {
  // The prefix alone does not count as prefixed: "Boot" goes on whole and fails at its first "o".
  bool prefixed = text.size() > prefix.size();
  for (size_t i = 0; prefixed && i < prefix.size(); ++i) {
    prefixed = std::tolower(static_cast<unsigned char>(text[i])) ==
               std::tolower(static_cast<unsigned char>(prefix[i]));
  }
  return ParseOptionNumber(prefixed ? text.substr(prefix.size()) : text, number);
}

bool DecodeNumberList(const std::vector<std::uint8_t>& data, std::vector<std::uint16_t>* numbers) {
  if (data.size() % 2 != 0) {
    return false;
  }
  numbers->clear();
  for (size_t i = 0; i < data.size(); i += 2) {
    // Low byte first: the bytes 01 00 03 00 give 1, 3.
    numbers->push_back(static_cast<std::uint16_t>(data[i] | (data[i + 1] << 8)));
  }
  return true;
}

std::vector<std::uint8_t> EncodeNumberList(const std::vector<std::uint16_t>& numbers) {
  std::vector<std::uint8_t> data;
  for (const std::uint16_t number : numbers) {
    data.push_back(static_cast<std::uint8_t>(number & 0xFF));
    data.push_back(static_cast<std::uint8_t>(number >> 8));
  }
  return data;
}

} // namespace host
