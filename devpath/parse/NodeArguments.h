// The typed reader a parse routine takes its arguments through, over the
// original text: no copy of the text is made and nothing is written to it.
// Each read knows the field it fills (its width and byte order from the
// layout in uefi/DevicePathNodes.h) and gives the value the parser has
// always stored, lenient readings included: a non-number reads as 0, a value
// too wide keeps its low bits, a malformed GUID or address leaves its field
// zero.
//
// In strict mode (a problem sink given) the same reads also report each
// argument that does not mean what it says, with its position, what it
// reads as and the limit it passed; the node is then not built.
#pragma once

#include "devpath/parse/NodeArena.h"
#include "devpath/parse/PathProblem.h"
#include "lib/memory/Unaligned.h"
#include "lib/text/NumberParse.h"
#include "lib/text/TextLength.h"
#include "uefi/DevicePath.h"
#include "uefi/DevicePathNodes.h"
#include "uefi/NodeKeywords.h"
#include "uefi/Uefi.h"

// One argument: its characters in the text and its number (1 = first). An
// argument past the last one is empty, at the text's end.
struct Argument {
  UINTN Offset;
  UINTN Length;
  UINTN Number;
};

// Text lengths are measured up to this many characters. Every node whose
// size follows an argument's length grows by at least one byte for every two
// characters, so a longer argument always makes a node past 65,535 bytes.
inline constexpr UINTN ArgumentLengthCap = 0x20000;

// The length of an argument, at most ArgumentLengthCap.
inline UINTN CappedLength(const Argument& argument) {
  return argument.Length < ArgumentLengthCap ? argument.Length : ArgumentLengthCap;
}

// The numeric type a field of layout type T holds.
template <typename T>
struct FieldNumber {
  using Type = T;
};
template <>
struct FieldNumber<BigEndian64> {
  using Type = UINT64;
};

// The largest value of a field of bits bits.
constexpr UINT64 BitsMax(UINT8 bits) {
  return bits >= 64 ? ~0ULL : (1ULL << bits) - 1;
}

// The node a routine builds: null bytes when none is built (strict mode, no
// memory, or a node past 65,535 bytes), in which case every write does
// nothing, so that a routine reads all its arguments either way.
class NodeOut {
public:
  explicit NodeOut(UINT8* bytes) : bytes_(bytes) {}

  bool Built() const { return bytes_ != nullptr; }

  template <typename T>
  UINT8* At(NodeField<T> field) const {
    return bytes_ == nullptr ? nullptr : bytes_ + field.Offset;
  }
  UINT8* At(NodeTail tail) const { return bytes_ == nullptr ? nullptr : bytes_ + tail.Offset; }

  // Stores a number in a field of its own width (a big-endian field
  // big-endian), unaligned. A value of another width does not compile.
  void Put(NodeField<UINT8> field, UINT8 value) const {
    if (bytes_ != nullptr) {
      bytes_[field.Offset] = value;
    }
  }
  void Put(NodeField<UINT16> field, UINT16 value) const {
    if (bytes_ != nullptr) {
      WriteUnaligned16(bytes_ + field.Offset, value);
    }
  }
  void Put(NodeField<UINT32> field, UINT32 value) const {
    if (bytes_ != nullptr) {
      WriteUnaligned32(bytes_ + field.Offset, value);
    }
  }
  void Put(NodeField<UINT64> field, UINT64 value) const {
    if (bytes_ != nullptr) {
      WriteUnaligned64(bytes_ + field.Offset, value);
    }
  }
  void Put(NodeField<BigEndian64> field, UINT64 value) const {
    if (bytes_ != nullptr) {
      WriteBigEndian64(bytes_ + field.Offset, value);
    }
  }
  template <typename T, typename V>
  void Put(NodeField<T> field, V value) const = delete;

  // Copies a GUID into a GUID field.
  void PutGuid(NodeField<EFI_GUID> field, const EFI_GUID& guid) const;

private:
  UINT8* bytes_;
};

// Where the routine's node goes, as the caller of the routine chooses: the
// end of a path block (the whole-path walker), a pool block of its own (a
// routine called with its argument text), or nowhere (the strict check).
struct NodeSink {
  // The path block to build at its end; null for a pool block.
  NodeArena* Path;
  bool CheckOnly;
  // The node built, and the header asked for (kept in strict mode too).
  UINT8* Node;
  UINT8 Type;
  UINT8 SubType;
};

// Where the walk hands its problems (PathProblem.h): the parser keeps the
// first, the strict check all of them.
struct PathProblemReporter {
  PathProblemSink Sink;
  void* Context;
};

