#include "devpath/parse/NodeArguments.h"

#include "devpath/parse/NewNode.h"
#include "lib/memory/Bytes.h"
#include "lib/memory/Pool.h"
#include "lib/text/CharacterClass.h"
#include "lib/text/GuidText.h"
#include "lib/text/HexBytes.h"
#include "lib/text/IpText.h"
#include "lib/text/NumberParse.h"

namespace {

constexpr UINTN GuidTextLength = 36;
constexpr UINTN Eui64Bytes = 8;
constexpr UINTN EisaLetters = 3;
constexpr UINT64 EisaProductMax = 0xFFFF;

// Dotted decimal: four numbers of at most three digits and at most 255.
bool IsIpv4Text(TextSpan text) {
  UINTN parts = 0;
  UINTN i = 0;
  while (parts < 4) {
    UINTN digits = 0;
    UINT64 value = 0;
    // The cap of three digits keeps value at 999 or less. In "1234.0.0.1" the scan stops at the 4,
    // which is not the dot needed next, so the text is refused.
    while (i < text.Length && IsDecimalDigit(text.Chars[i]) && digits < 3) {
      value = value * 10 + (text.Chars[i] - u'0');
      ++digits;
      ++i;
    }
    if (digits == 0 || value > 255) {
      return false;
    }
    ++parts;
    if (parts < 4) {
      if (text.At(i) != u'.') {
        return false;
      }
      ++i;
    }
  }
  return i == text.Length;
}

// Groups of one to four hexadecimal digits separated by colons, eight of
// them or fewer around one double colon.
bool IsIpv6Text(TextSpan text) {
  UINTN groups = 0;
  bool gap = false;
  UINTN i = 0;
  // A leading colon is accepted only as part of a double one; ":1" reaches the loop and fails
  // there with no digits. "::" alone is a complete address.
  if (text.At(0) == u':' && text.At(1) == u':') {
    gap = true;
    i = 2;
    if (i == text.Length) {
      return true;
    }
  }
  for (;;) {
    UINTN digits = 0;
    while (i < text.Length && IsHexDigit(text.Chars[i])) {
      ++digits;
      ++i;
    }
    if (digits == 0 || digits > 4) {
      return false;
    }
    ++groups;
    if (i == text.Length) {
      break;
    }
    if (text.Chars[i] != u':') {
      return false;
    }
    ++i;
    // A second colon opens the gap, which may happen once and may end the text. So "1::" passes,
    // while "1:" and "1::2::3" are refused.
    if (text.At(i) == u':') {
      if (gap) {
        return false;
      }
      gap = true;
      ++i;
      if (i == text.Length) {
        break;
      }
    } else if (i == text.Length) {
      return false;
    }
  }
  // The gap stands for at least one group, so at most seven may be written beside it: "1::2"
  // counts two and passes. Without a gap all eight are needed.
  return gap ? groups <= 7 : groups == 8;
}

// The characters from @ to _ cover each five-bit value once, and a lower-case letter has the same
// low five bits as its capital, which are the bits EisaId keeps.
bool IsEisaLetter(CHAR16 character) {
  return (character >= u'@' && character <= u'_') || (character >= u'a' && character <= u'z');
}

bool SameText(TextSpan text, const CHAR16* word) {
  UINTN i = 0;
  while (i < text.Length && word[i] != 0 && word[i] == text.Chars[i]) {
    ++i;
  }
  return i == text.Length && word[i] == 0;
}

} // namespace

// Does nothing without a node, so a routine can run to its end when it only checks or when the
// allocation failed.
void NodeOut::PutGuid(NodeField<EFI_GUID> field, const EFI_GUID& guid) const {
  if (bytes_ != nullptr) {
    CopyBytes(bytes_ + field.Offset, &guid, sizeof guid);
  }
}

// Type and subtype are recorded even when no node results, so the sink still tells what the text
// asked for. With a path the node is built at the end of its arena, whose Size is not advanced
// here; otherwise it gets a pool block of its own.
NodeOut NodeArguments::NewElsewhere(UINT8 type, UINT8 subType, UINTN length) {
  sink_->Type = type;
  sink_->SubType = subType;
  sink_->Node = nullptr;
  // The length is tested before it is narrowed to 16 bits: 65,540 would otherwise wrap to 4 and
  // pass as a bare header.
  if (sink_->CheckOnly || length > DEVICE_PATH_NODE_MAX_LENGTH) {
    return NodeOut(nullptr);
  }
  const auto nodeLength = static_cast<UINT16>(length);
  EFI_DEVICE_PATH_PROTOCOL* node = sink_->Path != nullptr
                                       ? NewNodeAtEnd(sink_->Path, type, subType, nodeLength)
                                       : NewNode(type, subType, nodeLength);
  sink_->Node = reinterpret_cast<UINT8*>(node);
  return NodeOut(sink_->Node);
}

