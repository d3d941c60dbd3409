// The library's error records as the host API's Error values: the code of
// each parse and format error and the line that says what went wrong and
// where.
#include "api/Conversion.h"
#include "api/StrictReport.h"
#include "uefi/LoadOption.h"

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

namespace {} // namespace

Error TextError(const DevicePathTextResult& result, const std::u16string& text) {
  const std::u16string_view nameText = std::u16string_view(text).substr(
      result.NameOffset < text.size() ? result.NameOffset : text.size(), result.NameLength);
  const std::string name = host::Ucs2ToUtf8(nameText);
  Error error = MakeError(ParseErrorCode(result.Error), DescribeParseError(result, text, nameText));
  error.Node = name;
  error.Character = host::CharacterNumber(text, result.ErrorOffset);
  error.Byte = Utf8Offset(text, result.ErrorOffset);
  return error;
}

namespace {

struct FormatErrorRow {
  TextFormatError Error;
  ErrorCode Code;
  // The message is Problem and " at byte N", or with a Place
  // Problem " (" Place " at byte N)".
  const char* Problem;
  const char* Place;
};

constexpr FormatErrorRow FormatErrorRows[] = {
    {TextFormatNodeTooShort, ErrorCode::NodeTooShort, "node Length below 4", nullptr},
    {TextFormatNodeBeyondInput, ErrorCode::NodeBeyondInput, "node runs past the end of the input",
     nullptr},
    {TextFormatMissingEnd, ErrorCode::MissingEnd, "no end-of-path node before the end of the input",
     nullptr},
    {TextFormatOptionTruncated, ErrorCode::OptionTruncated,
     "load option shorter than its 6-byte header", "data ends"},
    {TextFormatDescriptionUnended, ErrorCode::DescriptionUnended,
     "load option Description not ended by a zero character", "starts"},
    {TextFormatFilePathListBeyondInput, ErrorCode::FilePathListBeyondInput,
     "FilePathListLength runs past the end of the data", "field"},
};
static_assert(LoadOptionLayout::HeaderLength == 6, "the truncation text names the header length");

} // namespace

Error ByteError(ErrorCode code, std::string problem, std::size_t offset, const char* place) {
  const std::string at = " at byte " + std::to_string(offset);
  Error error =
      MakeError(code, place == nullptr ? problem + at : problem + " (" + place + at + ")");
  error.Byte = offset;
  return error;
}

Error FormatError(const FormattedText& result, std::size_t base) {
  const std::size_t offset = base + result.ErrorOffset;
  for (const FormatErrorRow& row : FormatErrorRows) {
    if (row.Error == result.Error) {
      return ByteError(row.Code, row.Problem, offset, row.Place);
    }
  }
  return OutOfMemoryError();
}

} // namespace qev::internal