// What strict mode knows of the node being read: where its problems go, its
// name and row, and the field of the read in progress (bits, keywords,
// limit), for its problems.
struct StrictNodeContext {
  const PathProblemReporter* Reporter;
  UINTN NameOffset;
  UINTN NameLength;
  UINTN Row;
  UINT8 Bits;
  const KeywordTable* Keywords;
  bool OrNumber;
  UINT64 Limit;
};

class NodeArguments {
public:
  // The arguments between the "(" before text[begin] and the ")" at
  // text[end]. strict null: normal mode.
  NodeArguments(const CHAR16* text, UINTN begin, UINTN end, NodeSink* sink,
                StrictNodeContext* strict)
      : text_(text), begin_(begin), end_(end), position_(begin), taken_(0), sink_(sink),
        strict_(strict), finished_(false) {}

  bool Strict() const { return strict_ != nullptr; }
  const CHAR16* Text() const { return text_; }
  UINTN Begin() const { return begin_; }
  UINTN End() const { return end_; }
  TextSpan Span(const Argument& argument) const {
    return {text_ + argument.Offset, argument.Length};
  }
  TextSpan All() const { return {text_ + begin_, end_ - begin_}; }

  // The next argument, up to the next "," or the end; empty once the text is
  // used up.
  // Out of line: routines take many arguments each.
  Argument Next();
  // True when an argument is left.
  bool More() const { return position_ < end_; }

  // A new node of length bytes, zero-filled, with its header set: in the
  // sink's place, or none in strict mode, for a length past 65,535 bytes or
  // when memory runs out.
  NodeOut New(UINT8 type, UINT8 subType, UINTN length) {
    // The usual case, inline so that a fixed length zero-fills in a few
    // stores: room at the end of the path block.
    NodeArena* path = sink_->Path;
    if (path != nullptr && length >= DEVICE_PATH_HEADER_LENGTH &&
        length <= DEVICE_PATH_NODE_MAX_LENGTH && length <= path->Capacity - path->Size) {
      UINT8* node = path->Bytes + path->Size;
      __builtin_memset(node, 0, length);
      node[NodeHeader::Type.Offset] = type;
      node[NodeHeader::SubType.Offset] = subType;
      WriteUnaligned16(node + NodeHeader::Length.Offset, static_cast<UINT16>(length));
      sink_->Type = type;
      sink_->SubType = subType;
      sink_->Node = node;
      return NodeOut(node);
    }
    return NewElsewhere(type, subType, length);
  }

  // A number, decimal or 0x hexadecimal; with hexOnly hexadecimal with or
  // without 0x. Strict: not a number, too wide for bits, above limit.
  // Out of line, as every typed read below: one copy of the reading for all
  // call sites, the field's width passed as a value.
  UINT64 Number(const Argument& argument, UINT8 bits, UINT64 limit, bool hexOnly = false);
  template <typename T>
  typename FieldNumber<T>::Type Number(const Argument& argument, NodeField<T>) {
    constexpr UINT8 bits = 8 * NodeField<T>::Width;
    return static_cast<typename FieldNumber<T>::Type>(FieldValue(argument, bits, false));
  }
  template <typename T>
  typename FieldNumber<T>::Type HexNumber(const Argument& argument, NodeField<T>) {
    constexpr UINT8 bits = 8 * NodeField<T>::Width;
    return static_cast<typename FieldNumber<T>::Type>(FieldValue(argument, bits, true));
  }

  // The next argument's number, for a routine that reads its arguments in
  // order: Number(Next(), field), with the common 0x form read in one pass.
  // Inline: the hot path of the routines that use it (Pci, PciRoot).
  template <typename T>
  typename FieldNumber<T>::Type Number(NodeField<T> field) {
    UINT64 value = 0;
    if (!Strict() && NextPlainHex(&value)) {
      return static_cast<typename FieldNumber<T>::Type>(value);
    }
    return Number(Next(), field);
  }

  // A keyword's value, or the argument's number when it is none. Strict:
  // neither a keyword nor a number (named as such in the line unless
  // keywordsOnly: the HD format and the SAS device type, whose numbers are the
  // rare form), or the number out of range.
  UINT64 KeywordOrNumber(const Argument& argument, const KeywordTable& keywords, UINT8 bits,
                         UINT64 limit, bool keywordsOnly = false);
  // A keyword's value; any other text (strict: reported) reads as other.
  UINT64 Keyword(const Argument& argument, const KeywordTable& keywords, UINT64 other);
  // The keyword row the argument is, or null; reports nothing.
  const NodeKeyword* Is(const Argument& argument, const KeywordTable& keywords) const;

