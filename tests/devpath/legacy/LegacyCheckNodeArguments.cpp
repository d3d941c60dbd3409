/*
 * Checks the argument texts of one device path node against that node's row of StrictNodeRules and
 * reports departures without building the node. CheckNodeArguments splits the text, pads missing
 * arguments as empty and sends the given ones through CheckArgument, which picks a check by the
 * rule's kind; nodes whose last argument repeats take CheckRepeatedArguments instead. Numbers have
 * two readings: StrictNumber decides what is accepted, while the Parser functions give the lenient
 * value that a report can name. The checks return nothing: problems go to the node's Reporter,
 * whose Count some checks compare before and after a call.
 */
#include "lib/text/CharacterClass.h"
#include "lib/text/GuidText.h"
#include "lib/text/IpText.h"
#include "lib/text/NumberParse.h"
#include "lib/text/TextLength.h"
#include "tests/devpath/legacy/Legacy.h"
#include "uefi/DevicePath.h"

namespace legacy {
// The argument checks of one node: the arguments as NextArgument splits them,
// each against its rule.

namespace {

// 32 hexadecimal digits and 4 hyphens.
constexpr UINTN GuidTextLength = 36;
// Longer than any address text; a longer argument is no address.
constexpr UINTN AddressTextCapacity = 64;
constexpr UINTN Eui64Bytes = 8;
constexpr UINTN EisaLetters = 3;
// The product number has 16 bits, so FFFF is the highest and 10000 is too large.
constexpr UINT64 EisaProductMax = 0xFFFF;
// Row of Path in StrictNodeRules, whose names follow the parser table, where Path comes first. If
// that entry moves, this number must move with it, or the end-of-path check looks at another node.
constexpr UINTN PathRow = 0;
// As text, these two sizes are 12 and 64 hexadecimal digits.
constexpr UINTN EthernetMacBytes = 6;
constexpr UINTN OtherMacBytes = 32;
// Kept at namespace scope because ArgumentProblem stores the address of the rule; a rule local to
// CheckPartitionSignature would be gone once that call returns.
constexpr ArgumentRule MbrSignature = strict_rules::Num(32);

// Offset counts from the start of Node.Text, not from the parenthesis. The text is not zero-ended:
// a comma or the closing parenthesis follows it, so readers must go by Length.
struct Argument {
  UINTN Offset;
  UINTN Length;
};

// The arguments of one node, up to the number its rule takes.
struct ArgumentList {
  Argument Items[MaxRuleArguments];
  // Includes arguments that were not stored, so it may exceed the filled slots; a loop over Items
  // needs the rule's count as a second bound.
  UINTN Count;
  // The first argument past the rule's count, if Count is above it.
  Argument Extra;
};

// Holds references, so the node, the list and the rule must outlive it; callers build one for the
// length of a call.
struct ArgumentCheck {
  const StrictNode& Node;
  const ArgumentList& List;
  // Place in List. It differs from Number for repeated arguments: there the list has one item and
  // Index stays 0 while Number goes on counting.
  UINTN Index;
  const ArgumentRule& Rule;
  // The argument's number in the node (1 = first).
  UINTN Number;

