/*
 * Turns the problems found in device-path text, and the error that stops a parse, into lines of
 * English. One table ties a problem kind to its error code and to its two wordings, and both sides
 * look their kind up there. For the strict check, the checker hands its problems to a callback
 * that gathers them; each is then described as a place followed by what is wrong. One cursor is
 * shared by the lines of a list, so a place is counted on from the one before. Offsets in a
 * problem index the checked text, so the same text must be passed along with it.
 */
#include "api/StrictReport.h"

#include <cstdio>

#include "devpath/parse/NodeParserTable.h"
#include "host/TextCodec.h"

namespace qev {

namespace {

// digits is a least width filled with zeros, and a longer value is not cut: Hex(0xA, 4) gives
// "0x000A". The buffer has room to spare, as 64 bits need 19 characters with the prefix and the
// closing zero.
std::string Hex(UINT64 value, int digits = 1) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%0*llX", digits, static_cast<unsigned long long>(value));
  return text;
}

// offset and length count UCS-2 units of the whole text. An offset past the end makes substr
// throw, while a length past the end is clipped.
std::string Quoted(const std::u16string& text, UINTN offset, UINTN length) {
  return host::QuoteForMessage(std::u16string_view(text).substr(offset, length));
}

// row indexes the table directly, so NoNodeRule has to be ruled out before the call, as
// DescribeStrictProblem does.
std::string RuleName(UINTN row) {
  return host::Ucs2ToUtf8(NodeParserTable[row].Name);
}

std::string KeywordNames(const KeywordTable& keywords) {
  std::string names;
  for (UINTN i = 0; i < keywords.Count; ++i) {
    names += (i == 0 ? "" : ", ") + host::Ucs2ToUtf8(keywords.Words[i].Word);
  }
  return names;
}

// Value is printed without a mask, so it must already be what the field keeps. The digits are the
// width rounded up to whole hexadecimal digits: 16 bits give 4, 5 bits give (5 + 3) / 4 = 2, and 1
// bit gives 1.
std::string TooLarge(const PathProblem& problem) {
  const int bits = problem.FieldBits;
  if (bits == 64) {
    return "does not fit 64 bits; reads as " + Hex(problem.Value);
  }
  const std::string width = std::to_string(bits) + (bits == 1 ? " bit" : " bits");
  return "does not fit " + width + "; keeps the low " + width + ": " +
         Hex(problem.Value, (bits + 3) / 4);
}

std::string ByteCount(const PathProblem& problem) {
  const std::string given = "holds " + std::to_string(problem.Value) + " bytes; ";
  // Equal bounds mean a node of one fixed size, so the line gives an exact count instead of "at
  // most".
  if (problem.Minimum == problem.Limit) {
    return given + "the node takes " + std::to_string(problem.Limit);
  }
  return given + "the node takes at most " + std::to_string(problem.Limit);
}

// The result is appended to a finished phrase, so it brings its own "; " and is empty when there
// is nothing to suggest. The file-path hint wins over any similar names.
std::string Suggestions(const PathProblem& problem) {
  if (problem.Hint == StrictNameHint::BareFilePath) {
    return "; a file path is written as it stands, such as \\EFI\\BOOT\\BOOTX64.EFI, without "
           "File(...)";
  }
  if (problem.SuggestionCount == 0) {
    return "";
  }
  std::string names = "; closest known names: ";
  for (UINTN i = 0; i < problem.SuggestionCount; ++i) {
    names += (i == 0 ? "" : ", ") + RuleName(problem.Suggestions[i]);
  }
  return names;
}

// A parse error's place, for its line: " at character N", the node's name
// quoted, and the node as the line names it ("node \"X\"" or "file-path
// node").
struct ParseErrorPlace {
  std::string At;
  std::string Quoted;
  std::string Node;
  // NodeNotBuilt picks its wording by this flag, since Node has already been turned into text.
  bool FilePathNode;
};

// Each kind of problem once: the code and the line of a parse error (for the
// kinds that stop a parse), and what the strict check says of it (for the
// kinds it finds), after the "where" part of its line.
struct ProblemWording {
  PathProblemKind Kind;
  // Rows without a ParseError wording hold OutOfMemory here, the same code ParseErrorCode gives
  // for a kind that has no row.
  ErrorCode Code;
  // Null for kinds that only the strict check words; DescribeParseError then falls back to a
  // general line.
  std::string (*ParseError)(const ParseErrorPlace& at);
  // Null for kinds that only a parse words; What then falls back to "problem". text is the whole
  // checked text, for wordings that quote from it.
  std::string (*Strict)(const PathProblem& problem, const std::u16string& text);
};

// The order of the rows does not matter, as WordingOf compares Kind, but of two rows with one kind
// the first would win. The lambdas must stay without captures: only then do they convert to the
// plain function pointers of ProblemWording.
constexpr ProblemWording ProblemWordings[] = {
    {PathProblemKind::EmptyNode, ErrorCode::EmptyNode,
     [](const ParseErrorPlace& at) -> std::string { return "empty node" + at.At; },
     [](const PathProblem&, const std::u16string&) -> std::string { return "empty node"; }},
    {PathProblemKind::UnknownNodeName, ErrorCode::UnknownNodeName,
     [](const ParseErrorPlace& at) -> std::string {
       return "unknown node name " + at.Quoted + at.At;
     },
     [](const PathProblem& problem, const std::u16string&) -> std::string {
       return "unknown node name (names are matched exactly, case included)" + Suggestions(problem);
     }},
    {PathProblemKind::MissingCloseParenthesis, ErrorCode::MissingCloseParenthesis,
     [](const ParseErrorPlace& at) -> std::string {
       return "missing \")\" for node " + at.Quoted + at.At;
     },
     [](const PathProblem&, const std::u16string&) -> std::string { return "no matching \")\""; }},
    {PathProblemKind::TextAfterNode, ErrorCode::TextAfterNode,
     [](const ParseErrorPlace& at) -> std::string {
       return "unexpected text after node " + at.Quoted + at.At;
     },
     [](const PathProblem& problem, const std::u16string&) -> std::string {
       // Only a node matched to a rule is described by its ")"; without a rule the line speaks of
       // the node alone.
       return problem.NodeRule != NoNodeRule ? "text after the node's \")\""
                                             : "text after the node";
     }},
    {PathProblemKind::EndOfPathNode, ErrorCode::EndOfPathInText,
     [](const ParseErrorPlace& at) -> std::string {
       return at.Node + at.At + " is an end-of-path node in the text (the parser adds it)";
     },
     [](const PathProblem&, const std::u16string&) -> std::string {
       return "an end-of-path node in the text would end the path early";
     }},
    {PathProblemKind::TooManyArguments, ErrorCode::OutOfMemory, nullptr,
     [](const PathProblem& problem, const std::u16string&) -> std::string {
       // "This one" is the argument that DescribeStrictProblem has named in front of this phrase.
       // A Limit of 0 takes the plural, as "0 arguments".
       return "the node takes " + std::to_string(problem.Limit) +
              (problem.Limit == 1 ? " argument" : " arguments") +
              "; this one and any after it are ignored";
     }},
    {PathProblemKind::MissingAddress, ErrorCode::DnsWithoutAddress,
     [](const ParseErrorPlace& at) -> std::string {
       return at.Node + at.At + " has no server address";
     },
     [](const PathProblem&, const std::u16string&) -> std::string {
       return "Dns needs at least one server address";
     }},
    {PathProblemKind::ArgumentAfterListEnd, ErrorCode::OutOfMemory, nullptr,
     [](const PathProblem&, const std::u16string&) -> std::string {
       return "ignored: the list of values ends at the empty argument before it";
     }},
    {PathProblemKind::NotANumber, ErrorCode::OutOfMemory, nullptr,
     [](const PathProblem& problem, const std::u16string&) -> std::string {
       return "not a number; reads as " + Hex(problem.Value);
     }},
    {PathProblemKind::NumberTooLarge, ErrorCode::OutOfMemory, nullptr,
     [](const PathProblem& problem, const std::u16string&) -> std::string {
       return TooLarge(problem);
     }},
    {PathProblemKind::NumberAboveLimit, ErrorCode::OutOfMemory, nullptr,
     [](const PathProblem& problem, const std::u16string&) -> std::string {
       // The offending number is not repeated here, because the place in front of the phrase
       // already quotes the argument.
       return "is above " + std::to_string(problem.Limit) +
              ", the largest value with a meaning here";
     }},
    {PathProblemKind::FormatNumberForKeyword, ErrorCode::OutOfMemory, nullptr,
     [](const PathProblem& problem, const std::u16string&) -> std::string {
       // Value is the number that was written: 1 stands for the MBR keyword, and any other value
       // is answered with GPT.
       return std::string("sets only the signature type; ") + (problem.Value == 1 ? "MBR" : "GPT") +
              " sets the partition format as well";
     }},
    {PathProblemKind::TopologyBitsUnused, ErrorCode::OutOfMemory, nullptr,
     [](const PathProblem&, const std::u16string&) -> std::string {
       return "sets bits that a topology of its kind does not use; they are not kept in text";
     }},
    {PathProblemKind::NotAKeyword, ErrorCode::OutOfMemory, nullptr,
     [](const PathProblem& problem, const std::u16string&) -> std::string {
       const bool number = problem.KeywordOrNumber;
       // Keywords is dereferenced without a test, so a problem of this kind must carry its keyword
       // table.
       return std::string("none of the keywords ") + KeywordNames(*problem.Keywords) +
              (number ? " and not a number" : "");
     }},
    {PathProblemKind::MalformedGuid, ErrorCode::OutOfMemory, nullptr,
     [](const PathProblem&, const std::u16string&) -> std::string {
       return "not a GUID in registry format (8-4-4-4-12 hexadecimal digits); reads as all zeros";
     }},
    {PathProblemKind::MalformedIpv4Address, ErrorCode::OutOfMemory, nullptr,
     [](const PathProblem&, const std::u16string&) -> std::string {
       return "not an IPv4 address such as 192.168.0.1; reads as 0.0.0.0";
     }},
    {PathProblemKind::MalformedIpv6Address, ErrorCode::OutOfMemory, nullptr,
     [](const PathProblem&, const std::u16string&) -> std::string {
       return "not an IPv6 address such as fe80::1; reads as ::";
     }},
    {PathProblemKind::AddressPrefixIgnored, ErrorCode::OutOfMemory, nullptr,
     [](const PathProblem&, const std::u16string&) -> std::string {
       return "the node holds no prefix length; the part from \"/\" is ignored";
     }},
    {PathProblemKind::OddHexLength, ErrorCode::OutOfMemory, nullptr,
     [](const PathProblem&, const std::u16string&) -> std::string {
       return "odd number of hexadecimal digits";
     }},
    {PathProblemKind::NotHexadecimal, ErrorCode::OutOfMemory, nullptr,
     [](const PathProblem& problem, const std::u16string& text) -> std::string {
       // Position is the offending character itself, counted in the whole text and not in the
       // argument, so one unit from there is what gets quoted.
       return Quoted(text, problem.Position, 1) + " is not a hexadecimal digit";
     }},
    {PathProblemKind::WrongByteCount, ErrorCode::OutOfMemory, nullptr,
     [](const PathProblem& problem, const std::u16string&) -> std::string {
       return ByteCount(problem);
     }},
    {PathProblemKind::MalformedEui64, ErrorCode::OutOfMemory, nullptr,
     [](const PathProblem&, const std::u16string&) -> std::string {
       return "not eight hyphen-separated hexadecimal bytes such as 00-11-22-33-44-55-66-77";
     }},
    {PathProblemKind::MalformedEisaId, ErrorCode::OutOfMemory, nullptr,
     [](const PathProblem&, const std::u16string&) -> std::string {
       return "not an EISA ID: three letters and a hexadecimal product number, such as PNP0A03";
     }},
    {PathProblemKind::EisaProductTooLarge, ErrorCode::OutOfMemory, nullptr,
     [](const PathProblem& problem, const std::u16string&) -> std::string {
       // Value is the full product number here, unlike in TooLarge, so the cut is worked out in
       // this place: 0x12345 keeps 0x2345.
       return "product number " + Hex(problem.Value) + " does not fit 16 bits; keeps " +
              Hex(problem.Value & 0xFFFF, 4);
     }},
    {PathProblemKind::TextTooLong, ErrorCode::OutOfMemory, nullptr,
     [](const PathProblem& problem, const std::u16string&) -> std::string {
       return std::to_string(problem.Value) + " characters; the field holds " +
              std::to_string(problem.Limit) + ", the rest is cut";
     }},
    {PathProblemKind::CharacterTooWide, ErrorCode::OutOfMemory, nullptr,
     [](const PathProblem& problem, const std::u16string&) -> std::string {
       // The low byte is computed here from the full character: 0x0141 keeps 0x41.
       return "character " + Hex(problem.Value, 4) +
              " is stored as one byte; keeps the low 8 bits: " + Hex(problem.Value & 0xFF, 2);
     }},
    {PathProblemKind::ArgumentIgnored, ErrorCode::OutOfMemory, nullptr,
     [](const PathProblem& problem, const std::u16string&) -> std::string {
       // Value is the number of the argument that causes this, not of the ignored one, which the
       // front of the line names.
       return "ignored: argument " + std::to_string(problem.Value) +
              " as given leaves the node no place for it";
     }},
    {PathProblemKind::ArgumentWithoutPartner, ErrorCode::OutOfMemory, nullptr,
     [](const PathProblem& problem, const std::u16string&) -> std::string {
       // Value is again an argument number: the partner that was left empty.
       return "ignored: it counts only together with argument " + std::to_string(problem.Value) +
              ", which is empty";
     }},
    {PathProblemKind::FilePathSlash, ErrorCode::OutOfMemory, nullptr,
     [](const PathProblem&, const std::u16string&) -> std::string {
       return "\"/\" separates nodes, so the file path is split here into another "
              "file-path node; a file path is written with \"\\\"";
     }},
    {PathProblemKind::FilePathTrailingBackslash, ErrorCode::OutOfMemory, nullptr,
     [](const PathProblem&, const std::u16string&) -> std::string {
       return "the file path ends with \"\\\", which names a directory";
     }},
    {PathProblemKind::NodeNotBuilt, ErrorCode::NodeNotBuilt,
     [](const ParseErrorPlace& at) -> std::string {
       // A file-path node has one cause to report. For other nodes the failure does not tell the
       // two causes apart, so the line gives both.
       return at.FilePathNode ? "file-path node" + at.At + " is longer than 65,535 bytes"
                              : "cannot build " + at.Node + at.At +
                                    ": out of memory or longer than 65,535 bytes";
     },
     nullptr},
    {PathProblemKind::OutOfMemory, ErrorCode::OutOfMemory,
     [](const ParseErrorPlace& at) -> std::string { return "out of memory at " + at.Node + at.At; },
     nullptr},
};

// Gives null for a kind without a row, which each caller tests before use. The pointer leads into
// the constant table and stays valid.
const ProblemWording* WordingOf(PathProblemKind kind) {
  for (const ProblemWording& wording : ProblemWordings) {
    if (wording.Kind == kind) {
      return &wording;
    }
  }
  return nullptr;
}

// What is wrong, after the "where" part of the line.
std::string What(const PathProblem& problem, const std::u16string& text) {
  const ProblemWording* wording = WordingOf(problem.Kind);
  return wording != nullptr && wording->Strict != nullptr ? wording->Strict(problem, text)
                                                          : "problem";
}

// context must be the address of a std::vector<PathProblem>, as FindStrictProblems passes it. The
// problem is copied, so it need not outlive the call.
void Collect(void* context, const PathProblem& problem) {
  static_cast<std::vector<PathProblem>*>(context)->push_back(problem);
}

// True for the second half of a surrogate pair, which adds no character of its own. A low
// surrogate without a high one before it still counts as a character; i > 0 is tested before the
// unit before it is read.
bool IsLowSurrogateAfterHigh(std::u16string_view text, std::size_t i) {
  return text[i] >= 0xDC00 && text[i] <= 0xDFFF && i > 0 && text[i - 1] >= 0xD800 &&
         text[i - 1] <= 0xDBFF;
}

// Each half of a surrogate pair is charged 2 bytes, so that the pair comes to the 4 bytes UTF-8
// uses. Other units take 1 byte below 0x80, 2 below 0x800 and 3 from there on: U+00E9 takes 2 and
// U+20AC takes 3.
std::size_t Utf8Bytes(char16_t unit) {
  const bool surrogate = unit >= 0xD800 && unit <= 0xDFFF;
  return unit < 0x80 ? 1 : unit < 0x800 || surrogate ? 2 : 3;
}

} // namespace