PathProblem NodeArguments::NodeProblem(PathProblemKind kind, UINTN position) const {
  PathProblem problem{};
  problem.Kind = kind;
  problem.Position = position;
  problem.NodeRule = NoNodeRule;
  if (strict_ != nullptr) {
    problem.NameOffset = strict_->NameOffset;
    problem.NameLength = strict_->NameLength;
    problem.NodeRule = strict_->Row;
  }
  return problem;
}

PathProblem NodeArguments::ArgumentProblem(PathProblemKind kind, const Argument& argument,
                                           UINTN at) const {
  PathProblem problem = NodeProblem(kind, argument.Offset + at);
  problem.Argument = argument.Number;
  problem.ArgumentOffset = argument.Offset;
  problem.ArgumentLength = argument.Length;
  if (strict_ != nullptr) {
    problem.FieldBits = strict_->Bits;
    problem.Keywords = strict_->Keywords;
    problem.KeywordOrNumber = strict_->OrNumber;
    problem.Limit = strict_->Limit;
  }
  return problem;
}

void NodeArguments::Report(const PathProblem& problem) const {
  if (strict_ != nullptr) {
    strict_->Reporter->Sink(strict_->Reporter->Context, problem);
  }
}

void NodeArguments::Report(PathProblemKind kind, const Argument& argument, UINTN at,
                           UINT64 value) const {
  PathProblem problem = ArgumentProblem(kind, argument, at);
  problem.Value = value;
  Report(problem);
}

// The text is left unchanged and the comma belongs to no argument. From position 0, "a,b" gives
// offset 0 length 1, then offset 2 length 1, then empty arguments at offset 3. Those empty ones
// still raise taken_, so argument numbers keep counting.
Argument NodeArguments::Next() {
  const UINTN start = position_;
  UINTN scan = start;
  while (scan < end_ && text_[scan] != u',') {
    ++scan;
  }
  position_ = scan < end_ ? scan + 1 : scan;
  ++taken_;
  return {start, scan - start, taken_};
}

UINT64 NodeArguments::Number(const Argument& argument, UINT8 bits, UINT64 limit, bool hexOnly) {
  if (Strict() && argument.Length != 0) {
    CheckNumber(argument, bits, limit, hexOnly);
  }
  return hexOnly ? HexSpanValue(Span(argument)) : ArgumentNumber(Span(argument));
}

UINT64 NodeArguments::FieldValue(const Argument& argument, UINT8 bits, bool hexOnly) {
  return Number(argument, bits, BitsMax(bits), hexOnly);
}

void NodeArguments::CheckNumber(const Argument& argument, UINT8 bits, UINT64 limit, bool hexOnly) {
  const TextSpan span = Span(argument);
  const StrictNumber number = ReadStrictNumber(span, hexOnly);
  Field(bits, nullptr, false, limit);
  if (!number.IsNumber) {
    Report(PathProblemKind::NotANumber, argument, 0,
           hexOnly ? HexSpanValue(span) : ArgumentNumber(span));
    return;
  }
  const UINT64 field = BitsMax(bits);
  if (number.Overflow || number.Value > field) {
    Report(PathProblemKind::NumberTooLarge, argument, 0, number.Value & field);
  } else if (number.Value > limit) {
    Report(PathProblemKind::NumberAboveLimit, argument, 0, number.Value);
  }
}

const NodeKeyword* NodeArguments::Is(const Argument& argument, const KeywordTable& keywords) const {
  return FindKeyword(keywords, text_ + argument.Offset, argument.Length);
}

UINT64 NodeArguments::KeywordOrNumber(const Argument& argument, const KeywordTable& keywords,
                                      UINT8 bits, UINT64 limit, bool keywordsOnly) {
  const NodeKeyword* keyword = Is(argument, keywords);
  if (keyword != nullptr) {
    return keyword->Value;
  }
  if (Strict() && argument.Length != 0) {
    if (ReadStrictNumber(Span(argument), false).IsNumber) {
      CheckNumber(argument, bits, limit, false);
    } else {
      Field(bits, &keywords, !keywordsOnly, limit);
      Report(PathProblemKind::NotAKeyword, argument);
    }
  }
  return ArgumentNumber(Span(argument));
}

UINT64 NodeArguments::Keyword(const Argument& argument, const KeywordTable& keywords,
                              UINT64 other) {
  const NodeKeyword* keyword = Is(argument, keywords);
  if (keyword != nullptr) {
    return keyword->Value;
  }
  if (Strict() && argument.Length != 0) {
    Field(0, &keywords, false, 0);
    Report(PathProblemKind::NotAKeyword, argument);
  }
  return other;
}

