/*
 * Turns the records of the library's strict text checker into one-line messages with a place in
 * the text. FindStrictProblems gathers the records through the Collect callback and works out how
 * many were held back; DescribeStrictProblem then joins a "where" part with the wording from What.
 * Offsets in a record must refer to the text passed along with it, so a caller that checked a
 * translated copy maps them back first. A PlaceCursor is shared over a run of problems and keeps
 * its place between calls, which makes the cost depend on the distance between them.
 */
#include "api/StrictReport.h"

#include <cstdio>

#include "devpath/parse/NodeParserTable.h"
#include "host/TextCodec.h"

namespace qev {

namespace {

// digits is a minimum width, filled with zeros: 5 with 4 digits gives 0x0005, and a longer value
// is not cut. The buffer has room for "0x", 16 digits and the terminator.
std::string Hex(UINT64 value, int digits = 1) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%0*llX", digits, static_cast<unsigned long long>(value));
  return text;
}

// offset must not be past the end of text, or substr throws; a length that runs over the end is
// cut.
std::string Quoted(const std::u16string& text, UINTN offset, UINTN length) {
  return host::QuoteForMessage(std::u16string_view(text).substr(offset, length));
}

// row is an index into the library's parser table, so NoNodeRule must be ruled out first, as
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

// Value is printed unmasked, so for a narrower field it must already hold the bits that are kept.
// At 64 bits nothing is cut to a field and only the value read is given.
std::string TooLarge(const StrictProblem& problem) {
  const int bits = problem.FieldBits;
  if (bits == 64) {
    return "does not fit 64 bits; reads as " + Hex(problem.Value);
  }
  const std::string width = std::to_string(bits) + (bits == 1 ? " bit" : " bits");
  // The width is rounded up to whole hexadecimal digits: 1 bit gives 1 digit, 12 bits give 3 and
  // 16 give 4.
  return "does not fit " + width + "; keeps the low " + width + ": " +
         Hex(problem.Value, (bits + 3) / 4);
}

// Equal Minimum and Limit mean a fixed size, as in "holds 5 bytes; the node takes 6". Otherwise
// only the upper bound is named.
std::string ByteCount(const StrictProblem& problem) {
  const std::string given = "holds " + std::to_string(problem.Value) + " bytes; ";
  if (problem.Minimum == problem.Limit) {
    return given + "the node takes " + std::to_string(problem.Limit);
  }
  return given + "the node takes at most " + std::to_string(problem.Limit);
}

std::string Suggestions(const StrictProblem& problem) {
  // The hint goes first and replaces the list of names, since the text is then taken for a file
  // path and similar node names would mislead.
  if (problem.Hint == StrictNameHint::BareFilePath) {
    return "; a file path is written as it stands, such as \\EFI\\BOOT\\BOOTX64.EFI, without "
           "File(...)";
  }
  if (problem.SuggestionCount == 0) {
    return "";
  }
  std::string names = "; closest known names: ";
  // Suggestions holds rows of the parser table, of which only the first SuggestionCount are read.
  for (UINTN i = 0; i < problem.SuggestionCount; ++i) {
    names += (i == 0 ? "" : ", ") + RuleName(problem.Suggestions[i]);
  }
  return names;
}

// What is wrong, after the "where" part of the line.
std::string What(const StrictProblem& problem, const std::u16string& text) {
  const bool number = problem.KeywordOrNumber;
  // What Value and Limit mean depends on Kind: a number read, a count of bytes or characters, or
  // an argument's number. A new kind needs its own case here, or it comes out as the bare
  // "problem" at the end.
  switch (problem.Kind) {
  case StrictProblemKind::EmptyNode:
    return "empty node";
  case StrictProblemKind::UnknownNodeName:
    return "unknown node name (names are matched exactly, case included)" + Suggestions(problem);
  case StrictProblemKind::MissingCloseParenthesis:
    return "no matching \")\"";
  case StrictProblemKind::TextAfterNode:
    return problem.NodeRule != NoNodeRule ? "text after the node's \")\"" : "text after the node";
  case StrictProblemKind::EndOfPathNode:
    return "an end-of-path node in the text would end the path early";
  case StrictProblemKind::TooManyArguments:
    return "the node takes " + std::to_string(problem.Limit) +
           (problem.Limit == 1 ? " argument" : " arguments") +
           "; this one and any after it are ignored";
  case StrictProblemKind::MissingAddress:
    return "Dns needs at least one server address";
  case StrictProblemKind::ArgumentAfterListEnd:
    return "ignored: the list of values ends at the empty argument before it";
  case StrictProblemKind::NotANumber:
    return "not a number; reads as " + Hex(problem.Value);
  case StrictProblemKind::NumberTooLarge:
    return TooLarge(problem);
  case StrictProblemKind::NumberAboveLimit:
    return "is above " + std::to_string(problem.Limit) + ", the largest value with a meaning here";
  case StrictProblemKind::FormatNumberForKeyword:
    return std::string("sets only the signature type; ") + (problem.Value == 1 ? "MBR" : "GPT") +
           " sets the partition format as well";
  case StrictProblemKind::TopologyBitsUnused:
    return "sets bits that a topology of its kind does not use; they are not kept in text";
  case StrictProblemKind::NotAKeyword:
    // Keywords is followed without a null check, so a record of this kind must carry its table.
    return std::string("none of the keywords ") + KeywordNames(*problem.Keywords) +
           (number ? " and not a number" : "");
  case StrictProblemKind::MalformedGuid:
    return "not a GUID in registry format (8-4-4-4-12 hexadecimal digits); reads as all zeros";
  case StrictProblemKind::MalformedIpv4Address:
    return "not an IPv4 address such as 192.168.0.1; reads as 0.0.0.0";
  case StrictProblemKind::MalformedIpv6Address:
    return "not an IPv6 address such as fe80::1; reads as ::";
  case StrictProblemKind::AddressPrefixIgnored:
    return "the node holds no prefix length; the part from \"/\" is ignored";
  case StrictProblemKind::OddHexLength:
    return "odd number of hexadecimal digits";
  case StrictProblemKind::NotHexadecimal:
    // Quotes the one character at Position, which is why Position has to be an index into this
    // text.
    return Quoted(text, problem.Position, 1) + " is not a hexadecimal digit";
  case StrictProblemKind::WrongByteCount:
    return ByteCount(problem);
  case StrictProblemKind::MalformedEui64:
    return "not eight hyphen-separated hexadecimal bytes such as 00-11-22-33-44-55-66-77";
  case StrictProblemKind::MalformedEisaId:
    return "not an EISA ID: three letters and a hexadecimal product number, such as PNP0A03";
  case StrictProblemKind::EisaProductTooLarge:
    // Here Value is the full number and the cut is made in the message: 0x12345 keeps 0x2345.
    return "product number " + Hex(problem.Value) + " does not fit 16 bits; keeps " +
           Hex(problem.Value & 0xFFFF, 4);
  case StrictProblemKind::TextTooLong:
    return std::to_string(problem.Value) + " characters; the field holds " +
           std::to_string(problem.Limit) + ", the rest is cut";
  case StrictProblemKind::CharacterTooWide:
    // Likewise the full character: 0x0141 is reported as keeping 0x41.
    return "character " + Hex(problem.Value, 4) +
           " is stored as one byte; keeps the low 8 bits: " + Hex(problem.Value & 0xFF, 2);
  case StrictProblemKind::ArgumentIgnored:
    return "ignored: argument " + std::to_string(problem.Value) +
           " as given leaves the node no place for it";
  case StrictProblemKind::ArgumentWithoutPartner:
    return "ignored: it counts only together with argument " + std::to_string(problem.Value) +
           ", which is empty";
  case StrictProblemKind::FilePathSlash:
    return "\"/\" separates nodes, so the file path is split here into another "
           "file-path node; a file path is written with \"\\\"";
  case StrictProblemKind::FilePathTrailingBackslash:
    return "the file path ends with \"\\\", which names a directory";
  }
  return "problem";
}

// context must be the vector that FindStrictProblems hands to the checker. The record is copied,
// so the vector does not depend on the checker's own object.
void Collect(void* context, const StrictProblem& problem) {
  static_cast<std::vector<StrictProblem>*>(context)->push_back(problem);
}

// True for the second half of a pair, so the pair counts as one character; a low surrogate on its
// own counts as one too. The test i > 0 keeps the look back inside the text.
bool IsLowSurrogateAfterHigh(std::u16string_view text, std::size_t i) {
  return text[i] >= 0xDC00 && text[i] <= 0xDFFF && i > 0 && text[i - 1] >= 0xD800 &&
         text[i - 1] <= 0xDBFF;
}

// Each half of a surrogate pair counts 2, so a pair adds up to its 4 bytes of UTF-8.
std::size_t Utf8Bytes(char16_t unit) {
  const bool surrogate = unit >= 0xD800 && unit <= 0xDFFF;
  return unit < 0x80 ? 1 : unit < 0x800 || surrogate ? 2 : 3;
}

} // namespace