// Moves from the index of the last call to the new one, forward or back, and keeps the place for
// the next call. An index past the end is taken as the end.
TextPlace PlaceCursor::At(std::size_t index) {
  if (index > text_.size()) {
    index = text_.size();
  }
  // Adds each unit that is stepped over. In "Pci(zz" the way from 0 to 4 makes Character 1 + 4 = 5
  // and Byte 4.
  for (; index_ < index; ++index_, ++stepped_) {
    place_.Character += IsLowSurrogateAfterHigh(text_, index_) ? 0 : 1;
    place_.Byte += Utf8Bytes(text_[index_]);
  }
  for (; index_ > index; ++stepped_) {
    // Stepping down before the unit is read takes off exactly what the forward loop added for it,
    // so both directions agree on the place of an index. stepped_ still grows, as it measures work
    // and not position.
    --index_;
    place_.Character -= IsLowSurrogateAfterHigh(text_, index_) ? 0 : 1;
    place_.Byte -= Utf8Bytes(text_[index_]);
  }
  return place_;
}

StrictProblems FindStrictProblems(const std::u16string& text, bool singleNode) {
  StrictProblems problems;
  const UINTN count = singleNode ? CheckDeviceNodeText(text.c_str(), Collect, &problems.Shown)
                                 : CheckDevicePathText(text.c_str(), Collect, &problems.Shown);
  std::size_t shown = 0;
  // The subtraction below relies on count leaving warnings out although they are among the
  // problems handed over. With a count of 25, 20 problems and 2 warnings shown, More is 25 - 20 =
  // 5; counting the warnings as shown would make it 3, or wrap below zero when there is nothing
  // but warnings.
  for (const PathProblem& problem : problems.Shown) {
    shown += IsPathProblemWarning(problem.Kind) ? 0 : 1;
  }
  problems.More = count - shown;
  return problems;
}