  // A registry-format GUID into field; malformed text leaves it zero.
  void Guid(const Argument& argument, const NodeOut& node, NodeField<EFI_GUID> field);
  // An IPv4 or IPv6 address into the bytes at address (null: only checked).
  void Ipv4(const Argument& argument, UINT8* address);
  void Ipv6(const Argument& argument, UINT8* address);
  // The first 2 * count characters as count bytes into output (null: only
  // checked); a non-digit among them, or fewer characters, leaves the bytes
  // zero. Strict: the argument must be digit pairs of minimum to limit bytes.
  void HexBytes(const Argument& argument, UINTN count, UINT8* output, UINT64 minimum, UINT64 limit);
  // The low bytes of the first count characters at output (null: only
  // checked). Strict: each character below 0x100, and with a limit, at most
  // limit characters in the argument.
  void TextBytes(const Argument& argument, UINTN count, UINT8* output, UINTN limit);
  // A packed EISA ID such as PNP0A03; zeroForNone: "0" stands for none.
  UINT32 EisaId(const Argument& argument, bool zeroForNone);
  // Eight hyphen-separated hexadecimal bytes, the first piece the most
  // significant byte of a little-endian field.
  void Eui64(const Argument& argument, UINT8* field);

  // Strict mode: a problem of an argument (its number and characters filled
  // in), or of the whole node.
  PathProblem ArgumentProblem(PathProblemKind kind, const Argument& argument, UINTN at) const;
  PathProblem NodeProblem(PathProblemKind kind, UINTN position) const;
  void Report(const PathProblem& problem) const;
  void Report(PathProblemKind kind, const Argument& argument, UINTN at = 0, UINT64 value = 0) const;
  // Strict mode: one of two arguments that count only together without the
  // other.
  void CheckPair(const Argument& first, const Argument& second);
  // Strict mode: once, the arguments past the ones the routine took.
  void Finish() {
    if (!finished_) {
      finished_ = true;
      if (Strict() && More()) {
        ReportExtraArguments();
      }
    }
  }

private:
  // Takes the next argument when it is 0x and 1 to 16 hexadecimal digits,
  // which ArgumentNumber reads as value; otherwise leaves it.
  bool NextPlainHex(UINT64* value) {
    UINTN i = position_;
    if (i + 2 >= end_ || text_[i] != u'0' || (text_[i + 1] | 0x20) != u'x') {
      return false;
    }
    i += 2;
    const UINTN digits = i;
    UINT64 number = 0;
    for (; i < end_ && i - digits < 16; ++i) {
      const CHAR16 c = text_[i];
      const CHAR16 lower = static_cast<CHAR16>(c | 0x20);
      if (c >= u'0' && c <= u'9') {
        number = number * 16 + static_cast<UINT64>(c - u'0');
      } else if (lower >= u'a' && lower <= u'f') {
        number = number * 16 + static_cast<UINT64>(lower - u'a' + 10);
      } else {
        break;
      }
    }
    if (i == digits || (i < end_ && text_[i] != u',')) {
      return false;
    }
    position_ = i < end_ ? i + 1 : i;
    ++taken_;
    *value = number;
    return true;
  }

  // Number with the limit of a field of bits bits: one call of few arguments
  // at each typed read.
  UINT64 FieldValue(const Argument& argument, UINT8 bits, bool hexOnly);
  void CheckNumber(const Argument& argument, UINT8 bits, UINT64 limit, bool hexOnly);
  void ReportExtraArguments();
  NodeOut NewElsewhere(UINT8 type, UINT8 subType, UINTN length);

  // Strict mode: the field of the read in progress, for its problems.
  void Field(UINT8 bits, const KeywordTable* keywords, bool orNumber, UINT64 limit) {
    strict_->Bits = bits;
    strict_->Keywords = keywords;
    strict_->OrNumber = orNumber;
    strict_->Limit = limit;
  }

  const CHAR16* text_;
  UINTN begin_;
  UINTN end_;
  UINTN position_;
  UINTN taken_;
  NodeSink* sink_;
  StrictNodeContext* strict_;
  bool finished_;
};

// What the walker calls for a node name: reads the arguments and builds the
// node through arguments.New. False when no node was built (memory, a node
// past 65,535 bytes, Dns without addresses); ignored in strict mode.
typedef bool (*NodeReadRoutine)(NodeArguments& arguments);

// Runs routine on a zero-ended argument text (the NodeParseRoutine form):
// its node in a pool block of its own, or null.
EFI_DEVICE_PATH_PROTOCOL* ReadArgumentText(const CHAR16* text, NodeReadRoutine routine);
