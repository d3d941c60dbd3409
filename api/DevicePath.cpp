// The host API over the firmware library: UTF-8 to CHAR16 and back, pool
// blocks copied into standard containers and freed at once, and the
// library's error records turned into Error values (ConversionErrors.cpp).
// Load options are in LoadOptions.cpp.
#include "qev/DevicePath.hpp"

#include "QevVersion.h"
#include "api/Conversion.h"
#include "api/ListingSpellings.h"
#include "api/StrictReport.h"
#include "host/HexText.h"
#include "lib/memory/Unaligned.h"

namespace qev {

namespace internal {

namespace {

// The text of a successful conversion, its pool block freed.
std::string TakeText(const FormattedText& result) {
  // owned frees the block after the UTF-8 copy is made, also when that copy throws. TextLength
  // bounds the view, so no terminator is looked for.
  const PoolBlock owned{result.Text};
  return host::Ucs2ToUtf8(std::u16string_view(result.Text, result.TextLength));
}

} // namespace

// The text of data, or the error; *consumed is the length of the path (or
// the node) that was formatted.
Result<std::string> FormatBytes(ByteView data, FormatKind kind, FormatOptions options,
                                std::size_t* consumed) {
  const BOOLEAN displayOnly = options.DisplayOnly ? TRUE : FALSE;
  const BOOLEAN shortcuts = options.Shortcuts ? TRUE : FALSE;
  const UINT32 textOptions = options.OneLine ? TextFormatOneLine : 0;
  // The leading :: is needed for FormatLoadOption: inside this namespace the plain name finds the
  // API function of the same name, which hides the library's.
  const FormattedText result =
      kind == FormatKind::LoadOption
          ? ::FormatLoadOption(data.data(), data.size(), displayOnly, shortcuts, textOptions)
      : kind == FormatKind::Node
          ? FormatDevicePathNode(data.data(), data.size(), displayOnly, shortcuts, textOptions)
          : FormatDevicePath(data.data(), data.size(), displayOnly, shortcuts, textOptions);
  // On failure *consumed is left as it was, so callers read it only after checking the result.
  if (result.Status != EFI_SUCCESS) {
    return FormatError(result, options.ErrorOffsetBase);
  }
  *consumed = result.ConsumedBytes;
  return TakeText(result);
}

Result<std::string> FormatWhole(ByteView data, FormatKind kind, FormatOptions options) {
  std::size_t consumed = 0;
  Result<std::string> text = FormatBytes(data, kind, options, &consumed);
  if (text.Ok() && consumed != data.size()) {
    const std::size_t offset = options.ErrorOffsetBase + consumed;
    return ByteError(ErrorCode::BytesAfterEnd,
                     std::string("unexpected bytes after the ") +
                         (kind == FormatKind::Node ? "node" : "end-of-path node"),
                     offset);
  }
  return text;
}

} // namespace internal

namespace {

using internal::Convert;
using internal::FormatKind;
using internal::FormatWhole;
using internal::MakeError;
using internal::PoolBlock;
using internal::TextError;
using internal::Utf8Error;

// A text as written (UCS-2), the text the parser reads under the options,
// and the map of the characters read back to the characters written (empty
// when the two are the same).
struct TextToRead {
  std::u16string Written;
  std::u16string Read;
  std::vector<std::size_t> Positions;
};

Result<TextToRead> ReadText(std::string_view utf8, bool singleNode, ParseOptions options) {
  TextToRead text;
  host::Utf8Problem problem;
  if (!host::Utf8ToUcs2(utf8, &text.Written, &problem)) {
    return Utf8Error(problem);
  }
  if (options.ListingSpellings) {
    text.Read = TranslateListingSpellings(text.Written, singleNode, &text.Positions);
  } else {
    text.Read = text.Written;
  }
  return text;
}

// Moves the characters [*offset, *offset + *length) of the text read to the
// characters of the text as written that they came from.
void MapToWritten(const std::vector<std::size_t>& positions, UINTN* offset, UINTN* length) {
  // A translation adds an entry for the end even when the text is empty, so an empty map can only
  // mean that the text was read as it stands.
  if (positions.empty()) {
    return;
  }
  // An index past the map takes its last entry, which is the end of the text as written.
  const auto written = [&](UINTN index) {
    return static_cast<UINTN>(positions[index < positions.size() ? index : positions.size() - 1]);
  };
  // The end is mapped before *offset is overwritten, as it needs the old value. For "FvVol(...)"
  // read as "Fv(...)", offset 0 and length 2 become 0 and 5, since character 2, the "(", came from
  // index 5.
  const UINTN end = written(*offset + *length);
  *offset = written(*offset);
  *length = end - *offset;
}

Result<Bytes> Parse(std::string_view utf8, bool singleNode, ParseOptions options) {
  const Result<TextToRead> input = ReadText(utf8, singleNode, options);
  if (!input.Ok()) {
    return input.Error();
  }
  const auto& [text, read, positions] = input.Value();
  DevicePathTextResult result{};
  const EFI_STATUS status = singleNode ? ParseDeviceNodeText(read.c_str(), &result)
                                       : ParseDevicePathText(read.c_str(), &result);
  if (EFI_ERROR(status)) {
    UINTN noLength = 0;
    MapToWritten(positions, &result.ErrorOffset, &noLength);
    MapToWritten(positions, &result.NameOffset, &result.NameLength);
    return TextError(result, text);
  }
  const PoolBlock owned{result.Path};
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(result.Path);
  return Bytes(bytes, bytes + result.Size);
}

Result<std::vector<TextProblem>> Check(std::string_view utf8, bool singleNode,
                                       ParseOptions options) {
  const Result<TextToRead> input = ReadText(utf8, singleNode, options);
  if (!input.Ok()) {
    return input.Error();
  }
  const auto& [text, read, positions] = input.Value();
  const StrictProblems found = FindStrictProblems(read, singleNode);
  PlaceCursor cursor(text);
  std::vector<TextProblem> problems;
  for (PathProblem each : found.Shown) {
    UINTN noLength = 0;
    MapToWritten(positions, &each.Position, &noLength);
    MapToWritten(positions, &each.NameOffset, &each.NameLength);
    MapToWritten(positions, &each.ArgumentOffset, &each.ArgumentLength);
    TextProblem out;
    out.Message = qev::DescribeStrictProblem(each, text, cursor);
    out.Node = host::Ucs2ToUtf8(std::u16string_view(text).substr(
        each.NameOffset < text.size() ? each.NameOffset : text.size(), each.NameLength));
    const TextPlace place = cursor.At(each.Position);
    out.Character = place.Character;
    out.Byte = place.Byte;
    out.Warning = IsPathProblemWarning(each.Kind);
    problems.push_back(std::move(out));
  }
  if (found.More != 0) {
    TextProblem more;
    more.Message = MoreProblemsLine(found.More);
    problems.push_back(std::move(more));
  }
  return problems;
}

void AppendLittleEndian16(Bytes* bytes, char16_t value) {
  bytes->push_back(static_cast<std::uint8_t>(value));
  bytes->push_back(static_cast<std::uint8_t>(value >> 8));
}

} // namespace

const char* Version() noexcept {
  return QevVersion;
}

Result<Bytes> ParsePath(std::string_view text, ParseOptions options) noexcept {
  // Capturing by reference is enough, as Convert runs the lambda before it returns.
  return Convert([&] { return Parse(text, false, options); });
}

Result<Bytes> ParseNode(std::string_view text, ParseOptions options) noexcept {
  // true makes the whole text one node, so "/" and "," do not split it.
  return Convert([&] { return Parse(text, true, options); });
}

Result<std::vector<TextProblem>> CheckPathText(std::string_view text,
                                               ParseOptions options) noexcept {
  // The list may be empty or hold warnings only; the caller has to look at the entries, since Ok
  // alone does not mean the text has no problems.
  return Convert([&] { return Check(text, false, options); });
}

Result<std::vector<TextProblem>> CheckNodeText(std::string_view text,
                                               ParseOptions options) noexcept {
  return Convert([&] { return Check(text, true, options); });
}

Result<std::string> FormatPath(ByteView path, FormatOptions options) noexcept {
  // Bytes after the end-of-path node are an error here, unlike in the list walk of
  // SplitLoadOption.
  return Convert([&] { return FormatWhole(path, FormatKind::Path, options); });
}

Result<std::string> FormatNode(ByteView node, FormatOptions options) noexcept {
  return Convert([&] { return FormatWhole(node, FormatKind::Node, options); });
}

Result<Bytes> EncodeUcs2Text(std::string_view utf8) noexcept {
  return Convert([&]() -> Result<Bytes> {
    std::u16string text;
    host::Utf8Problem problem;
    if (!host::Utf8ToUcs2(utf8, &text, &problem)) {
      return Utf8Error(problem);
    }
    Bytes data;
    data.reserve(2 * text.size());
    for (const char16_t unit : text) {
      AppendLittleEndian16(&data, unit);
    }
    return data;
  });
}

Result<std::string> BytesToHex(ByteView bytes) noexcept {
  return Convert(
      [&]() -> Result<std::string> { return host::BytesToHex(bytes.data(), bytes.size()); });
}

Result<Bytes> HexToBytes(std::string_view text) noexcept {
  return Convert([&]() -> Result<Bytes> {
    Bytes bytes;
    host::HexTextProblem problem;
    if (host::HexToBytes(text, &bytes, &problem)) {
      return bytes;
    }
    // Handled apart because this fault concerns the text as a whole, so Character and Byte stay at
    // their defaults.
    if (problem.Fault == host::HexTextFault::OddDigitCount) {
      return MakeError(ErrorCode::OddHexDigitCount, "odd number of hexadecimal digits");
    }
    // The fault's character number counts UTF-8 characters, not bytes.
    std::size_t character = 1;
    // Counts the bytes before the fault that are not UTF-8 continuation bytes (10xxxxxx), starting
    // from 1. After three ASCII characters Position is 3 and the fault is character 4.
    for (std::size_t i = 0; i < problem.Position; ++i) {
      character += (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 ? 1 : 0;
    }
    Error error = MakeError(ErrorCode::InvalidHexDigit,
                            "not a hexadecimal digit '" +
                                host::EscapeFirstCharacter(text.substr(problem.Position)) +
                                "' at character " + std::to_string(character));
    error.Character = character;
    error.Byte = problem.Position;
    return error;
  });
}

} // namespace qev