std::string MoreProblemsLine(std::size_t more) {
  return "and " + std::to_string(more) + (more == 1 ? " more problem" : " more problems") +
         " not shown";
}

std::string DescribeStrictProblem(const PathProblem& problem, const std::u16string& text,
                                  PlaceCursor& cursor) {
  std::string where;
  // Without a rule the name is quoted from the text as written; with one it comes from the
  // parser's table.
  if (problem.NodeRule == NoNodeRule) {
    where = "node " + Quoted(text, problem.NameOffset, problem.NameLength);
  } else {
    where = RuleName(problem.NodeRule);
  }
  // Arguments are numbered from 1, and 0 marks a problem of the node as a whole.
  if (problem.Argument != 0) {
    where += " argument " + std::to_string(problem.Argument) + " " +
             Quoted(text, problem.ArgumentOffset, problem.ArgumentLength);
  }
  // An empty node has no name to quote, so the line starts with "at character" instead.
  if (problem.Kind == PathProblemKind::EmptyNode) {
    where.clear();
  }
  // Characters count as the parser's errors count them: a surrogate pair is one.
  where += (where.empty() ? "at character " : " at character ") +
           std::to_string(cursor.At(problem.Position).Character);
  return where + ": " + What(problem, text);
}

std::vector<std::string> StrictProblemLines(const std::u16string& text, bool singleNode,
                                            std::size_t* stepped) {
  const StrictProblems problems = FindStrictProblems(text, singleNode);
  // One cursor serves all the lines, since a new one for each would count from the start of the
  // text again. It holds a view, so text must outlive it.
  PlaceCursor cursor(text);
  std::vector<std::string> lines;
  for (const PathProblem& problem : problems.Shown) {
    lines.push_back(DescribeStrictProblem(problem, text, cursor));
  }
  if (problems.More != 0) {
    lines.push_back(MoreProblemsLine(problems.More));
  }
  if (stepped != nullptr) {
    *stepped = cursor.Stepped();
  }
  return lines;
}

} // namespace qev

namespace qev {

// Covers kinds without a row as well, so a parse error gets a code whatever its kind.
ErrorCode ParseErrorCode(PathProblemKind kind) {
  const ProblemWording* wording = WordingOf(kind);
  return wording != nullptr ? wording->Code : ErrorCode::OutOfMemory;
}

std::string DescribeParseError(const DevicePathTextResult& result, const std::u16string& text,
                               std::u16string_view nameText) {
  ParseErrorPlace at;
  // A parse stops at one error, so its place is counted directly, without a cursor.
  at.At = " at character " + std::to_string(host::CharacterNumber(text, result.ErrorOffset));
  at.Quoted = host::QuoteForMessage(nameText);
  // Uses at.Quoted, which has to be filled in first.
  at.Node = result.FilePathNode ? "file-path node" : "node " + at.Quoted;
  at.FilePathNode = result.FilePathNode;
  const ProblemWording* wording = WordingOf(result.Error);
  return wording != nullptr && wording->ParseError != nullptr ? wording->ParseError(at)
                                                              : "cannot convert the text";
}

} // namespace qev
