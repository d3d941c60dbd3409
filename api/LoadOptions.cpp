// Load options through the host API: decoded into their fields and file
// paths, encoded from them, and formatted as text.
#include "api/Conversion.h"
#include "lib/memory/Unaligned.h"
#include "uefi/LoadOption.h"

namespace qev {

// The public attribute bits are the layout's.
static_assert(LoadOptionActive == LOAD_OPTION_ACTIVE);
static_assert(LoadOptionForceReconnect == LOAD_OPTION_FORCE_RECONNECT);
static_assert(LoadOptionHidden == LOAD_OPTION_HIDDEN);
static_assert(LoadOptionCategoryApp == LOAD_OPTION_CATEGORY_APP);

namespace {

using internal::Convert;
using internal::FormatBytes;
using internal::FormatKind;
using internal::FormatWhole;
using internal::MakeError;
using internal::Utf8Error;

constexpr std::size_t LoadOptionHeaderSize = LoadOptionLayout::HeaderLength;
constexpr std::size_t FilePathListMaxLength = LoadOptionLayout::FilePathListMaxLength;

// Load option text with the CR LF line ends of the library as line feeds.
std::string WithLineFeeds(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A CR goes only when an LF follows it directly, so a lone CR or one at the very end stays:
    // "a\r\nb\r" becomes "a\nb\r". Testing i + 1 first keeps the look ahead inside the text.
    if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) {
      out += text[i];
    }
  }
  return out;
}

// count is in bytes, two to a character, and an odd last byte would be left out. The characters
// are read unaligned because bytes may start at any address.
std::string Ucs2Bytes(const std::uint8_t* bytes, std::size_t count) {
  std::u16string text;
  for (std::size_t i = 0; i + 1 < count; i += 2) {
    text += static_cast<char16_t>(ReadUnaligned16(bytes + i));
  }
  return host::Ucs2ToUtf8(text);
}

// A load option the library has checked: its fields and file paths.
Result<LoadOption> SplitLoadOption(ByteView data) {
  LoadOption option;
  option.Attributes = ReadUnaligned32(data.data() + LoadOptionLayout::Attributes.Offset);
  const std::size_t listLength =
      ReadUnaligned16(data.data() + LoadOptionLayout::FilePathListLength.Offset);
  std::size_t listStart = LoadOptionHeaderSize;
  // The scan for the description's zero character has no bound of its own: it relies on
  // DecodeLoadOption having had FormatBytes accept the data first.
  while (ReadUnaligned16(data.data() + listStart) != 0) {
    listStart += 2;
  }
  // listStart stands on the terminator here, so the difference is the description's length in
  // bytes without it. With a header of 6 bytes and the description "AB", the scan stops at 10, 4
  // bytes are converted, and the list begins at 12.
  option.Description =
      Ucs2Bytes(data.data() + LoadOptionHeaderSize, listStart - LoadOptionHeaderSize);
  listStart += 2;
  const std::size_t listEnd = listStart + listLength;
  // FormatBytes is called for consumed, the length of the path that starts at offset; its text is
  // dropped. The paths lie back to back with no count, so this is how the end of one and the start
  // of the next are found.
  for (std::size_t offset = listStart; offset < listEnd;) {
    std::size_t consumed = 0;
    const ByteView rest = data.subspan(offset, listEnd - offset);
    const Result<std::string> text =
        FormatBytes(rest, FormatKind::Path, {.ErrorOffsetBase = offset}, &consumed);
    if (!text.Ok()) {
      return text.Error();
    }
    option.FilePaths.emplace_back(rest.begin(), rest.begin() + consumed);
    offset += consumed;
  }
  // Optional data has no length field: it is whatever follows the list, and is empty when the list
  // ends the data.
  option.OptionalData.assign(data.begin() + listEnd, data.end());
  return option;
}

// Writes the low count bytes of value, lowest first, and drops the rest: 0x1234 with a count of 2
// gives the bytes 34 12.
void AppendLittleEndian(Bytes* bytes, std::uint32_t value, int count) {
  for (int i = 0; i < count; ++i) {
    bytes->push_back(static_cast<std::uint8_t>(value >> (8 * i)));
  }
}

} // namespace

Result<std::string> FormatLoadOption(ByteView data, FormatOptions options) noexcept {
  return Convert([&]() -> Result<std::string> {
    std::size_t consumed = 0;
    Result<std::string> text = FormatBytes(data, FormatKind::LoadOption, options, &consumed);
    if (!text.Ok()) {
      return text;
    }
    return WithLineFeeds(text.Value());
  });
}

Result<LoadOption> DecodeLoadOption(ByteView data) noexcept {
  return Convert([&]() -> Result<LoadOption> {
    // The library checks every field and path; only a checked option is split.
    std::size_t consumed = 0;
    const Result<std::string> text = FormatBytes(data, FormatKind::LoadOption, {}, &consumed);
    if (!text.Ok()) {
      return text.Error();
    }
    return SplitLoadOption(data);
  });
}

Result<Bytes> EncodeLoadOption(const LoadOption& option) noexcept {
  return Convert([&]() -> Result<Bytes> {
    std::u16string description;
    host::Utf8Problem problem;
    if (!host::Utf8ToUcs2(option.Description, &description, &problem)) {
      Error error = Utf8Error(problem);
      error.Message = "description: " + error.Message;
      return error;
    }
    if (option.FilePaths.empty()) {
      return MakeError(ErrorCode::NoFilePath, "a load option needs at least one file path");
    }
    std::size_t listLength = 0;
    for (std::size_t i = 0; i < option.FilePaths.size(); ++i) {
      // Each path has to format as a whole path by itself, because the encoded list marks no
      // borders between its paths. The text is dropped; an error is labelled with the path's
      // index, counted from 0.
      const Result<std::string> text = FormatWhole(option.FilePaths[i], FormatKind::Path, {});
      if (!text.Ok()) {
        Error error = text.Error();
        error.Message = "file path " + std::to_string(i) + ": " + error.Message;
        return error;
      }
      listLength += option.FilePaths[i].size();
    }
    // The length is written as 2 bytes below, where AppendLittleEndian would turn 65,536 into 0.
    if (listLength > FilePathListMaxLength) {
      return MakeError(ErrorCode::FilePathListTooLong,
                       "file paths of " + std::to_string(listLength) +
                           " bytes, more than FilePathListLength holds (65,535)");
    }
    Bytes data;
    AppendLittleEndian(&data, option.Attributes, 4);
    AppendLittleEndian(&data, static_cast<std::uint32_t>(listLength), 2);
    for (const char16_t character : description) {
      AppendLittleEndian(&data, character, 2);
    }
    // Written for an empty description too: SplitLoadOption finds the start of the file paths by
    // this zero character.
    AppendLittleEndian(&data, 0, 2);
    for (const Bytes& path : option.FilePaths) {
      data.insert(data.end(), path.begin(), path.end());
    }
    data.insert(data.end(), option.OptionalData.begin(), option.OptionalData.end());
    return data;
  });
}

} // namespace qev
