/*
 * Judges device-path parse and format results and prints the offending text and bytes when a
 * comparison fails. Two checks look at one outcome alone: its status, its pool block, and its node
 * or text structure. The others chain calls, feeding text to the parser and the parsed bytes to
 * the formatter, then comparing texts or bytes at the end of the loop. Inputs known not to survive
 * a round trip are excused by a lookup, unless StrictRoundTrip() is on, which makes them count as
 * failures too. The pool must hold no live blocks when a call is made, since the outcome checks
 * expect exactly zero or one afterwards.
 */
#include "fuzz/DevicePathChecks.h"

#include <cstdio>

#include "devpath/check/StrictText.h"
#include "devpath/format/NodeFormatterTable.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/RoundTripExceptions.h"

namespace qevfuzz {

namespace {

void PrintText(const char* label, const std::u16string& text) {
  std::fprintf(stderr, "%s (%zu characters): ", label, text.size());
  for (char16_t c : text) {
    if (c >= 0x20 && c < 0x7F) {
      std::fputc(static_cast<int>(c), stderr);
    } else {
      std::fprintf(stderr, "\\u%04X", static_cast<unsigned>(c));
    }
  }
  std::fputc('\n', stderr);
}

void PrintBytes(const char* label, const std::vector<std::uint8_t>& bytes) {
  std::fprintf(stderr, "%s (%zu bytes):", label, bytes.size());
  for (std::uint8_t byte : bytes) {
    std::fprintf(stderr, " %02X", byte);
  }
  std::fputc('\n', stderr);
}

void PrintStrictProblem(void*, const PathProblem& problem) {
  std::fprintf(stderr, "strict problem: kind %d, argument %llu, character %llu\n",
               static_cast<int>(problem.Kind), static_cast<unsigned long long>(problem.Argument),
               static_cast<unsigned long long>(problem.Position));
}

// Node texts of the generic form: any type and subtype from raw bytes.
bool IsGenericNodeText(const std::u16string& node) {
  // rfind with position 0 can match only at the start of the node, so "HardwarePath(" is not
  // caught by "Path(" and needs its own entry.
  for (const char16_t* name :
       {u"Path(", u"HardwarePath(", u"AcpiPath(", u"Msg(", u"MediaPath(", u"BbsPath("}) {
    if (node.rfind(name, 0) == 0) {
      return true;
    }
  }
  return false;
}

// The node texts of a path text: split at "/" and "," outside parentheses.
std::vector<std::u16string> NodeTexts(const std::u16string& text) {
  // Starts with one empty node so that back() is valid from the first character. A leading
  // separator leaves that node empty: "/A(1,2)/B" gives "", "A(1,2)" and "B". Empty nodes match no
  // generic name and are passed over by the caller.
  std::vector<std::u16string> nodes(1);
  int depth = 0;
  for (char16_t c : text) {
    // The strict check receives the text as a bare pointer without a length, so characters after
    // an embedded zero are not looked at here either.
    if (c == 0) {
      break;
    }
    if (depth == 0 && (c == u'/' || c == u',')) {
      nodes.emplace_back();
      continue;
    }
    // The depth never drops below zero, so a stray ")" cannot hide the separators that follow it.
    depth += c == u'(' ? 1 : c == u')' && depth > 0 ? -1 : 0;
    nodes.back() += c;
  }
  return nodes;
}

// Why the bytes of a text without strict problems may not come back from
// their formatted text, although that text itself formats and parses to the
// same text: the formatter prints a node of a named kind from its named
// fields alone. Null when the bytes must come back.
const char* StrictByteException(const std::u16string& text, const std::vector<std::uint8_t>& bytes,
                                const sim::Pool& pool) {
  for (const std::u16string& node : NodeTexts(text)) {
    if (!IsGenericNodeText(node)) {
      continue;
    }
    // Each generic node is parsed alone to learn the type and subtype it builds. It is an
    // exception only if a formatter row exists for that pair; without one it prints in the generic
    // form again.
    WideText copy = WideText::FromUnits(node.data(), node.size());
    ParseOutcome parsed = ParseText(copy.Data(), true, pool);
    if (parsed.Status == EFI_SUCCESS && !HasNoFormatterRow(parsed.Bytes[0], parsed.Bytes[1])) {
      return "a generic node of a named kind prints by its name, from the named fields alone";
    }
  }
  // The offset never passes the size, because each length is checked against the bytes left, so
  // the unsigned subtraction cannot wrap. A length below 4 ends the walk, which would otherwise
  // stand still on zero.
  for (std::size_t offset = 0; bytes.size() - offset >= 4;) {
    const std::uint8_t* node = bytes.data() + offset;
    const std::size_t length = node[2] | node[3] << 8;
    if (length < 4 || length > bytes.size() - offset) {
      // The smallest length, 19, is 16 fixed bytes plus the terminators of three empty strings.
      // The node must have an empty HIDSTR, a nonempty UIDSTR and a nonzero numeric UID in bytes 8
      // to 11.
      break;
    }
    // HIDSTR at 16, then UIDSTR, then CIDSTR, each ended by a zero.
    if (node[0] == 2 && node[1] == 2 && length >= 19 && node[16] == 0 && node[17] != 0 &&
        (node[8] | node[9] | node[10] | node[11]) != 0) {
      // Stops on the zero that ends UIDSTR, so cid + 1 is the first byte of CIDSTR. With UIDSTR
      // "AB" at 17 and 18, cid ends at 19, and a zero at 20 means CIDSTR is empty.
      std::size_t cid = 17;
      while (cid < length && node[cid] != 0) {
        ++cid;
      }
      if (cid + 1 < length && node[cid + 1] == 0) {
        return "AcpiEx with a UID string alone prints as AcpiExp, which has no UID";
      }
    }
    offset += length;
  }
  return nullptr;
}

// Zero means the text is strict. Callers first pass a null sink just for the verdict, then run the
// check again with a printing sink if there is something to report.
UINTN StrictProblems(const std::u16string& text, bool singleNode, PathProblemSink sink) {
  return singleNode ? CheckDeviceNodeText(text.c_str(), sink, nullptr)
                    : CheckDevicePathText(text.c_str(), sink, nullptr);
}

} // namespace

void CheckParseOutcome(const ParseOutcome& outcome, bool singleNode) {
  if (outcome.Status != EFI_SUCCESS) {
    // The top bit marks an error in a 64-bit EFI_STATUS, so a warning code, nonzero without that
    // bit, is rejected here.
    QEV_FUZZ_CHECK((outcome.Status & 0x8000000000000000ULL) != 0);
    QEV_FUZZ_CHECK(outcome.PathNull);
    QEV_FUZZ_CHECK(outcome.LiveAfterCall == 0);
    return;
  }
  QEV_FUZZ_CHECK(!outcome.PathNull);
  QEV_FUZZ_CHECK(outcome.LiveAfterCall == 1);
  QEV_FUZZ_CHECK(outcome.BlockSize != 0);
  const std::vector<std::uint8_t>& bytes = outcome.Bytes;
  QEV_FUZZ_CHECK(bytes.size() >= 4);
  std::size_t offset = 0;
  std::size_t last = 0;
  // A 12-byte node followed by a 4-byte end node moves offset from 0 to 12 to 16 and leaves last
  // at 12. The header check must come before the length is read.
  while (offset < bytes.size()) {
    QEV_FUZZ_CHECK(bytes.size() - offset >= 4);
    std::size_t length = bytes[offset + 2] | bytes[offset + 3] << 8;
    QEV_FUZZ_CHECK(length >= 4 && length <= bytes.size() - offset);
    last = offset;
    offset += length;
  }
  if (singleNode) {
    QEV_FUZZ_CHECK(last == 0);
  } else {
    QEV_FUZZ_CHECK(bytes.size() - last == 4 && bytes[last] == 0x7F && bytes[last + 1] == 0xFF);
  }
}

void CheckFormatOutcome(const FormatOutcome& outcome, std::size_t inputSize) {
  if (outcome.Status != EFI_SUCCESS) {
    QEV_FUZZ_CHECK((outcome.Status & 0x8000000000000000ULL) != 0);
    QEV_FUZZ_CHECK(outcome.TextNull);
    QEV_FUZZ_CHECK(outcome.LiveAfterCall == 0);
    QEV_FUZZ_CHECK(outcome.Error != 0);
    // An offset equal to the input size is accepted, as an error can lie at the very end of the
    // input.
    QEV_FUZZ_CHECK(outcome.ErrorOffset <= inputSize);
    return;
  }
  QEV_FUZZ_CHECK(outcome.Error == 0);
  QEV_FUZZ_CHECK(!outcome.TextNull);
  QEV_FUZZ_CHECK(outcome.LiveAfterCall == 1);
  QEV_FUZZ_CHECK(outcome.Terminated);
  QEV_FUZZ_CHECK(outcome.ConsumedBytes <= inputSize);
  // A zero inside the text would end it early for a caller who reads up to the terminator instead
  // of using TextLength.
  for (char16_t c : outcome.Text) {
    QEV_FUZZ_CHECK(c != 0);
  }
}

void CheckFormattedTextIsStrict(FormatEntry entry, const std::u16string& text,
                                const std::uint8_t* source, std::size_t sourceSize) {
  const bool single = entry == FormatEntry::Node;
  if (KnownRoundTripException(source, sourceSize, single, false) != nullptr && !StrictRoundTrip()) {
    return;
  }
  if (StrictProblems(text, single, nullptr) != 0) {
    PrintText("formatted text", text);
    StrictProblems(text, single, PrintStrictProblem);
    Fail(__FILE__, __LINE__, "the formatter printed a text that fails the strict check");
  }
}

void CheckStrictTextRoundTrip(const std::u16string& text, bool singleNode, const sim::Pool& pool) {
  if (StrictProblems(text, singleNode, nullptr) != 0) {
    return;
  }
  WideText copy = WideText::FromUnits(text.data(), text.size());
  ParseOutcome parsed = ParseText(copy.Data(), singleNode, pool);
  if (parsed.Status == EFI_OUT_OF_RESOURCES) {
    return;
  }
  if (parsed.Status != EFI_SUCCESS) {
    PrintText("strict text", text);
    std::fprintf(stderr, "parse status 0x%llX, error %d at character %llu\n",
                 static_cast<unsigned long long>(parsed.Status), parsed.Error,
                 static_cast<unsigned long long>(parsed.ErrorOffset));
    Fail(__FILE__, __LINE__, "a text without strict problems does not parse");
  }
  const std::vector<std::uint8_t>& bytes = parsed.Bytes;
  if ((KnownRoundTripException(bytes.data(), bytes.size(), singleNode, false) != nullptr ||
       StrictByteException(text, bytes, pool) != nullptr) &&
      !StrictRoundTrip()) {
    return;
  }
  const FormatEntry entry = singleNode ? FormatEntry::Node : FormatEntry::Path;
  FormatOutcome formatted = FormatBytes(entry, bytes.data(), bytes.size(), false, false, pool);
  QEV_FUZZ_CHECK(formatted.Status == EFI_SUCCESS);
  WideText again = WideText::FromUnits(formatted.Text.data(), formatted.Text.size());
  ParseOutcome reparsed = ParseText(again.Data(), singleNode, pool);
  // Bytes are compared here, which is stricter than the text comparison in CheckRoundTrip: fields
  // that the formatter doesn't print would be lost without changing the text.
  if (reparsed.Status != EFI_SUCCESS || reparsed.Bytes != bytes) {
    PrintText("strict text", text);
    PrintBytes("parsed", bytes);
    PrintText("formatted", formatted.Text);
    PrintBytes("parsed again", reparsed.Bytes);
    Fail(__FILE__, __LINE__, "a text without strict problems does not come back to its bytes");
  }
}

bool HasNoFormatterRow(std::uint8_t type, std::uint8_t subType) {
  return FindNodeFormatter(type, subType) == NoNodeFormatter;
}

std::vector<std::uint8_t> CheckRoundTrip(FormatEntry entry, const std::u16string& text,
                                         bool displayOnly, bool allowShortcuts,
                                         const std::uint8_t* source, std::size_t sourceSize,
                                         const sim::Pool& pool) {
  bool single = entry == FormatEntry::Node;
  const char* exception = KnownRoundTripException(source, sourceSize, single, displayOnly);
  // Excepted paths still go through the calls and the structural checks below; only a failed parse
  // and the final comparison are forgiven.
  bool excepted = exception != nullptr && !StrictRoundTrip();
  if (exception != nullptr && StrictRoundTrip()) {
    std::fprintf(stderr, "known round-trip exception (strict mode): %s\n", exception);
  }
  WideText copy = WideText::FromUnits(text.data(), text.size());
  ParseOutcome parsed = ParseText(copy.Data(), single, pool);
  if (parsed.Status != EFI_SUCCESS) {
    if (excepted) {
      return {};
    }
    PrintText("formatted text", text);
    std::fprintf(stderr, "parse status 0x%llX, error %d at character %llu\n",
                 static_cast<unsigned long long>(parsed.Status), parsed.Error,
                 static_cast<unsigned long long>(parsed.ErrorOffset));
    Fail(__FILE__, __LINE__, "round trip: the formatted text does not parse");
  }
  CheckParseOutcome(parsed, single);
  FormatOutcome again = FormatBytes(entry, parsed.Bytes.data(), parsed.Bytes.size(), displayOnly,
                                    allowShortcuts, pool);
  CheckFormatOutcome(again, parsed.Bytes.size());
  if ((again.Status != EFI_SUCCESS || again.Text != text) && !excepted) {
    std::fprintf(stderr, "flags: DisplayOnly %d, AllowShortcuts %d\n", displayOnly ? 1 : 0,
                 allowShortcuts ? 1 : 0);
    PrintText("formatted text", text);
    PrintBytes("parsed back", parsed.Bytes);
    PrintText("formatted again", again.Text);
    Fail(__FILE__, __LINE__, "round trip: formatting the parsed text gives another text");
  }
  // An excepted path gives no bytes even when it parsed, so that a caller does not compare them
  // with the source.
  return excepted ? std::vector<std::uint8_t>{} : parsed.Bytes;
}

} // namespace qevfuzz