// place_ always describes index_, and both loops change the two together. The walk starts at the
// last place asked for and can go either way.
TextPlace PlaceCursor::At(std::size_t index) {
  if (index > text_.size()) {
    index = text_.size();
  }
  // Adds the unit being passed: moving over "a€" adds 2 characters and 4 bytes.
  for (; index_ < index; ++index_, ++stepped_) {
    place_.Character += IsLowSurrogateAfterHigh(text_, index_) ? 0 : 1;
    place_.Byte += Utf8Bytes(text_[index_]);
  }
  // Steps back first and then takes off the same unit that a forward step would add, so going back
  // undoes going forward exactly.
  for (; index_ > index; ++stepped_) {
    --index_;
    place_.Character -= IsLowSurrogateAfterHigh(text_, index_) ? 0 : 1;
    place_.Byte -= Utf8Bytes(text_[index_]);
  }
  return place_;
}

// The checker returns a total and passes records to Collect; both are needed to tell how many
// problems are missing from Shown.
StrictProblems FindStrictProblems(const std::u16string& text, bool singleNode) {
  StrictProblems problems;
  const UINTN count = singleNode ? CheckDeviceNodeText(text.c_str(), Collect, &problems.Shown)
                                 : CheckDevicePathText(text.c_str(), Collect, &problems.Shown);
  // Warnings are left out because the total is compared with errors only.
  std::size_t shown = 0;
  for (const StrictProblem& problem : problems.Shown) {
    shown += IsStrictWarning(problem.Kind) ? 0 : 1;
  }
  // With a total of 12 and 10 records of which 2 are warnings, 12 - 8 leaves 4 not shown.
  problems.More = count - shown;
  return problems;
}

