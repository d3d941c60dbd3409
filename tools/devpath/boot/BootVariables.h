// Firmware variables of the global-variable GUID kept one file per variable,
// as efivarfs does (a 4-byte little-endian attribute word, then the data),
// in efivarfs itself or in a plain directory, read and changed safely.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace devpath_boot {

// The global-variable GUID as efivarfs spells it in file names.
inline constexpr const char* GlobalVariableGuidName = "8be4df61-93ca-11d2-aa0d-00e098032b8c";
// Non-volatile, boot-service and runtime access: every variable we create.
inline constexpr std::uint32_t DefaultVariableAttributes = 7;
inline constexpr const char* SystemVariableDirectory = "/sys/firmware/efi/efivars";

struct Variable {
  std::uint32_t Attributes = DefaultVariableAttributes;
  std::vector<std::uint8_t> Data;
};

// The variable as efivarfs holds it in a file: the attribute word
// (little-endian), then the data.
std::vector<std::uint8_t> VariableFileBytes(const Variable& variable);

// Creates or replaces a regular file with the bytes; false and *error
// ("cannot write X: ...") otherwise.
bool WriteRegularFile(const std::string& path, const std::vector<std::uint8_t>& bytes,
                      std::string* error);

// True for a file name (any directory part ignored) of a load-option
// variable of the global GUID: Boot####, Driver#### or SysPrep#### with four
// upper-case hexadecimal digits, then "-" and the GUID.
bool IsLoadOptionVariableFileName(std::string_view path);

// A number of a load option written as four upper-case hexadecimal digits.
std::string OptionNumberText(std::uint16_t number);
// Reads one to four hexadecimal digits, either case.
bool ParseOptionNumber(std::string_view text, std::uint16_t* number);

// A UINT16 array (BootOrder and the like) to and from its little-endian bytes.
bool DecodeNumberList(const std::vector<std::uint8_t>& data, std::vector<std::uint16_t>* numbers);
std::vector<std::uint8_t> EncodeNumberList(const std::vector<std::uint16_t>& numbers);

class VariableDirectory {
public:
  // Opens DIR; false and *error when it does not exist or is no directory.
  bool Open(const std::string& directory, std::string* error);
  const std::string& Path() const { return directory_; }
  bool IsEfivarfs() const { return efivarfs_; }

  // Names (without the GUID) of the global-GUID variables in the directory;
  // false and *error when it cannot be listed.
  bool Names(std::vector<std::string>* names, std::string* error) const;

  // std::nullopt with an empty *error when the variable is absent; with a
  // message when it cannot be read or is shorter than the attribute word.
  std::optional<Variable> Read(const std::string& name, std::string* error) const;

  // Writes the variable as one whole file. On efivarfs: one write() of the
  // attributes and the data, with an immutable flag cleared first and set
  // again afterwards. Elsewhere: a temporary file in the directory renamed
  // over the old one, so a reader sees the old file or the new one.
  bool Write(const std::string& name, const Variable& variable, std::string* error);
  // Removes the variable (absent already is success).
  bool Remove(const std::string& name, std::string* error);

  // Test hook: the change-th Write or Remove (counted from 1) fails
  // without touching anything. 0 turns it off.
  void FailChange(unsigned change) { failChange_ = change; }
  // Test hook: write and remove as on efivarfs in any directory.
  void UseEfivarfsWrites() { efivarfs_ = true; }

private:
  std::string FilePath(const std::string& name) const;
  bool CountChange(std::string* error);

  std::string directory_;
  bool efivarfs_ = false;
  unsigned changes_ = 0;
  unsigned failChange_ = 0;
};

} // namespace devpath_boot
