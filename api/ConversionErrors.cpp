// The library's error records as the host API's Error values: the code of
// each parse and format error and the line that says what went wrong and
// where.
#include "api/Conversion.h"

namespace qev::internal {

namespace {

// UTF-8 offset of the first byte of the character at UTF-16 index (0-based)
// of text; each half of a surrogate pair stands for 2 of its 4 bytes.
std::size_t Utf8Offset(const std::u16string& text, std::size_t index) {
  std::size_t offset = 0;
  for (std::size_t i = 0; i < index && i < text.size(); ++i) {
    const bool surrogate = text[i] >= 0xD800 && text[i] <= 0xDFFF;
    offset += text[i] < 0x80 ? 1 : text[i] < 0x800 || surrogate ? 2 : 3;
  }
  return offset;
}

} // namespace

Error Utf8Error(const host::Utf8Problem& problem) {
  // Indexed by Utf8Problem::Kind (None never reaches here).
  static constexpr ErrorCode Codes[] = {ErrorCode::InvalidUtf8, ErrorCode::InvalidUtf8,
                                        ErrorCode::NulCharacter};
  Error error = MakeError(Codes[problem.Problem], host::DescribeUtf8Problem(problem));
  error.Character = problem.Character;
  error.Byte = problem.Byte;
  return error;
}

namespace {

struct TextErrorRow {
  DevicePathTextError Error;
  ErrorCode Code;
};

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
  return "cannot convert the text";
}

} // namespace

Error TextError(const DevicePathTextResult& result, const std::u16string& text) {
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
  error.Byte = Utf8Offset(text, result.ErrorOffset);
  return error;
}

namespace {

struct FormatErrorRow {
  TextFormatError Error;
  ErrorCode Code;
  const char* Before; // the message is Before, " at byte N", After
  const char* After;
};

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

} // namespace

Error ByteError(ErrorCode code, std::string message, std::size_t offset) {
  Error error = MakeError(code, std::move(message));
  error.Byte = offset;
  return error;
}

Error FormatError(const FormattedText& result, std::size_t base) {
  const std::size_t offset = base + result.ErrorOffset;
  for (const FormatErrorRow& row : FormatErrorRows) {
    if (row.Error == result.Error) {
      return ByteError(row.Code, row.Before + (" at byte " + std::to_string(offset)) + row.After,
                       offset);
    }
  }
  return OutOfMemoryError();
}

} // namespace qev::internal
