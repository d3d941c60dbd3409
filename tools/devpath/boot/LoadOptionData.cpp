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

std::string DescribeDecodeError(qev::ErrorCode code) {
  for (const DecodeErrorText& entry : DecodeErrorTexts) {
    if (entry.Code == code) {
      return entry.Text;
    }
  }
  return "cannot decode the load option";
}

// The parser's error for the translated text, its character counted in the
// text as written: positions[i] is the index in text of translated unit i.
std::string DescribeParseError(const qev::Error& error, const std::u16string& translated,
                               const std::u16string& text, const std::vector<size_t>& positions) {
  if (!error.Character) {
    return error.Message;
  }
  size_t unit = 0;
  for (size_t character = 1; character < *error.Character && unit < translated.size();
       ++character) {
    const bool pair = translated[unit] >= 0xD800 && translated[unit] <= 0xDBFF &&
                      unit + 1 < translated.size() && translated[unit + 1] >= 0xDC00 &&
                      translated[unit + 1] <= 0xDFFF;
    unit += pair ? 2 : 1;
  }
  const size_t written =
      host::CharacterNumber(text, unit < positions.size() ? positions[unit] : text.size());
  const std::string from = " at character " + std::to_string(*error.Character);
  std::string message = error.Message;
  const size_t at = message.rfind(from);
  if (at != std::string::npos) {
    message.replace(at, from.size(), " at character " + std::to_string(written));
  }
  return message;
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
    generic += host::BytesToHex(pair, 2);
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

// The description of a load option: the UCS-2 text from byte 6 to its zero,
// when the zero is there.
bool ReadDescription(const std::vector<std::uint8_t>& option, std::string* description) {
  std::u16string text;
  for (size_t i = 6; i + 1 < option.size(); i += 2) {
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
  if (option.size() >= 4) {
    decoded.HasAttributes = true;
    decoded.Attributes = static_cast<std::uint32_t>(Read16(option, 0)) |
                         (static_cast<std::uint32_t>(Read16(option, 2)) << 16);
  }
  qev::Result<qev::LoadOption> fields =
      devpath_tool::StopOnOutOfMemory(qev::DecodeLoadOption(option));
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
    if (!text) {
      decoded.Error = text.Error().Message;
      return decoded;
    }
    decoded.PathTexts.push_back(text.Value());
  }
  decoded.HasDescription = true;
  decoded.Description = std::move(value.Description);
  decoded.PathBytes = std::move(value.FilePaths);
  decoded.OptionalData = std::move(value.OptionalData);
  decoded.Ok = true;
  return decoded;
}

bool ParsePathText(std::string_view utf8, std::vector<std::uint8_t>* bytes, std::string* error) {
  std::u16string text;
  host::Utf8Problem problem;
  if (!host::Utf8ToUcs2(utf8, &text, &problem)) {
    *error = host::DescribeUtf8Problem(problem);
    return false;
  }
  std::vector<size_t> positions;
  const std::u16string translated = TranslateFileNodes(text, &positions);
  const qev::Result<qev::Bytes> path =
      devpath_tool::StopOnOutOfMemory(qev::ParsePath(host::Ucs2ToUtf8(translated)));
  if (!path) {
    *error = DescribeParseError(path.Error(), translated, text, positions);
    return false;
  }
  *bytes = path.Value();
  return true;
}

std::vector<std::string> StrictPathProblems(std::string_view utf8) {
  std::u16string text;
  host::Utf8Problem problem;
  if (!host::Utf8ToUcs2(utf8, &text, &problem)) {
    return {host::DescribeUtf8Problem(problem)};
  }
  std::vector<size_t> positions;
  const std::string translated = host::Ucs2ToUtf8(TranslateFileNodes(text, &positions));
  const qev::Result<std::vector<qev::TextProblem>> checked =
      devpath_tool::StopOnOutOfMemory(qev::CheckPathText(translated));
  if (!checked) {
    return {checked.Error().Message};
  }
  std::vector<std::string> lines;
  for (const qev::TextProblem& each : checked.Value()) {
    lines.push_back(each.Message);
  }
  if (!lines.empty() && translated != utf8) {
    lines.push_back("characters are counted in the text as read: " + translated);
  }
  return lines;
}

} // namespace devpath_boot
