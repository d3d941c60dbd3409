// EFI_LOAD_OPTION (the data of Boot####, Driver#### and SysPrep####):
// built from its fields, split back into them, and the text of its parts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace devpath_boot {

inline constexpr std::uint32_t OptionActive = 0x00000001;
inline constexpr std::uint32_t OptionForceReconnect = 0x00000002;
inline constexpr std::uint32_t OptionHidden = 0x00000008;
inline constexpr std::uint32_t OptionCategoryMask = 0x00001F00;
inline constexpr std::uint32_t OptionCategoryApp = 0x00000100;

struct LoadOptionFields {
  std::uint32_t Attributes = OptionActive;
  std::u16string Description;
  // The device paths one after another, each with its end-of-path node.
  std::vector<std::uint8_t> FilePathList;
  std::vector<std::uint8_t> OptionalData;
};

// The option's bytes; false and *error when the path list passes the
// 65,535 bytes FilePathListLength can hold.
bool BuildLoadOption(const LoadOptionFields& fields, std::vector<std::uint8_t>* option,
                     std::string* error);

struct DecodedLoadOption {
  bool Ok = false;
  // On failure: what is wrong and its byte offset in the option.
  std::string Error;
  size_t ErrorOffset = 0;
  // Known as soon as the option has 4 bytes.
  bool HasAttributes = false;
  std::uint32_t Attributes = 0;
  std::string Description; // UTF-8
  std::vector<std::string> PathTexts;
  std::vector<std::vector<std::uint8_t>> PathBytes;
  std::vector<std::uint8_t> OptionalData;
};

// Checks the option with the library's load-option decoder and splits it.
DecodedLoadOption DecodeLoadOption(const std::vector<std::uint8_t>& option);

// How optional data reads: UCS-2 text (even size, every code unit
// printable, at most one trailing zero), printable ASCII (at most one
// trailing zero), or bytes. ASCII is tried first: ASCII text has no zero
// bytes, a UCS-2 text of Latin characters has one in every code unit.
struct OptionalDataText {
  enum Kind { Bytes, Ucs2, Ascii };
  Kind Encoding = Bytes;
  std::string Text; // UTF-8, without the trailing zero
  bool TrailingZero = false;
};
OptionalDataText ClassifyOptionalData(const std::vector<std::uint8_t>& data);

// A device-path text (UTF-8) to its bytes with the library's whole-path
// parser. File(PATH) is also read as the file-path node PATH, and
// FvVol(GUID) as Fv(GUID). On failure *error says what and at which
// character of the text (as the caller wrote it).
bool ParsePathText(std::string_view utf8, std::vector<std::uint8_t>* bytes, std::string* error);

// The strict check of a path text as ParsePathText reads it (File and FvVol
// translated): one line per problem, empty when the text means what it says.
std::vector<std::string> StrictPathProblems(std::string_view utf8);

// Bytes of hexadecimal text, white space ignored; *error names a fault.
bool HexToBytes(std::string_view text, std::vector<std::uint8_t>* bytes, std::string* error);

} // namespace devpath_boot
