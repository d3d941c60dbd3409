#include "tools/devpath/boot/LoadOptionData.h"

#include "host/TextCodec.h"
#include "qev/DevicePath.hpp"
#include "tools/devpath/HostApi.h"

namespace devpath_boot {

namespace {

// What is wrong with a load option the listing cannot decode, without the
// offset, which it shows apart.
struct DecodeErrorText {
  qev::ErrorCode Code;
  const char* Text;
};

constexpr DecodeErrorText DecodeErrorTexts[] = {
    {qev::ErrorCode::NodeTooShort, "node Length below 4"},
    {qev::ErrorCode::NodeBeyondInput, "node runs past the end of the path list"},
    {qev::ErrorCode::MissingEnd, "no end-of-path node before the end of the path list"},
    {qev::ErrorCode::OutOfMemory, "out of memory"},
    {qev::ErrorCode::OptionTruncated, "load option shorter than its 6-byte header"},
    {qev::ErrorCode::DescriptionUnended, "Description not ended by a zero character"},
    {qev::ErrorCode::FilePathListBeyondInput, "FilePathListLength runs past the end of the data"},
};
static_assert(LoadOptionLayout::HeaderLength == 6, "the truncation text names the header length");

// A linear search of the table; a code without an entry there gets the general sentence at the
// end.
std::string DescribeDecodeError(qev::ErrorCode code) {
  for (const DecodeErrorText& entry : DecodeErrorTexts) {
    if (entry.Code == code) {
      return entry.Text;
    }
  }
  return "cannot decode the load option";
}

std::uint16_t Read16(const std::vector<std::uint8_t>& bytes, size_t offset) {
  return static_cast<std::uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

// The description of a load option: the UCS-2 text after the fixed fields to
// its zero, when the zero is there.
bool ReadDescription(const std::vector<std::uint8_t>& option, std::string* description) {
  std::u16string text;
  // The bound i + 1 keeps Read16 inside the data: a lone last byte is ignored, and an option
  // shorter than the description's offset skips the loop and returns false.
  for (size_t i = LoadOptionLayout::Description.Offset; i + 1 < option.size(); i += 2) {
    const std::uint16_t unit = Read16(option, i);
    if (unit == 0) {
      *description = host::Ucs2ToUtf8(text);
      return true;
    }
    text.push_back(static_cast<char16_t>(unit));
  }
  return false;
}

} // namespace

DecodedLoadOption DecodeLoadOption(const std::vector<std::uint8_t>& option) {
  DecodedLoadOption decoded;
  constexpr NodeField<UINT32> attributes = LoadOptionLayout::Attributes;
  // Taken before the full decode, so the attributes are known even when that fails.
  if (option.size() >= attributes.End()) {
    decoded.HasAttributes = true;
    decoded.Attributes = static_cast<std::uint32_t>(Read16(option, attributes.Offset)) |
                         (static_cast<std::uint32_t>(Read16(option, attributes.Offset + 2)) << 16);
  }
  qev::Result<qev::LoadOption> fields =
      devpath_tool::StopOnOutOfMemory(qev::DecodeLoadOption(option));
  // The description is tried again alone here, because a fault in the path list, such as a length
  // past the end, need not spoil the text before it. An error without a byte position is shown at
  // offset 0.
  if (!fields) {
    decoded.HasDescription = ReadDescription(option, &decoded.Description);
    decoded.Error = DescribeDecodeError(fields.Error().Code);
    decoded.ErrorOffset = fields.Error().Byte.value_or(0);
    return decoded;
  }
  qev::LoadOption value = std::move(fields).Value();
  for (const qev::Bytes& path : value.FilePaths) {
    // One line per path: a text that would hold a control character prints
    // in the generic form.
    const qev::Result<std::string> text =
        devpath_tool::StopOnOutOfMemory(qev::FormatPath(path, {.OneLine = true}));
    // A path that cannot be written as text ends the decode with Ok still false; the texts of
    // earlier paths stay in PathTexts, while HasDescription and PathBytes are not yet filled.
    if (!text) {
      decoded.Error = text.Error().Message;
      return decoded;
    }
    decoded.PathTexts.push_back(text.Value());
  }
  // The members are moved out of value after the loop, which still reads value.FilePaths.
  decoded.HasDescription = true;
  decoded.Description = std::move(value.Description);
  decoded.PathBytes = std::move(value.FilePaths);
  decoded.OptionalData = std::move(value.OptionalData);
  decoded.Ok = true;
  return decoded;
}

qev::Result<qev::Bytes> ParsePathText(std::string_view utf8) {
  // Keep this option equal to the one in StrictPathProblems, or the check would judge a text
  // differently from how it is parsed.
  return devpath_tool::StopOnOutOfMemory(qev::ParsePath(utf8, {.ListingSpellings = true}));
}

} // namespace devpath_boot