std::string MoreProblemsLine(std::size_t more) {
  return "and " + std::to_string(more) + (more == 1 ? " more problem" : " more problems") +
         " not shown";
}

std::string DescribeStrictProblem(const StrictProblem& problem, const std::u16string& text,
                                  PlaceCursor& cursor) {
  std::string where;
  // Without a rule there is no table name to give, so the name is quoted from the text.
  if (problem.NodeRule == NoNodeRule) {
    where = "node " + Quoted(text, problem.NameOffset, problem.NameLength);
  } else {
    where = RuleName(problem.NodeRule);
  }
  // Arguments are numbered from 1; 0 means that the problem concerns the node as a whole.
  if (problem.Argument != 0) {
    where += " argument " + std::to_string(problem.Argument) + " " +
             Quoted(text, problem.ArgumentOffset, problem.ArgumentLength);
  }
  // An empty node has no name to quote, so the line starts with the place itself.
  if (problem.Kind == StrictProblemKind::EmptyNode) {
    where.clear();
  }
  // Characters count as the parser's errors count them: a surrogate pair is one.
  where += (where.empty() ? "at character " : " at character ") +
           std::to_string(cursor.At(problem.Position).Character);
  // A full line reads, for example, "Dns at character 5: Dns needs at least one server address".
  return where + ": " + What(problem, text);
}

std::vector<std::string> StrictProblemLines(const std::u16string& text, bool singleNode,
                                            std::size_t* stepped) {
  const StrictProblems problems = FindStrictProblems(text, singleNode);
  // Shared by all lines, so the text is not recounted from its start for each problem.
  PlaceCursor cursor(text);
  std::vector<std::string> lines;
  for (const StrictProblem& problem : problems.Shown) {
    lines.push_back(DescribeStrictProblem(problem, text, cursor));
  }
  if (problems.More != 0) {
    lines.push_back(MoreProblemsLine(problems.More));
  }
  // stepped may be null; otherwise it receives the number of units the cursor walked in total,
  // forward and back.
  if (stepped != nullptr) {
    *stepped = cursor.Stepped();
  }
  return lines;
}

} // namespace qev