  const CHAR16* Chars() const { return Node.Text + List.Items[Index].Offset; }
  UINTN Length() const { return List.Items[Index].Length; }
};

// The at parameter counts from the argument's first character and is added to its offset, so an
// argument at offset 10 with at 3 gives a problem at 13. Minimum and Limit come from the rule; a
// check with other bounds overwrites them before it reports.
StrictProblem ArgumentProblem(const ArgumentCheck& check, StrictProblemKind kind, UINTN at = 0) {
  StrictProblem problem = NodeProblem(check.Node, kind, check.List.Items[check.Index].Offset + at);
  problem.Argument = check.Number;
  problem.ArgumentOffset = check.List.Items[check.Index].Offset;
  problem.ArgumentLength = check.Length();
  problem.Rule = &check.Rule;
  problem.Minimum = check.Rule.Minimum;
  problem.Limit = check.Rule.Limit;
  return problem;
}

// What value means depends on the kind: the number read, a character code, a length, or the number
// of another argument involved.
void Report(const ArgumentCheck& check, StrictProblemKind kind, UINTN at = 0, UINT64 value = 0) {
  StrictProblem problem = ArgumentProblem(check, kind, at);
  problem.Value = value;
  ReportProblem(check.Node.Reporter, problem);
}

// Both texts must end together: "MB" fails against "MBR" because the word goes on, and "MBRX"
// fails because the argument does. Case counts.
bool SameText(const CHAR16* chars, UINTN length, const CHAR16* word) {
  UINTN i = 0;
  while (i < length && word[i] != 0 && word[i] == chars[i]) {
    ++i;
  }
  return i == length && word[i] == 0;
}

bool IsKeyword(const CHAR16* chars, UINTN length, const KeywordList& keywords) {
  for (UINTN i = 0; i < keywords.Count; ++i) {
    if (SameText(chars, length, keywords.Words[i])) {
      return true;
    }
  }
  return false;
}

bool IsHexadecimalX(CHAR16 character) {
  return character == u'x' || character == u'X';
}

// A run of digits as the number parsers read it: up to the first other
// character, all bits set on overflow.
struct DigitRun {
  UINT64 Value;
  UINTN End;
  bool Overflow;
};

// Tests for overflow before multiplying, since a wrapped product could look small. In decimal,
// 1844674407370955161 can still take a 5, which gives the largest 64-bit value, but not a 6. After
// an overflow the loop keeps going, so End still marks where the digits stop and the caller can
// tell a number that is too long from bad text.
DigitRun ReadDigits(const CHAR16* chars, UINTN length, UINTN start, UINT64 radix) {
  DigitRun run{0, start, false};
  for (; run.End < length; ++run.End) {
    const CHAR16 c = chars[run.End];
    if (!(radix == 16 ? IsHexDigit(c) : IsDecimalDigit(c))) {
      break;
    }
    // Serves decimal digits too: with radix 10 the test above has let nothing else through.
    const UINT64 digit = HexDigitArithmetic(c);
    if (run.Overflow || run.Value > (NumberMax - digit) / radix) {
      run.Overflow = true;
      run.Value = NumberMax;
    } else {
      run.Value = run.Value * radix + digit;
    }
  }
  return run;
}

// Digits of radix from start to the end of the text; false when there are
// none or another character follows.
bool ReadAllDigits(const CHAR16* chars, UINTN length, UINTN start, UINT64 radix, UINT64* value,
                   bool* overflow) {
  const DigitRun run = ReadDigits(chars, length, start, radix);
  *value = run.Value;
  *overflow = run.Overflow;
  return start < length && run.End == length;
}

// Returns length when nothing but blanks is left, so callers must compare before they read a
// character.
UINTN SkipSpaces(const CHAR16* chars, UINTN length, UINTN i, bool tabs) {
  while (i < length && (chars[i] == u' ' || (tabs && chars[i] == u'\t'))) {
    ++i;
  }
  return i;
}

UINTN SkipZeros(const CHAR16* chars, UINTN length, UINTN i) {
  while (i < length && chars[i] == u'0') {
    ++i;
  }
  return i;
}

// HexTextValue for the count characters at text.
UINT64 ParserHexValue(const CHAR16* chars, UINTN length) {
  if (length > TextBound) {
    return 0;
  }
  const UINTN start = SkipSpaces(chars, length, 0, true);
  UINTN i = SkipZeros(chars, length, start);
  if (i < length && IsHexadecimalX(chars[i])) {
    // An x is a prefix only after at least one zero: "x1F" reads as 0, while "0x1F" and "000x1F"
    // both read as 31.
    if (i == start) {
      return 0;
    }
    ++i;
  }
  return ReadDigits(chars, length, i, 16).Value;
}

// A number as the strict check reads it: spaces, then decimal digits or 0x
// and hexadecimal digits (with hexOnly, hexadecimal digits with or without
// 0x), and nothing else.
bool StrictNumber(const CHAR16* chars, UINTN length, bool hexOnly, UINT64* value, bool* overflow) {
  if (length > TextBound) {
    return false;
  }
  // Tabs are not skipped, so a leading tab makes the text no number here, although ParserHexValue
  // steps over it.
  const UINTN i = SkipSpaces(chars, length, 0, false);
  // Exactly one zero may stand before the x. "00x1F" is taken as decimal, stops at the x and
  // fails, whereas the lenient reading gives 31. As i is at most length, the subtraction cannot
  // wrap.
  const bool prefixed = length - i >= 2 && chars[i] == u'0' && IsHexadecimalX(chars[i + 1]);
  if (prefixed) {
    return ReadAllDigits(chars, length, i + 2, 16, value, overflow);
  }
  // "10" gives 16 with hexOnly and 10 without it.
  return ReadAllDigits(chars, length, i, hexOnly ? 16 : 10, value, overflow);
}

// Reports at most one problem, tested in this order: not a number, too large for the field, above
// the rule's limit.
void CheckNumber(const ArgumentCheck& check, bool hexOnly) {
  UINT64 value = 0;
  bool overflow = false;
  if (!StrictNumber(check.Chars(), check.Length(), hexOnly, &value, &overflow)) {
    // The report carries what the lenient reading makes of the bad text: without hexOnly, "12abc"
    // gives 12.
    const UINT64 reads = hexOnly ? ParserHexValue(check.Chars(), check.Length())
                                 : ParserNumberValue(check.Chars(), check.Length());
    Report(check, StrictProblemKind::NotANumber, 0, reads);
    return;
  }
  // Field serves as the largest value and as the mask of the bits that are kept. With a field of
  // 0xFF, 0x1FF is reported with the value 0xFF; an overflowed number counts as all bits set and
  // gives 0xFF as well.
  const UINT64 field = check.Rule.Field;
  if (overflow || value > field) {
    Report(check, StrictProblemKind::NumberTooLarge, 0, (overflow ? NumberMax : value) & field);
  } else if (value > check.Rule.Limit) {
    Report(check, StrictProblemKind::NumberAboveLimit, 0, value);
  }
}

// The value of a strict number; 0 for any other text.
UINT64 StrictValue(const ArgumentCheck& check) {
  UINT64 value = 0;
  bool overflow = false;
  if (!StrictNumber(check.Chars(), check.Length(), false, &value, &overflow) || overflow) {
    return 0;
  }
  return value;
}

// A text that is no keyword but reads as a number goes on to CheckNumber for its range, so a
// number that is too large is reported as such and not as an unknown keyword. Rule.Keywords is
// dereferenced at once, so it must be set for the kinds that come here.
void CheckKeyword(const ArgumentCheck& check, bool orNumber) {
  if (IsKeyword(check.Chars(), check.Length(), *check.Rule.Keywords)) {
    return;
  }
  UINT64 value = 0;
  bool overflow = false;
  if (orNumber && StrictNumber(check.Chars(), check.Length(), false, &value, &overflow)) {
    CheckNumber(check, false);
    return;
  }
  Report(check, StrictProblemKind::NotAKeyword);
}

void CheckGuid(const ArgumentCheck& check) {
  EFI_GUID guid;
  // The length is tested first because ParseGuidText is given none; nothing else ties the end of
  // the GUID to the end of the argument.
  if (check.Length() != GuidTextLength || EFI_ERROR(ParseGuidText(check.Chars(), &guid))) {
    Report(check, StrictProblemKind::MalformedGuid);
  }
}

// Dotted decimal: four numbers of at most three digits and at most 255.
bool IsIpv4Text(const CHAR16* chars, UINTN length) {
  UINTN parts = 0;
  UINTN i = 0;
  while (parts < 4) {
    UINTN digits = 0;
    UINT64 value = 0;
    // Stopping after three digits keeps value at 999 or less and leaves a fourth digit for the dot
    // test or the final length test to refuse: a last part of 1234 ends with one character left
    // over. Leading zeros, as in 001, pass.
    while (i < length && IsDecimalDigit(chars[i]) && digits < 3) {
      value = value * 10 + (chars[i] - u'0');
      ++digits;
      ++i;
    }
    if (digits == 0 || value > 255) {
      return false;
    }
    ++parts;
    if (parts < 4) {
      if (i >= length || chars[i] != u'.') {
        return false;
      }
      ++i;
    }
  }
  return i == length;
}

// Groups of one to four hexadecimal digits separated by colons, eight of
// them or fewer around one double colon.
bool IsIpv6Text(const CHAR16* chars, UINTN length) {
  UINTN groups = 0;
  bool gap = false;
  UINTN i = 0;
  // A leading double colon is taken here because the loop expects a group first; a single leading
  // colon fails there for want of digits. "::" alone is complete.
  if (length >= 2 && chars[0] == u':' && chars[1] == u':') {
    gap = true;
    i = 2;
    if (i == length) {
      return true;
    }
  }
  for (;;) {
    UINTN digits = 0;
    while (i < length && IsHexDigit(chars[i])) {
      ++digits;
      ++i;
    }
    // Also catches a third colon in a row, which leaves a group with no digits.
    if (digits == 0 || digits > 4) {
      return false;
    }
    ++groups;
    if (i == length) {
      break;
    }
    if (chars[i] != u':') {
      return false;
    }
    ++i;
    // A second colon opens the gap, which may occur once. The text may end right after the gap, as
    // in "1::", but not after a single colon, as in "1:".
    if (i < length && chars[i] == u':') {
      if (gap) {
        return false;
      }
      gap = true;
      ++i;
      if (i == length) {
        break;
      }
    } else if (i == length) {
      return false;
    }
  }
  // The gap stands for at least one group, so at most seven may be written beside it; without a
  // gap there must be exactly eight.
  return gap ? groups <= 7 : groups == 8;
}

// The library parser must agree: it reads the address from a zero-ended copy.
bool LibraryParses(const CHAR16* chars, UINTN length, bool ipv6) {
  // Leaves room for the terminating zero: 63 characters fit, 64 do not.
  if (length >= AddressTextCapacity) {
    return false;
  }
  CHAR16 copy[AddressTextCapacity];
  for (UINTN i = 0; i < length; ++i) {
    copy[i] = chars[i];
  }
  copy[length] = 0;
  UINT8 address[16];
  return !EFI_ERROR(ipv6 ? ParseIpv6Text(copy, address) : ParseIpv4Text(copy, address));
}

void CheckAddress(const ArgumentCheck& check, bool ipv6) {
  const CHAR16* chars = check.Chars();
  UINTN length = check.Length();
  UINTN slash = 0;
  // The address ends at the first slash. What follows is not examined; if the address itself is
  // valid, the slash is reported as the start of an ignored prefix.
  while (slash < length && chars[slash] != u'/') {
    ++slash;
  }
  const bool valid = (ipv6 ? IsIpv6Text(chars, slash) : IsIpv4Text(chars, slash)) &&
                     LibraryParses(chars, slash, ipv6);
  if (!valid) {
    Report(check, ipv6 ? StrictProblemKind::MalformedIpv6Address
                       : StrictProblemKind::MalformedIpv4Address);
  } else if (slash < length) {
    Report(check, StrictProblemKind::AddressPrefixIgnored, slash);
  }
}

// The first "." or ":" of the node's arguments decides the address family.
bool DnsIsIpv6(const StrictNode& node) {
  // Scans the whole node, not the argument in hand, so all its addresses are held to one family:
  // an IPv6 address after a dotted one is reported as a malformed IPv4 address. With neither
  // character present, the family is IPv4.
  for (UINTN i = node.Open + 1; i < node.Close; ++i) {
    if (node.Text[i] == u'.' || node.Text[i] == u':') {
      return node.Text[i] == u':';
    }
  }
  return false;
}

// Takes its bounds as parameters because a MAC address gets them from the interface type and not
// from the rule. The first failure ends the check: "12G" is reported for the G at 2, not for its
// odd length.
void CheckHexBytes(const ArgumentCheck& check, UINT64 minimum, UINT64 limit) {
  const CHAR16* chars = check.Chars();
  const UINTN length = check.Length();
  for (UINTN i = 0; i < length; ++i) {
    if (!IsHexDigit(chars[i])) {
      Report(check, StrictProblemKind::NotHexadecimal, i);
      return;
    }
  }
  if (length % 2 != 0) {
    Report(check, StrictProblemKind::OddHexLength, length - 1);
    return;
  }
  const UINT64 bytes = length / 2;
  if (bytes < minimum || bytes > limit) {
    // Filled in here because Report would leave the rule's own bounds in the problem.
    StrictProblem problem = ArgumentProblem(check, StrictProblemKind::WrongByteCount);
    problem.Value = bytes;
    problem.Minimum = minimum;
    problem.Limit = limit;
    ReportProblem(check.Node.Reporter, problem);
  }
}

void CheckMacAddress(const ArgumentCheck& check) {
  UINT64 interfaceType = 0;
  // The interface type is the argument after the address; if it was left out, its slot is empty
  // and reads as 0. It is cut to its low byte, so 0x101 counts as 1 and asks for 6 bytes, while 2
  // asks for 32.
  if (check.Index + 1 < MaxRuleArguments) {
    const Argument& next = check.List.Items[check.Index + 1];
    interfaceType = ParserNumberValue(check.Node.Text + next.Offset, next.Length) & 0xFF;
  }
  const UINT64 bytes = interfaceType <= 1 ? EthernetMacBytes : OtherMacBytes;
  CheckHexBytes(check, bytes, bytes);
}

void CheckEui64(const ArgumentCheck& check) {
  const CHAR16* chars = check.Chars();
  const UINTN length = check.Length();
  UINTN pieces = 0;
  UINTN digits = 0;
  bool valid = true;
  // Runs one step past the last character so that the end closes the last piece as a hyphen does.
  // One digit per piece is enough, so 1-2-3-4-5-6-7-8 passes; two hyphens in a row fail for the
  // empty piece between them.
  for (UINTN i = 0; i <= length && valid; ++i) {
    if (i == length || chars[i] == u'-') {
      valid = digits >= 1 && digits <= 2;
      ++pieces;
      digits = 0;
    } else if (IsHexDigit(chars[i])) {
      ++digits;
    } else {
      valid = false;
    }
  }
  if (!valid || pieces != Eui64Bytes) {
    Report(check, StrictProblemKind::MalformedEui64);
  }
}

// Codes 0x40 to 0x5F, and the small letters, whose low five bits match those of the capitals. The
// backquote at 0x60, between the two ranges, is left out.
bool IsEisaLetter(CHAR16 character) {
  return (character >= u'@' && character <= u'_') || (character >= u'a' && character <= u'z');
}

// In "PNP0A03" the letters are PNP and the product is 0A03. With zeroForNone a lone 0 is accepted
// in place of an identifier.
void CheckEisaId(const ArgumentCheck& check, bool zeroForNone) {
  const CHAR16* chars = check.Chars();
  const UINTN length = check.Length();
  if (zeroForNone && length == 1 && chars[0] == u'0') {
    return;
  }
  // More than three characters means at least one product digit, and it also covers the reads of
  // the three letters below.
  bool valid = length > EisaLetters && !(zeroForNone && chars[0] == u'0');
  for (UINTN i = 0; valid && i < EisaLetters; ++i) {
    valid = IsEisaLetter(chars[i]);
  }
  UINT64 product = 0;
  bool overflow = false;
  if (!valid || !ReadAllDigits(chars, length, EisaLetters, 16, &product, &overflow)) {
    Report(check, StrictProblemKind::MalformedEisaId);
    return;
  }
  // "PNP12345" is reported at offset 3 with the value 0x12345; an overflowed product is reported
  // with all bits set.
  if (overflow || product > EisaProductMax) {
    Report(check, StrictProblemKind::EisaProductTooLarge, EisaLetters, product);
  }
}

// One argument can give two problems: the first character above 0xFF, then the length. That is why
// the loop ends with break and not with return.
void CheckByteText(const ArgumentCheck& check) {
  const CHAR16* chars = check.Chars();
  const UINTN length = check.Length();
  for (UINTN i = 0; i < length; ++i) {
    if (chars[i] > 0xFF) {
      Report(check, StrictProblemKind::CharacterTooWide, i, chars[i]);
      break;
    }
  }
  // A limit of 0 means no limit. Otherwise the problem points at the first character past the
  // limit and its value is the length found.
  if (check.Rule.Limit != 0 && length > check.Rule.Limit) {
    Report(check, StrictProblemKind::TextTooLong, check.Rule.Limit, length);
  }
}

void CheckPartitionSignature(const ArgumentCheck& check) {
  // The format is the node's second argument; if left out, its slot is empty. It is matched by its
  // exact keyword, so a format given as a number leads to the last branch.
  const Argument& format = check.List.Items[1];
  const CHAR16* formatText = check.Node.Text + format.Offset;
  if (SameText(formatText, format.Length, u"MBR")) {
    // MbrSignature replaces the argument's own rule, so its field and limit apply and are
    // reported.
    CheckNumber({check.Node, check.List, check.Index, MbrSignature, check.Number}, false);
  } else if (SameText(formatText, format.Length, u"GPT")) {
    CheckGuid(check);
  } else if (check.Length() != 0 && !SameText(check.Chars(), check.Length(), u"0")) {
    // The value 2 is the number of the argument that makes this one ignored, the format.
    Report(check, StrictProblemKind::ArgumentIgnored, 0, 2);
  }
}

void CheckPartitionFormat(const ArgumentCheck& check) {
  // CheckKeyword returns nothing, so a changed Count is the sign that it has reported; a second
  // problem for the same argument is then held back.
  const UINTN problems = check.Node.Reporter->Count;
  CheckKeyword(check, true);
  if (check.Node.Reporter->Count != problems ||
      IsKeyword(check.Chars(), check.Length(), *check.Rule.Keywords)) {
    return;
  }
  const UINT64 value = StrictValue(check);
  // These two can pass the number check, yet CheckPartitionSignature does not take them for MBR or
  // GPT, so the format gets a problem of its own.
  if (value == 1 || value == 2) {
    Report(check, StrictProblemKind::FormatNumberForKeyword, 0, value);
  }
}

// The bits of a SAS topology that its text form keeps: bits 0 to 3 give the
// kind (0 none, 1 no drive bay, 2 a drive bay, others and bit 7 reserved).
bool TopologyKeepsBits(UINT64 topology) {
  // With kind 0 and bit 7 clear, no other bit may be set: 0 passes, 0x10 does not.
  if ((topology & 0x8F) == 0) {
    return topology == 0;
  }
  // Kind 1 has no drive bay, so bits in the second byte would be lost: 0x0021 passes, 0x0121 does
  // not.
  if ((topology & 0x0F) == 1 && (topology & 0x80) == 0) {
    return (topology & 0xFF00) == 0;
  }
  return true;
}

// The location, connection and drive bay of a SAS topology follow its
// device type.
constexpr UINTN SasTopologyDetails = 3;

// NoTopology and a numeric topology leave no place for the details; 0 is
// what the formatter prints there.
void CheckSasDetailsIgnored(const ArgumentCheck& check) {
  for (UINTN k = 1; k <= SasTopologyDetails && check.Index + k < MaxRuleArguments; ++k) {
    const Argument& detail = check.List.Items[check.Index + k];
    const CHAR16* text = check.Node.Text + detail.Offset;
    if (detail.Length != 0 && !SameText(text, detail.Length, u"0")) {
      // The detail is reported under its own rule and number, while the value names the topology
      // argument that makes it ignored.
      const ArgumentCheck ignored{check.Node, check.List, check.Index + k,
                                  StrictNodeRules[check.Node.Row].Arguments[check.Index + k],
                                  check.Number + k};
      Report(ignored, StrictProblemKind::ArgumentIgnored, 0, check.Number);
    }
  }
}

// A keyword other than NoTopology uses the details, so nothing more is looked at. NoTopology and
// an accepted number, 0 included, lead to CheckSasDetailsIgnored; a number is first tested for
// bits that its text form would drop.
void CheckSasTopology(const ArgumentCheck& check) {
  const UINTN problems = check.Node.Reporter->Count;
  CheckKeyword(check, true);
  if (check.Node.Reporter->Count != problems) {
    return;
  }
  if (IsKeyword(check.Chars(), check.Length(), *check.Rule.Keywords)) {
    if (SameText(check.Chars(), check.Length(), u"NoTopology")) {
      CheckSasDetailsIgnored(check);
    }
    return;
  }
  const UINT64 value = StrictValue(check);
  if (!TopologyKeepsBits(value)) {
    Report(check, StrictProblemKind::TopologyBitsUnused, 0, value);
  }
  CheckSasDetailsIgnored(check);
}

void CheckArgument(const ArgumentCheck& check) {
  // An empty argument reads as the field's default.
  if (check.Length() == 0) {
    return;
  }
  switch (check.Rule.Kind) {
  case ArgumentKind::Number:
    return CheckNumber(check, false);
  case ArgumentKind::HexNumber:
    return CheckNumber(check, true);
  case ArgumentKind::KeywordOrNumber:
    return CheckKeyword(check, true);
  case ArgumentKind::Keyword:
    return CheckKeyword(check, false);
  case ArgumentKind::Guid:
    return CheckGuid(check);
  case ArgumentKind::Ipv4Address:
    return CheckAddress(check, false);
  case ArgumentKind::Ipv6Address:
    return CheckAddress(check, true);
  case ArgumentKind::DnsAddress:
    return CheckAddress(check, DnsIsIpv6(check.Node));
  case ArgumentKind::HexBytes:
    return CheckHexBytes(check, check.Rule.Minimum, check.Rule.Limit);
  case ArgumentKind::MacAddress:
    return CheckMacAddress(check);
  case ArgumentKind::Eui64:
    return CheckEui64(check);
  case ArgumentKind::EisaId:
    return CheckEisaId(check, false);
  case ArgumentKind::EisaIdOrZero:
    return CheckEisaId(check, true);
  case ArgumentKind::ByteText:
    return CheckByteText(check);
  // Any text is accepted, so there is nothing to test.
  case ArgumentKind::WideText:
    return;
  case ArgumentKind::PartitionFormat:
    return CheckPartitionFormat(check);
  case ArgumentKind::PartitionSignature:
    return CheckPartitionSignature(check);
  case ArgumentKind::SasTopology:
    return CheckSasTopology(check);
  }
}

// Splits the arguments as NextArgument does, keeping at most capacity of
// them and the first one past capacity.
ArgumentList SplitArguments(const StrictNode& node, UINTN capacity) {
  ArgumentList list{};
  UINTN position = node.Open + 1;
  // A comma right before the closing parenthesis adds no argument, since position then equals
  // Close: "(1,,2)" gives three with the middle one empty, "(1,)" gives one and "()" gives none.
  while (position < node.Close) {
    UINTN end = position;
    while (end < node.Close && node.Text[end] != u',') {
      ++end;
    }
    // The capacity must not exceed MaxRuleArguments, the size of Items. Arguments beyond the first
    // surplus one are counted but not kept.
    if (list.Count < capacity) {
      list.Items[list.Count] = {position, end - position};
    } else if (list.Count == capacity) {
      list.Extra = {position, end - position};
    }
    ++list.Count;
    position = end < node.Close ? end + 1 : end;
  }
  return list;
}

// Paired holds argument numbers that start at 1, hence the subtraction. Both must be given or both
// left out. With Paired 1 and 2 and text in the second alone, argument 2 is reported with the
// value 1, the missing one.
void CheckPair(const StrictNode& node, const ArgumentList& list, const NodeRule& rule) {
  const UINTN first = rule.Paired[0] - 1;
  const UINTN second = rule.Paired[1] - 1;
  const bool hasFirst = list.Items[first].Length != 0;
  if (hasFirst == (list.Items[second].Length != 0)) {
    return;
  }
  const UINTN given = hasFirst ? first : second;
  const UINTN missing = hasFirst ? second : first;
  Report({node, list, given, rule.Arguments[given], given + 1},
         StrictProblemKind::ArgumentWithoutPartner, 0, missing + 1);
}

void CheckEndOfPath(const StrictNode& node, const ArgumentList& list) {
  UINT64 values[2] = {0, 0};
  for (UINTN i = 0; i < 2 && i < list.Count; ++i) {
    // Cut to a byte, so 0x17F counts as 0x7F; an argument that is left out keeps the 0.
    values[i] = ParserNumberValue(node.Text + list.Items[i].Offset, list.Items[i].Length) & 0xFF;
  }
  if (values[0] == END_DEVICE_PATH_TYPE && values[1] == END_ENTIRE_DEVICE_PATH_SUBTYPE) {
    ReportProblem(node.Reporter,
                  NodeProblem(node, StrictProblemKind::EndOfPathNode, node.NameOffset));
  }
}

// AcpiAdr and Dns: one rule for every argument, one at a time.
void CheckRepeatedArguments(const StrictNode& node, const NodeRule& rule) {
  // The one item is refilled for each argument, so MaxRuleArguments does not bound how many the
  // node may have.
  ArgumentList one{};
  one.Count = 1;
  bool listEnded = false;
  UINTN number = 0;
  for (UINTN position = node.Open + 1; position < node.Close; ++number) {
    UINTN end = position;
    while (end < node.Close && node.Text[end] != u',') {
      ++end;
    }
    one.Items[0] = {position, end - position};
    const ArgumentCheck check{node, one, 0, rule.Arguments[0], number + 1};
    const bool listEnds = rule.Arguments[0].Kind == ArgumentKind::Number;
    if (listEnded) {
      if (end > position) {
        Report(check, StrictProblemKind::ArgumentAfterListEnd);
        return;
      }
    } else if (listEnds && end == position) {
      listEnded = true;
    } else {
      CheckArgument(check);
    }
    position = end < node.Close ? end + 1 : end;
  }
  // The count stays 0 when nothing stands between the parentheses. A list of numbers may be empty
  // without a report.
  if (number == 0 && rule.Arguments[0].Kind == ArgumentKind::DnsAddress) {
    ReportProblem(node.Reporter,
                  NodeProblem(node, StrictProblemKind::MissingAddress, node.Open + 1));
  }
}

} // namespace

// Steps over spaces and zeros to choose the base: an x there means hexadecimal. Tabs do not count
// for this choice but are skipped in the decimal reading, so a space before 0x10 gives 16, while a
// tab gives 0 because the decimal digits stop at the x. Text after the digits is ignored.
UINT64 ParserNumberValue(const CHAR16* chars, UINTN length) {
  if (length > TextBound) {
    return 0;
  }
  const UINTN start = SkipSpaces(chars, length, 0, false);
  const UINTN afterZeros = SkipZeros(chars, length, start);
  if (afterZeros < length && IsHexadecimalX(chars[afterZeros])) {
    return ParserHexValue(chars, length);
  }
  const UINTN digits = SkipZeros(chars, length, SkipSpaces(chars, length, 0, true));
  return ReadDigits(chars, length, digits, 10).Value;
}

void CheckNodeArguments(const StrictNode& node) {
  const NodeRule& rule = StrictNodeRules[node.Row];
  if (rule.RepeatLast) {
    CheckRepeatedArguments(node, rule);
    return;
  }
  const ArgumentList list = SplitArguments(node, rule.Count);
  // Surplus arguments are counted too, so the smaller number bounds the slots that hold text.
  const UINTN checked = list.Count < rule.Count ? list.Count : rule.Count;
  // Arguments the text leaves out read as empty.
  ArgumentList full = list;
  for (UINTN i = checked; i < rule.Count; ++i) {
    // Offset Close keeps the pointer inside the node's text, and length 0 lets a check of a
    // neighbour see an empty argument.
    full.Items[i] = {node.Close, 0};
  }
  // Passes the padded list because the MAC address, partition signature and SAS topology checks
  // read neighbouring slots.
  for (UINTN i = 0; i < checked; ++i) {
    CheckArgument({node, full, i, rule.Arguments[i], i + 1});
  }
  // One problem covers the whole surplus and points at its first argument: five arguments under a
  // rule of two give Argument 3, Value 5 and Limit 2.
  if (list.Count > rule.Count) {
    StrictProblem problem =
        NodeProblem(node, StrictProblemKind::TooManyArguments, list.Extra.Offset);
    problem.Argument = rule.Count + 1;
    problem.ArgumentOffset = list.Extra.Offset;
    problem.ArgumentLength = list.Extra.Length;
    problem.Value = list.Count;
    problem.Limit = rule.Count;
    ReportProblem(node.Reporter, problem);
  }
  // A 0 marks a rule without a pair. CheckPair needs the padded list, as either partner may have
  // been left out.
  if (rule.Paired[0] != 0) {
    CheckPair(node, full, rule);
  }
  if (node.InPath && node.Row == PathRow) {
    CheckEndOfPath(node, full);
  }
}

} // namespace legacy