void NodeArguments::Guid(const Argument& argument, const NodeOut& node, NodeField<EFI_GUID> field) {
  // The GUID reader reads at most 36 characters and stops at the first one
  // that is no digit where a digit must be; the "," or ")" after a shorter
  // argument is such a character, so it never reads past the argument.
  EFI_GUID guid;
  const bool parsed = !EFI_ERROR(ParseGuidText(text_ + argument.Offset, &guid));
  if (parsed) {
    node.PutGuid(field, guid);
  }
  if (Strict() && argument.Length != 0 && (!parsed || argument.Length != GuidTextLength)) {
    Field(0, nullptr, false, 0);
    Report(PathProblemKind::MalformedGuid, argument);
  }
}

namespace {

// The part of an address argument before a "/".
UINTN AddressLength(TextSpan text) {
  UINTN slash = 0;
  while (slash < text.Length && text.Chars[slash] != u'/') {
    ++slash;
  }
  // Without a slash this is the whole length, so callers detect a prefix by comparing the result
  // with the length.
  return slash;
}

} // namespace

void NodeArguments::Ipv4(const Argument& argument, UINT8* address) {
  const TextSpan span = Span(argument);
  UINT8 bytes[4];
  if (!EFI_ERROR(ParseIpv4Span(span, bytes)) && address != nullptr) {
    CopyBytes(address, bytes, sizeof bytes);
  }
  if (Strict() && argument.Length != 0) {
    const UINTN slash = AddressLength(span);
    const TextSpan before{span.Chars, slash};
    Field(0, nullptr, false, 0);
    if (!IsIpv4Text(before) || EFI_ERROR(ParseIpv4Span(before, bytes))) {
      Report(PathProblemKind::MalformedIpv4Address, argument);
    } else if (slash < span.Length) {
      Report(PathProblemKind::AddressPrefixIgnored, argument, slash);
    }
  }
}

void NodeArguments::Ipv6(const Argument& argument, UINT8* address) {
  const TextSpan span = Span(argument);
  UINT8 bytes[16];
  if (!EFI_ERROR(ParseIpv6Span(span, bytes)) && address != nullptr) {
    CopyBytes(address, bytes, sizeof bytes);
  }
  if (Strict() && argument.Length != 0) {
    const UINTN slash = AddressLength(span);
    const TextSpan before{span.Chars, slash};
    Field(0, nullptr, false, 0);
    if (!IsIpv6Text(before) || EFI_ERROR(ParseIpv6Span(before, bytes))) {
      Report(PathProblemKind::MalformedIpv6Address, argument);
    } else if (slash < span.Length) {
      Report(PathProblemKind::AddressPrefixIgnored, argument, slash);
    }
  }
}

void NodeArguments::HexBytes(const Argument& argument, UINTN count, UINT8* output, UINT64 minimum,
                             UINT64 limit) {
  if (output != nullptr && 2 * count <= argument.Length) {
    ParseHexBytes(text_ + argument.Offset, 2 * count, output, count);
  }
  if (!Strict() || argument.Length == 0) {
    return;
  }
  const TextSpan span = Span(argument);
  Field(0, nullptr, false, limit);
  for (UINTN i = 0; i < span.Length; ++i) {
    if (!IsHexDigit(span.Chars[i])) {
      Report(PathProblemKind::NotHexadecimal, argument, i);
      return;
    }
  }
  if (span.Length % 2 != 0) {
    Report(PathProblemKind::OddHexLength, argument, span.Length - 1);
    return;
  }
  const UINT64 bytes = span.Length / 2;
  if (bytes < minimum || bytes > limit) {
    PathProblem problem = ArgumentProblem(PathProblemKind::WrongByteCount, argument, 0);
    problem.Value = bytes;
    problem.Minimum = minimum;
    Report(problem);
  }
}

void NodeArguments::TextBytes(const Argument& argument, UINTN count, UINT8* output, UINTN limit) {
  const CHAR16* chars = text_ + argument.Offset;
  if (output != nullptr) {
    for (UINTN i = 0; i < count; ++i) {
      output[i] = static_cast<UINT8>(chars[i]);
    }
  }
  if (!Strict() || argument.Length == 0) {
    return;
  }
  Field(0, nullptr, false, limit);
  for (UINTN i = 0; i < argument.Length; ++i) {
    if (chars[i] > 0xFF) {
      Report(PathProblemKind::CharacterTooWide, argument, i, chars[i]);
      break;
    }
  }
  if (limit != 0 && argument.Length > limit) {
    Report(PathProblemKind::TextTooLong, argument, limit, argument.Length);
  }
}

