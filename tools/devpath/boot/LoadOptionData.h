// EFI_LOAD_OPTION (the data of Boot####, Driver#### and SysPrep####) as
// the boot commands show and read its parts, over the host API, which builds
// and splits the option itself (qev::EncodeLoadOption, qev::DecodeLoadOption).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "qev/DevicePath.hpp"
#include "uefi/LoadOption.h"

namespace devpath_boot {

// The attribute bits of the load-option layout.
inline constexpr std::uint32_t OptionActive = LOAD_OPTION_ACTIVE;
inline constexpr std::uint32_t OptionForceReconnect = LOAD_OPTION_FORCE_RECONNECT;
inline constexpr std::uint32_t OptionHidden = LOAD_OPTION_HIDDEN;
inline constexpr std::uint32_t OptionCategoryMask = LOAD_OPTION_CATEGORY;
inline constexpr std::uint32_t OptionCategoryApp = LOAD_OPTION_CATEGORY_APP;

struct DecodedLoadOption {
  bool Ok = false;
  // On failure: what is wrong and its byte offset in the option.
  std::string Error;
  size_t ErrorOffset = 0;
  // Known as soon as the option holds its Attributes field.
  bool HasAttributes = false;
  std::uint32_t Attributes = 0;
  // The description, also of an option that does not decode as a whole
  // when its part (a zero-ended UCS-2 text after the fixed fields) reads.
  bool HasDescription = false;
  std::string Description; // UTF-8
  std::vector<std::string> PathTexts;
  std::vector<std::vector<std::uint8_t>> PathBytes;
  std::vector<std::uint8_t> OptionalData;
};

// Splits the option with the host API, with the text of each path.
DecodedLoadOption DecodeLoadOption(const std::vector<std::uint8_t>& option);

// A device-path text (UTF-8) to its bytes with the host API's whole-path
// parser. File(PATH) is also read as the file-path node PATH, and
// FvVol(GUID) as Fv(GUID). On failure the error says what and at which
// character of the text (as the caller wrote it).
qev::Result<qev::Bytes> ParsePathText(std::string_view utf8);

} // namespace devpath_boot
