// The names and numbers of load-option variables (Boot0001, BootOrder, ...)
// and of their order lists.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace host {

// True for a file name (any directory part ignored) of a load-option
// variable of the global GUID: Boot####, Driver#### or SysPrep#### with four
// upper-case hexadecimal digits, then "-" and the GUID.
bool IsLoadOptionVariableFileName(std::string_view path);

// The number of a load option's variable name: prefix ("Boot") and four
// upper-case hexadecimal digits; false for any other name.
bool ParseOptionName(std::string_view name, std::string_view prefix, std::uint16_t* number);

// A number of a load option written as four upper-case hexadecimal digits.
std::string OptionNumberText(std::uint16_t number);
// Reads one to four hexadecimal digits, either case.
bool ParseOptionNumber(std::string_view text, std::uint16_t* number);
// ParseOptionNumber, also after the prefix in any case ("Boot0001", the
// form boot list prints, for prefix "Boot").
bool ParseEntryNumber(std::string_view text, std::string_view prefix, std::uint16_t* number);

// A UINT16 array (BootOrder and the like) to and from its little-endian bytes.
bool DecodeNumberList(const std::vector<std::uint8_t>& data, std::vector<std::uint16_t>* numbers);
std::vector<std::uint8_t> EncodeNumberList(const std::vector<std::uint16_t>& numbers);

} // namespace host
