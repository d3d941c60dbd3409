#include "tools/devpath/boot/LoadOptionData.h"

#include "devpath/format/FormatDevicePath.h"
#include "devpath/parse/DevicePathText.h"
#include "driver/ModuleGlobals.h"
#include "tools/devpath/StrictReport.h"
#include "tools/devpath/TextCodec.h"

namespace devpath_boot {

namespace {

constexpr size_t DescriptionOffset = 6;
constexpr size_t MaximumPathListLength = 0xFFFF;

struct FormatErrorText {
  TextFormatError Error;
  const char* Text;
};

constexpr FormatErrorText FormatErrorTexts[] = {
    {TextFormatNodeTooShort, "node Length below 4"},
    {TextFormatNodeBeyondInput, "node runs past the end of the path list"},
    {TextFormatMissingEnd, "no end-of-path node before the end of the path list"},
    {TextFormatOutOfMemory, "out of memory"},
    {TextFormatOptionTruncated, "load option shorter than its 6-byte header"},
    {TextFormatDescriptionUnended, "Description not ended by a zero character"},
    {TextFormatFilePathListBeyondInput, "FilePathListLength runs past the end of the data"},
};

std::string DescribeFormatError(TextFormatError error) {
  for (const FormatErrorText& entry : FormatErrorTexts) {
    if (entry.Error == error) {
      return entry.Text;
    }
  }
  return "cannot decode the load option";
}

struct ParseErrorText {
  DevicePathTextError Error;
  const char* Text; // %n is the node ("node \"Pci\"" or "file-path node")
};

constexpr ParseErrorText ParseErrorTexts[] = {
    {DevicePathTextError::EmptyNode, "empty node"},
    {DevicePathTextError::UnknownNodeName, "unknown node name %n"},
    {DevicePathTextError::MissingCloseParenthesis, "missing \")\" for %n"},
    {DevicePathTextError::TextAfterNode, "unexpected text after %n"},
    {DevicePathTextError::NodeNotBuilt,
     "cannot build %n: out of memory or longer than 65,535 bytes"},
    {DevicePathTextError::DnsWithoutAddress, "%n has no server address"},
    {DevicePathTextError::OutOfMemory, "out of memory at %n"},
    {DevicePathTextError::EndOfPathInText, "%n is an end-of-path node in the text"},
};

std::string DescribeParseError(const DevicePathTextResult& result, const std::u16string& text,
                               const std::vector<size_t>& positions) {
  const std::string name =
      "\"" + devpath_tool::Ucs2ToUtf8(text.substr(result.NameOffset, result.NameLength)) + "\"";
  const std::string node = result.FilePathNode ? "file-path node" : "node " + name;
  std::string message = "cannot convert the text";
  for (const ParseErrorText& entry : ParseErrorTexts) {
    if (entry.Error == result.Error) {
      message = entry.Text;
    }
  }
  const size_t mark = message.find("%n");
  if (mark != std::string::npos) {
    message.replace(mark, 2, result.Error == DevicePathTextError::UnknownNodeName ? name : node);
  }
  const size_t at =
      result.ErrorOffset < positions.size() ? positions[result.ErrorOffset] : positions.back();
  return message + " at character " + std::to_string(at + 1);
}

bool IsFileNodeSyntax(char16_t c) {
  return c == u'/' || c == u',' || c == u'(' || c == u')';
}

// Index of the ")" closing the "(" at open, or npos.
size_t MatchingClose(const std::u16string& text, size_t open, size_t end) {
  int depth = 0;
  for (size_t i = open; i < end; ++i) {
    depth += text[i] == u'(' ? 1 : text[i] == u')' ? -1 : 0;
    if (depth == 0) {
      return i;
    }
  }
  return std::u16string::npos;
}

// Other names of nodes that path texts may use, and the library's names.
struct NodeNameSpelling {
  const char16_t* Other;
  const char16_t* Name;
};

constexpr NodeNameSpelling NodeNameSpellings[] = {
    {u"FvVol", u"Fv"},
};

// Appends the node text[start, end) to *out, a File(PATH) node as the
// library's file-path text: PATH itself, or the generic Path(4,4,...) form
// when PATH holds a character the parser would read as syntax; a node named
// by another spelling gets the library's name.
void AppendNode(const std::u16string& text, size_t start, size_t end, std::u16string* out,
                std::vector<size_t>* positions) {
  static constexpr std::u16string_view FileOpen = u"File(";
  const std::u16string_view node(text.data() + start, end - start);
  const bool fileNode = node.substr(0, FileOpen.size()) == FileOpen &&
                        MatchingClose(text, start + FileOpen.size() - 1, end) == end - 1;
  if (!fileNode) {
    size_t nameLength = 0;
    for (const NodeNameSpelling& spelling : NodeNameSpellings) {
      const std::u16string_view other = spelling.Other;
      if (node.size() > other.size() && node.substr(0, other.size()) == other &&
          node[other.size()] == u'(') {
        nameLength = other.size();
        out->append(spelling.Name);
        positions->insert(positions->end(), std::u16string_view(spelling.Name).size(), start);
      }
    }
    out->append(node.substr(nameLength));
    for (size_t i = start + nameLength; i < end; ++i) {
      positions->push_back(i);
    }
    return;
  }
  const std::u16string_view path = node.substr(FileOpen.size(), node.size() - FileOpen.size() - 1);
  bool bare = !path.empty();
  for (const char16_t c : path) {
    bare &= !IsFileNodeSyntax(c);
  }
  if (bare) {
    out->append(path);
    for (size_t i = 0; i < path.size(); ++i) {
      positions->push_back(start + FileOpen.size() + i);
    }
    return;
  }
  std::u16string bytes(path);
  bytes.push_back(0);
  std::string generic = "Path(4,4,";
  for (const char16_t c : bytes) {
    const unsigned char pair[2] = {static_cast<unsigned char>(c & 0xFF),
                                   static_cast<unsigned char>(c >> 8)};
    generic += devpath_tool::BytesToHex(pair, 2);
  }
  generic += ")";
  out->append(generic.begin(), generic.end());
  positions->insert(positions->end(), generic.size(), start);
}

// The text with every File(PATH) node translated; positions[i] is the index
// in text of the character that became character i (one more entry for the
// end).
std::u16string TranslateFileNodes(const std::u16string& text, std::vector<size_t>* positions) {
  std::u16string out;
  positions->clear();
  size_t start = 0;
  while (true) {
    size_t end = start;
    int depth = 0;
    while (end < text.size() && !(depth == 0 && (text[end] == u'/' || text[end] == u','))) {
      depth += text[end] == u'(' ? 1 : (text[end] == u')' && depth > 0) ? -1 : 0;
      ++end;
    }
    AppendNode(text, start, end, &out, positions);
    if (end == text.size()) {
      break;
    }
    out.push_back(text[end]);
    positions->push_back(end);
    start = end + 1;
  }
  positions->push_back(text.size());
  return out;
}

std::uint16_t Read16(const std::vector<std::uint8_t>& bytes, size_t offset) {
  return static_cast<std::uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

void Append16(std::vector<std::uint8_t>* bytes, std::uint16_t value) {
  bytes->push_back(static_cast<std::uint8_t>(value & 0xFF));
  bytes->push_back(static_cast<std::uint8_t>(value >> 8));
}

bool IsPrintableAscii(std::uint8_t c) {
  return c >= 0x20 && c < 0x7F;
}

bool IsPrintableUnit(char16_t c) {
  return (c >= 0x20 && c < 0x7F) ||
         (c >= 0xA0 && !(c >= 0xD800 && c <= 0xDFFF) && c != 0xFFFE && c != 0xFFFF);
}

// The size without one trailing zero unit of unitSize bytes, if there is one.
size_t WithoutTrailingZero(const std::vector<std::uint8_t>& data, size_t unitSize) {
  if (data.size() < unitSize) {
    return data.size();
  }
  for (size_t i = data.size() - unitSize; i < data.size(); ++i) {
    if (data[i] != 0) {
      return data.size();
    }
  }
  return data.size() - unitSize;
}

} // namespace

bool BuildLoadOption(const LoadOptionFields& fields, std::vector<std::uint8_t>* option,
                     std::string* error) {
  if (fields.FilePathList.size() > MaximumPathListLength) {
    *error = "the device paths take " + std::to_string(fields.FilePathList.size()) +
             " bytes, more than the 65,535 of FilePathListLength";
    return false;
  }
  option->clear();
  for (int i = 0; i < 4; ++i) {
    option->push_back(static_cast<std::uint8_t>(fields.Attributes >> (8 * i)));
  }
  Append16(option, static_cast<std::uint16_t>(fields.FilePathList.size()));
  for (const char16_t c : fields.Description) {
    Append16(option, c);
  }
  Append16(option, 0);
  option->insert(option->end(), fields.FilePathList.begin(), fields.FilePathList.end());
  option->insert(option->end(), fields.OptionalData.begin(), fields.OptionalData.end());
  return true;
}

DecodedLoadOption DecodeLoadOption(const std::vector<std::uint8_t>& option) {
  DecodedLoadOption decoded;
  if (option.size() >= 4) {
    decoded.HasAttributes = true;
    decoded.Attributes = static_cast<std::uint32_t>(Read16(option, 0)) |
                         (static_cast<std::uint32_t>(Read16(option, 2)) << 16);
  }
  {
    devpath_tool::ToolPool pool;
    const FormattedText check = FormatLoadOption(option.data(), option.size(), FALSE, FALSE);
    if (check.Status != EFI_SUCCESS) {
      decoded.Error = DescribeFormatError(check.Error);
      decoded.ErrorOffset = check.ErrorOffset;
      return decoded;
    }
    ModuleBootServices->FreePool(check.Text);
  }
  size_t offset = DescriptionOffset;
  std::u16string description;
  for (char16_t c; (c = static_cast<char16_t>(Read16(option, offset))) != 0; offset += 2) {
    description.push_back(c);
  }
  offset += 2;
  decoded.Description = devpath_tool::Ucs2ToUtf8(description);
  const size_t listEnd = offset + Read16(option, 4);
  while (offset < listEnd) {
    devpath_tool::ToolPool pool;
    // One line per path: a text that would hold a control character prints
    // in the generic form.
    const FormattedText path =
        FormatDevicePath(option.data() + offset, listEnd - offset, FALSE, FALSE, TextFormatOneLine);
    if (path.Status != EFI_SUCCESS) {
      decoded.Error = DescribeFormatError(path.Error);
      decoded.ErrorOffset = offset + path.ErrorOffset;
      return decoded;
    }
    decoded.PathTexts.push_back(
        devpath_tool::Ucs2ToUtf8(std::u16string_view(path.Text, path.TextLength)));
    ModuleBootServices->FreePool(path.Text);
    decoded.PathBytes.emplace_back(option.begin() + static_cast<std::ptrdiff_t>(offset),
                                   option.begin() +
                                       static_cast<std::ptrdiff_t>(offset + path.ConsumedBytes));
    offset += path.ConsumedBytes;
  }
  decoded.OptionalData.assign(option.begin() + static_cast<std::ptrdiff_t>(listEnd), option.end());
  decoded.Ok = true;
  return decoded;
}

OptionalDataText ClassifyOptionalData(const std::vector<std::uint8_t>& data) {
  OptionalDataText result;
  if (data.empty()) {
    return result;
  }
  const size_t asciiSize = WithoutTrailingZero(data, 1);
  bool ascii = asciiSize > 0;
  for (size_t i = 0; i < asciiSize; ++i) {
    ascii &= IsPrintableAscii(data[i]);
  }
  if (ascii) {
    result.Encoding = OptionalDataText::Ascii;
    result.Text.assign(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(asciiSize));
    result.TrailingZero = asciiSize != data.size();
    return result;
  }
  if (data.size() % 2 != 0) {
    return result;
  }
  const size_t ucs2Size = WithoutTrailingZero(data, 2);
  std::u16string text;
  for (size_t i = 0; i < ucs2Size; i += 2) {
    text.push_back(static_cast<char16_t>(Read16(data, i)));
    if (!IsPrintableUnit(text.back())) {
      return result;
    }
  }
  if (text.empty()) {
    return result;
  }
  result.Encoding = OptionalDataText::Ucs2;
  result.Text = devpath_tool::Ucs2ToUtf8(text);
  result.TrailingZero = ucs2Size != data.size();
  return result;
}

bool ParsePathText(std::string_view utf8, std::vector<std::uint8_t>* bytes, std::string* error) {
  std::u16string text;
  devpath_tool::Utf8Problem problem;
  if (!devpath_tool::Utf8ToUcs2(utf8, &text, &problem)) {
    *error = devpath_tool::DescribeUtf8Problem(problem);
    return false;
  }
  std::vector<size_t> positions;
  const std::u16string translated = TranslateFileNodes(text, &positions);
  devpath_tool::ToolPool pool;
  DevicePathTextResult result;
  if (EFI_ERROR(ParseDevicePathText(translated.c_str(), &result))) {
    *error = DescribeParseError(result, translated, positions);
    return false;
  }
  const auto* path = reinterpret_cast<const std::uint8_t*>(result.Path);
  bytes->assign(path, path + result.Size);
  ModuleBootServices->FreePool(result.Path);
  return true;
}

std::vector<std::string> StrictPathProblems(std::string_view utf8) {
  std::u16string text;
  devpath_tool::Utf8Problem problem;
  if (!devpath_tool::Utf8ToUcs2(utf8, &text, &problem)) {
    return {devpath_tool::DescribeUtf8Problem(problem)};
  }
  std::vector<size_t> positions;
  const std::u16string translated = TranslateFileNodes(text, &positions);
  std::vector<std::string> lines = devpath_tool::StrictProblemLines(translated);
  if (!lines.empty() && translated != text) {
    lines.push_back("characters are counted in the text as read: " +
                    devpath_tool::Ucs2ToUtf8(translated));
  }
  return lines;
}

bool HexToBytes(std::string_view text, std::vector<std::uint8_t>* bytes, std::string* error) {
  bytes->clear();
  int high = -1;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      continue;
    }
    const int value = c >= '0' && c <= '9'   ? c - '0'
                      : c >= 'a' && c <= 'f' ? c - 'a' + 10
                      : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                             : -1;
    if (value < 0) {
      *error = "not a hexadecimal digit at character " + std::to_string(i + 1);
      return false;
    }
    if (high < 0) {
      high = value;
    } else {
      bytes->push_back(static_cast<std::uint8_t>(high * 16 + value));
      high = -1;
    }
  }
  if (high >= 0) {
    *error = "odd number of hexadecimal digits";
    return false;
  }
  return true;
}

} // namespace devpath_boot