UINT32 NodeArguments::EisaId(const Argument& argument, bool zeroForNone) {
  const TextSpan span = Span(argument);
  UINT32 letters[EisaLetters] = {0, 0, 0};
  UINTN count = 0;
  while (count < EisaLetters && count < span.Length) {
    letters[count] = span.Chars[count] & 0x1F;
    ++count;
  }
  const TextSpan product{span.Chars + count, span.Length - count};
  const UINT64 productValue = count == EisaLetters ? HexSpanValue(product) : 0;
  if (Strict() && argument.Length != 0 && !(zeroForNone && SameText(span, u"0"))) {
    Field(0, nullptr, false, 0);
    bool valid = span.Length > EisaLetters && !(zeroForNone && span.Chars[0] == u'0');
    for (UINTN i = 0; valid && i < EisaLetters; ++i) {
      valid = IsEisaLetter(span.Chars[i]);
    }
    const StrictNumber digits = ReadStrictNumber(product, true);
    // Hexadecimal digits alone: no spaces and no 0x.
    for (UINTN i = 0; valid && i < product.Length; ++i) {
      valid = IsHexDigit(product.Chars[i]);
    }
    if (!valid || !digits.IsNumber) {
      Report(PathProblemKind::MalformedEisaId, argument);
    } else if (digits.Overflow || digits.Value > EisaProductMax) {
      Report(PathProblemKind::EisaProductTooLarge, argument, EisaLetters, digits.Value);
    }
  }
  return letters[0] * 1024 + letters[1] * 32 + letters[2] +
         static_cast<UINT32>(productValue & 0xFFFF) * 65536;
}

void NodeArguments::Eui64(const Argument& argument, UINT8* field) {
  const TextSpan span = Span(argument);
  UINTN start = 0;
  for (UINTN k = 0; k < Eui64Bytes; ++k) {
    UINTN stop = start;
    while (stop < span.Length && span.Chars[stop] != u'-') {
      ++stop;
    }
    const UINT64 value = HexSpanValue({span.Chars + start, stop - start});
    if (field != nullptr) {
      field[Eui64Bytes - 1 - k] = static_cast<UINT8>(value);
    }
    start = stop < span.Length ? stop + 1 : stop;
  }
  if (!Strict() || argument.Length == 0) {
    return;
  }
  UINTN pieces = 0;
  UINTN digits = 0;
  bool valid = true;
  for (UINTN i = 0; i <= span.Length && valid; ++i) {
    if (i == span.Length || span.Chars[i] == u'-') {
      valid = digits >= 1 && digits <= 2;
      ++pieces;
      digits = 0;
    } else if (IsHexDigit(span.Chars[i])) {
      ++digits;
    } else {
      valid = false;
    }
  }
  if (!valid || pieces != Eui64Bytes) {
    Field(0, nullptr, false, 0);
    Report(PathProblemKind::MalformedEui64, argument);
  }
}

void NodeArguments::CheckPair(const Argument& first, const Argument& second) {
  Finish();
  const bool hasFirst = first.Length != 0;
  if (!Strict() || hasFirst == (second.Length != 0)) {
    return;
  }
  Field(0, nullptr, false, 0);
  const Argument& given = hasFirst ? first : second;
  const Argument& missing = hasFirst ? second : first;
  Report(PathProblemKind::ArgumentWithoutPartner, given, 0, missing.Number);
}

void NodeArguments::ReportExtraArguments() {
  const UINTN took = taken_;
  const Argument extra = Next();
  UINTN count = took + 1;
  while (More()) {
    Next();
    ++count;
  }
  PathProblem problem = NodeProblem(PathProblemKind::TooManyArguments, extra.Offset);
  problem.Argument = extra.Number;
  problem.ArgumentOffset = extra.Offset;
  problem.ArgumentLength = extra.Length;
  problem.Value = count;
  problem.Limit = took;
  Report(problem);
}

// Runs one routine over a zero-ended text without strict reporting. The sink has no path, so the
// node lies in a pool block of its own that passes to the caller. Null means that the routine
// refused the text, in which case its node is freed here, or that no node was built.
EFI_DEVICE_PATH_PROTOCOL* ReadArgumentText(const CHAR16* text, NodeReadRoutine routine) {
  UINTN length = 0;
  while (text[length] != 0) {
    ++length;
  }
  NodeSink sink{nullptr, false, nullptr, 0, 0};
  NodeArguments arguments(text, 0, length, &sink, nullptr);
  if (!routine(arguments)) {
    PoolFree(sink.Node);
    return nullptr;
  }
  return reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL*>(sink.Node);
}
