// The host API over the firmware library: UTF-8 to CHAR16 and back, pool
// blocks copied into standard containers and freed at once, and the
// library's error records turned into Error values.
#include "qev/DevicePath.hpp"

#include "QevVersion.h"
#include "api/Errors.h"
#include "api/HostBootServices.h"
#include "api/ListingSpellings.h"
#include "api/StrictReport.h"
#include "devpath/format/FormatDevicePath.h"
#include "devpath/parse/DevicePathText.h"
#include "host/TextCodec.h"
#include "lib/memory/Unaligned.h"
#include "uefi/LoadOption.h"
#include "uefi/ModuleGlobals.h"

namespace qev {

namespace {

// Description starts right behind this header: 4 bytes of Attributes and 2 of FilePathListLength,
// which EncodeLoadOption writes in that order.
constexpr std::size_t LoadOptionHeaderSize = LoadOptionLayout::HeaderLength;
constexpr std::size_t FilePathListMaxLength = LoadOptionLayout::FilePathListMaxLength;

using internal::MakeError;
using internal::OutOfMemoryError;

// Frees a pool block of a successful conversion when the copy is made (or
// the copy runs out of memory).
struct PoolBlock {
  // A plain pointer, so a copy of a PoolBlock would free the block a second time; users keep it as
  // a const local.
  void* Block;
  // Needs ModuleBootServices to be set, which Convert sees to before a conversion can get a block
  // from the library.
  ~PoolBlock() { ModuleBootServices->FreePool(Block); }
};

// Runs a conversion with the host boot services in place; host memory
// running out becomes an OutOfMemory error.
template <typename Conversion>
auto Convert(Conversion conversion) noexcept -> decltype(conversion()) {
  // Comes first because the library allocates through ModuleBootServices while the conversion
  // runs.
  UseHostBootServices();
  // Only std::bad_alloc is turned into an Error. Convert is noexcept, so another exception, such
  // as std::out_of_range from substr, would end the process; the helpers below clamp offsets for
  // that reason.
  return internal::CatchOutOfMemory(conversion);
}

// UTF-8 offset of the first byte of the character at UTF-16 index (0-based)
// of text; each half of a surrogate pair stands for 2 of its 4 bytes.
std::size_t Utf8Offset(const std::u16string& text, std::size_t index) {
  // For "a€b" and index 2 this adds 1 and 3, giving offset 4. An index past the end gives the
  // length of the whole text in UTF-8.
  std::size_t offset = 0;
  for (std::size_t i = 0; i < index && i < text.size(); ++i) {
    const bool surrogate = text[i] >= 0xD800 && text[i] <= 0xDFFF;
    offset += text[i] < 0x80 ? 1 : text[i] < 0x800 || surrogate ? 2 : 3;
  }
  return offset;
}

// Callers come here only after Utf8ToUcs2 has returned false, so Problem holds a real fault and is
// a valid index into Codes. Kinds 0 and 1 share one code.
Error Utf8Error(const host::Utf8Problem& problem) {
  // Indexed by Utf8Problem::Kind (None never reaches here).
  static constexpr ErrorCode Codes[] = {ErrorCode::InvalidUtf8, ErrorCode::InvalidUtf8,
                                        ErrorCode::NulCharacter};
  Error error = MakeError(Codes[problem.Problem], host::DescribeUtf8Problem(problem));
  error.Character = problem.Character;
  error.Byte = problem.Byte;
  return error;
}

// Pairs a parser error with the public code TextError reports for it.
struct TextErrorRow {
  DevicePathTextError Error;
  ErrorCode Code;
};

// Searched by value, so the order of rows is free. A parser error needs a row here for its code
// and a case in DescribeTextError for its message.
constexpr TextErrorRow TextErrorRows[] = {
    {DevicePathTextError::EmptyNode, ErrorCode::EmptyNode},
    {DevicePathTextError::UnknownNodeName, ErrorCode::UnknownNodeName},
    {DevicePathTextError::MissingCloseParenthesis, ErrorCode::MissingCloseParenthesis},
    {DevicePathTextError::TextAfterNode, ErrorCode::TextAfterNode},
    {DevicePathTextError::NodeNotBuilt, ErrorCode::NodeNotBuilt},
    {DevicePathTextError::DnsWithoutAddress, ErrorCode::DnsWithoutAddress},
    {DevicePathTextError::OutOfMemory, ErrorCode::OutOfMemory},
    {DevicePathTextError::EndOfPathInText, ErrorCode::EndOfPathInText},
};

// One line naming what went wrong in text and where.
// The node's name is quoted with control characters escaped and a long one
// cut, so the message stays one line.
std::string DescribeTextError(const DevicePathTextResult& result, const std::u16string& text,
                              std::u16string_view nameText) {
  // text must be the text as written, with ErrorOffset already mapped to it, or the number points
  // at the wrong character.
  const std::string at =
      " at character " + std::to_string(host::CharacterNumber(text, result.ErrorOffset));
  const std::string quoted = host::QuoteForMessage(nameText);
  const std::string node = result.FilePathNode ? "file-path node" : "node " + quoted;
  switch (result.Error) {
  case DevicePathTextError::EmptyNode:
    return "empty node" + at;
  case DevicePathTextError::UnknownNodeName:
    return "unknown node name " + quoted + at;
  case DevicePathTextError::MissingCloseParenthesis:
    return "missing \")\" for node " + quoted + at;
  case DevicePathTextError::TextAfterNode:
    return "unexpected text after node " + quoted + at;
  case DevicePathTextError::NodeNotBuilt:
    // A file-path node's message names the length alone, while for other nodes the parser's error
    // leaves two causes open and the message gives both.
    return result.FilePathNode
               ? "file-path node" + at + " is longer than 65,535 bytes"
               : "cannot build " + node + at + ": out of memory or longer than 65,535 bytes";
  case DevicePathTextError::DnsWithoutAddress:
    return node + at + " has no server address";
  case DevicePathTextError::OutOfMemory:
    return "out of memory at " + node + at;
  case DevicePathTextError::EndOfPathInText:
    return node + at + " is an end-of-path node in the text (the parser adds it)";
  case DevicePathTextError::InvalidParameter:
  case DevicePathTextError::None:
    break;
  }
  // Reached for InvalidParameter and None, which have no wording of their own.
  return "cannot convert the text";
}

// Expects offsets that already refer to text. Parse maps them first when the parser read a
// translated copy.
Error TextError(const DevicePathTextResult& result, const std::u16string& text) {
  // substr throws for a start beyond the end, so the offset is clamped to the text's size and then
  // yields an empty name. A length that is too long is cut by substr itself.
  const std::u16string_view nameText = std::u16string_view(text).substr(
      result.NameOffset < text.size() ? result.NameOffset : text.size(), result.NameLength);
  const std::string name = host::Ucs2ToUtf8(nameText);
  ErrorCode code = ErrorCode::OutOfMemory;
  for (const TextErrorRow& row : TextErrorRows) {
    if (row.Error == result.Error) {
      code = row.Code;
    }
  }
  Error error = MakeError(code, DescribeTextError(result, text, nameText));
  error.Node = name;
  error.Character = host::CharacterNumber(text, result.ErrorOffset);
  // Byte counts in the caller's UTF-8, Character in whole characters, so the two part ways after
  // the first non-ASCII character.
  error.Byte = Utf8Offset(text, result.ErrorOffset);
  return error;
}

// The text the parser reads under options; *positions maps its characters
// back to text (empty when it is text itself).
std::u16string TextToRead(const std::u16string& text, bool singleNode, ParseOptions options,
                          std::vector<std::size_t>* positions) {
  // An empty map means "no translation"; MapToWritten relies on that and leaves offsets alone.
  positions->clear();
  return options.ListingSpellings ? TranslateListingSpellings(text, singleNode, positions) : text;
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

// Goes from UTF-8 to UTF-16, optionally through the listing translation, to the library's parser,
// and copies the resulting pool block into Bytes. With singleNode the text is one node and is not
// split at separators.
Result<Bytes> Parse(std::string_view utf8, bool singleNode, ParseOptions options) {
  std::u16string text;
  host::Utf8Problem problem;
  if (!host::Utf8ToUcs2(utf8, &text, &problem)) {
    return Utf8Error(problem);
  }
  std::vector<std::size_t> positions;
  // The parser sees read, while errors are reported against text; positions links the two.
  const std::u16string read = TextToRead(text, singleNode, options, &positions);
  DevicePathTextResult result{};
  const EFI_STATUS status = singleNode ? ParseDeviceNodeText(read.c_str(), &result)
                                       : ParseDevicePathText(read.c_str(), &result);
  if (EFI_ERROR(status)) {
    // ErrorOffset is a single point, so it is mapped with a length of zero that is then dropped.
    UINTN noLength = 0;
    MapToWritten(positions, &result.ErrorOffset, &noLength);
    MapToWritten(positions, &result.NameOffset, &result.NameLength);
    return TextError(result, text);
  }
  // Made only after the error check, because Path is taken over as a block to free on success
  // alone.
  const PoolBlock owned{result.Path};
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(result.Path);
  // The copy is complete before owned is destroyed, so it reads a live block. If the copy runs out
  // of memory, owned still frees the block on the way to CatchOutOfMemory.
  return Bytes(bytes, bytes + result.Size);
}

// Takes the same path as Parse up to the text read, then asks for a list of problems instead of
// stopping at the first. Problems found are a successful result; an Error means bad UTF-8 or no
// memory.
Result<std::vector<TextProblem>> Check(std::string_view utf8, bool singleNode,
                                       ParseOptions options) {
  std::u16string text;
  host::Utf8Problem problem;
  if (!host::Utf8ToUcs2(utf8, &text, &problem)) {
    return Utf8Error(problem);
  }
  std::vector<std::size_t> positions;
  const std::u16string read = TextToRead(text, singleNode, options, &positions);
  const StrictProblems found = FindStrictProblems(read, singleNode);
  // One cursor serves the loop. It remembers its last place, so nearby problems don't cause a
  // recount from the start of the text.
  PlaceCursor cursor(text);
  std::vector<TextProblem> problems;
  // Taken by value because its offsets are rewritten below.
  for (StrictProblem each : found.Shown) {
    UINTN noLength = 0;
    // All three positions must be mapped before DescribeStrictProblem runs, as it cuts its quotes
    // out of text and not out of read.
    MapToWritten(positions, &each.Position, &noLength);
    MapToWritten(positions, &each.NameOffset, &each.NameLength);
    MapToWritten(positions, &each.ArgumentOffset, &each.ArgumentLength);
    TextProblem out;
    out.Message = qev::DescribeStrictProblem(each, text, cursor);
    // The start is clamped as in TextError, since substr would throw on a start past the end.
    out.Node = host::Ucs2ToUtf8(std::u16string_view(text).substr(
        each.NameOffset < text.size() ? each.NameOffset : text.size(), each.NameLength));
    const TextPlace place = cursor.At(each.Position);
    out.Character = place.Character;
    out.Byte = place.Byte;
    out.Warning = IsStrictWarning(each.Kind);
    problems.push_back(std::move(out));
  }
  // The closing entry carries a message alone; its other fields keep their defaults, so it points
  // at no place in the text.
  if (found.More != 0) {
    TextProblem more;
    more.Message = MoreProblemsLine(found.More);
    problems.push_back(std::move(more));
  }
  return problems;
}

// Ties a formatter error to its public code and to the two halves of its message.
struct FormatErrorRow {
  TextFormatError Error;
  ErrorCode Code;
  const char* Before; // the message is Before, " at byte N", After
  const char* After;
};

// Before and After enclose the offset: a load option cut off at byte 3 reads "load option shorter
// than its 6-byte header (data ends at byte 3)".
constexpr FormatErrorRow FormatErrorRows[] = {
    {TextFormatNodeTooShort, ErrorCode::NodeTooShort, "node Length below 4", ""},
    {TextFormatNodeBeyondInput, ErrorCode::NodeBeyondInput, "node runs past the end of the input",
     ""},
    {TextFormatMissingEnd, ErrorCode::MissingEnd, "no end-of-path node before the end of the input",
     ""},
    {TextFormatOptionTruncated, ErrorCode::OptionTruncated,
     "load option shorter than its 6-byte header (data ends", ")"},
    {TextFormatDescriptionUnended, ErrorCode::DescriptionUnended,
     "load option Description not ended by a zero character (starts", ")"},
    {TextFormatFilePathListBeyondInput, ErrorCode::FilePathListBeyondInput,
     "FilePathListLength runs past the end of the data (field", ")"},
};

Error ByteError(ErrorCode code, std::string message, std::size_t offset) {
  Error error = MakeError(code, std::move(message));
  error.Byte = offset;
  return error;
}

// base is where the formatted bytes start in the caller's larger data, so with base 40 an error at
// 4 is reported as byte 44, in the message and in Byte alike.
Error FormatError(const FormattedText& result, std::size_t base) {
  const std::size_t offset = base + result.ErrorOffset;
  for (const FormatErrorRow& row : FormatErrorRows) {
    if (row.Error == result.Error) {
      // The inner parentheses build a std::string first; without them two char pointers would be
      // added, which does not compile.
      return ByteError(row.Code, row.Before + (" at byte " + std::to_string(offset)) + row.After,
                       offset);
    }
  }
  // An error without a row is reported as out of memory.
  return OutOfMemoryError();
}

// The text of a successful conversion, its pool block freed.
std::string TakeText(const FormattedText& result) {
  // owned frees the block after the UTF-8 copy is made, also when that copy throws. TextLength
  // bounds the view, so no terminator is looked for.
  const PoolBlock owned{result.Text};
  return host::Ucs2ToUtf8(std::u16string_view(result.Text, result.TextLength));
}

// Picks the library formatter in FormatBytes; FormatWhole is used with Path and Node only.
enum class FormatKind { Path, Node, LoadOption };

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

// For input that must be exactly one path or node. FormatBytes accepts bytes behind it, and this
// turns them into an error.
Result<std::string> FormatWhole(ByteView data, FormatKind kind, FormatOptions options) {
  std::size_t consumed = 0;
  Result<std::string> text = FormatBytes(data, kind, options, &consumed);
  // With 30 bytes of data and a path that ends after 24, the text is dropped and the error names
  // byte 24, plus ErrorOffsetBase.
  if (text.Ok() && consumed != data.size()) {
    const std::size_t offset = options.ErrorOffsetBase + consumed;
    return ByteError(ErrorCode::BytesAfterEnd,
                     std::string("unexpected bytes after the ") +
                         (kind == FormatKind::Node ? "node" : "end-of-path node") + " at byte " +
                         std::to_string(offset),
                     offset);
  }
  return text;
}

// Load option text with the CR LF line ends of the library as line feeds.
std::string WithLineFeeds(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Drops a CR only when an LF follows, so "a\r\nb" becomes "a\nb" while a lone CR stays.
    if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) {
      out += text[i];
    }
  }
  return out;
}

// count is in bytes. The bytes may start at an odd address, hence the unaligned reads, and a last
// odd byte is left out.
std::string Ucs2Bytes(const std::uint8_t* bytes, std::size_t count) {
  std::u16string text;
  for (std::size_t i = 0; i + 1 < count; i += 2) {
    text += static_cast<char16_t>(ReadUnaligned16(bytes + i));
  }
  return host::Ucs2ToUtf8(text);
}

// A load option the library has checked: its fields and file paths.
Result<LoadOption> SplitLoadOption(ByteView data) {
  // data must have passed the library's load option formatter, as DecodeLoadOption ensures. The
  // reads below have no bounds checks of their own.
  LoadOption option;
  option.Attributes = ReadUnaligned32(data.data() + LoadOptionLayout::Attributes.Offset);
  const std::size_t listLength =
      ReadUnaligned16(data.data() + LoadOptionLayout::FilePathListLength.Offset);
  std::size_t listStart = LoadOptionHeaderSize;
  // Ends because the checked Description is known to hold its zero character. For "Hi" the units
  // lie at 6 and 8 and listStart stops on the zero at 10.
  while (ReadUnaligned16(data.data() + listStart) != 0) {
    listStart += 2;
  }
  option.Description =
      Ucs2Bytes(data.data() + LoadOptionHeaderSize, listStart - LoadOptionHeaderSize);
  // Steps over the zero character, so in the "Hi" example the list starts at 12; a list of 24
  // bytes would then end at 36.
  listStart += 2;
  const std::size_t listEnd = listStart + listLength;
  // The list may hold several paths one after another. Formatting one tells where it ends through
  // consumed, and the next starts there; the text itself is not used.
  for (std::size_t offset = listStart; offset < listEnd;) {
    std::size_t consumed = 0;
    const ByteView rest = data.subspan(offset, listEnd - offset);
    // The base makes an error's offset count from the start of the load option and not from this
    // path.
    const Result<std::string> text =
        FormatBytes(rest, FormatKind::Path, {.ErrorOffsetBase = offset}, &consumed);
    if (!text.Ok()) {
      return text.Error();
    }
    option.FilePaths.emplace_back(rest.begin(), rest.begin() + consumed);
    offset += consumed;
  }
  // Optional data has no length field: it is whatever follows the file path list, possibly
  // nothing.
  option.OptionalData.assign(data.begin() + listEnd, data.end());
  return option;
}

// Writes the low count bytes, lowest first, and drops higher ones: 0x12345678 with count 2 gives
// 78 56. Callers check the range beforehand.
void AppendLittleEndian(Bytes* bytes, std::uint32_t value, int count) {
  for (int i = 0; i < count; ++i) {
    bytes->push_back(static_cast<std::uint8_t>(value >> (8 * i)));
  }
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

Result<std::string> FormatLoadOption(ByteView data, FormatOptions options) noexcept {
  // The return type is spelled out because the lambda returns both a Result and a plain string.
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
    // Run for its checks; the text is thrown away. SplitLoadOption depends on this having
    // succeeded.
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
    // A NUL in the description is refused along with bad UTF-8, since a decoder would take it as
    // the end of Description.
    if (!host::Utf8ToUcs2(option.Description, &description, &problem)) {
      Error error = Utf8Error(problem);
      error.Message = "description: " + error.Message;
      return error;
    }
    // The public rule is at least one path, so an empty list is refused before anything is
    // written.
    if (option.FilePaths.empty()) {
      return MakeError(ErrorCode::NoFilePath, "a load option needs at least one file path");
    }
    std::size_t listLength = 0;
    for (std::size_t i = 0; i < option.FilePaths.size(); ++i) {
      // Formatting serves as validation: the bytes must be one complete path with nothing behind
      // its end node. Otherwise a decoder would split the list at other places than the caller
      // did. The index in the message counts from 0.
      const Result<std::string> text = FormatWhole(option.FilePaths[i], FormatKind::Path, {});
      if (!text.Ok()) {
        Error error = text.Error();
        error.Message = "file path " + std::to_string(i) + ": " + error.Message;
        return error;
      }
      listLength += option.FilePaths[i].size();
    }
    // The sum is kept in a size_t so that it can be compared before it is narrowed. 65,535 passes;
    // 65,536 would be stored as 0 in the 2-byte field below.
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
    // The zero character that ends Description; SplitLoadOption finds the start of the path list
    // by it.
    AppendLittleEndian(&data, 0, 2);
    for (const Bytes& path : option.FilePaths) {
      data.insert(data.end(), path.begin(), path.end());
    }
    // Must come last, as a decoder takes all bytes after the list as optional data.
    data.insert(data.end(), option.OptionalData.begin(), option.OptionalData.end());
    return data;
  });
}

// Gives the text's UTF-16 units low byte first, without a closing zero: "Hi" becomes 48 00 69 00.
// A caller that needs a terminator adds it.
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
      AppendLittleEndian(&data, unit, 2);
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
