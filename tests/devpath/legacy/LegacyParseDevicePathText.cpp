#include "lib/memory/Bytes.h"
#include "lib/memory/Pool.h"
#include "lib/memory/Unaligned.h"
#include "lib/text/PathTextStructure.h"
#include "tests/devpath/legacy/Legacy.h"

namespace legacy {

namespace {

// The first path block holds the nodes of a typical boot path; a longer
// path grows it by the plan of NodeArena, from the text still to be parsed.
constexpr UINTN FirstPathCapacity = 256;

// Argument texts up to this many characters (terminator included) are copied
// into the walker's own buffer; a longer one goes into a pool copy made once
// per parse, long enough for any argument in the rest of the text.
constexpr UINTN ShortArgumentCharacters = 256;

// The binary path being built and the writable copies of argument texts
// handed to the parse routines.
struct PathBuilder {
  NodeArena Path;
  CHAR16* LongArguments;
  UINTN LongArgumentCapacity;
  CHAR16 ShortArguments[ShortArgumentCharacters];
};

// Where one node sits in the text.
struct NodeSpan {
  UINTN Start;
  // The "(" of Name(arguments), or End for a file-path node.
  UINTN Open;
  // The matching ")"; unused for a file-path node.
  UINTN Close;
  // The first character after the node: a separator or the terminating zero.
  UINTN End;
  // The table entry of Name(arguments); null for a file-path node and while
  // the name is not yet found.
  const NodeParserEntry* Entry;
  bool FilePath;
};

void ReleaseBuilder(PathBuilder& builder) {
  PoolFree(builder.Path.Bytes);
  PoolFree(builder.LongArguments);
  builder.Path = NodeArena{};
  builder.LongArguments = nullptr;
}

// Takes the first path block. False when the pool is exhausted.
bool StartBuilder(PathBuilder& builder) {
  builder.Path = NodeArena{};
  builder.LongArguments = nullptr;
  builder.LongArgumentCapacity = 0;
  return ReserveNodeArena(&builder.Path, FirstPathCapacity);
}

// A writable copy of the count characters at text, ended by a zero; null
// when the pool is exhausted. A long copy's block is sized once for the rest
// of the text from text on, so it holds every later argument too.
CHAR16* CopyArguments(PathBuilder& builder, const CHAR16* text, UINTN count) {
  CHAR16* copy = builder.ShortArguments;
  if (count >= ShortArgumentCharacters) {
    if (builder.LongArguments == nullptr) {
      UINTN rest = count;
      while (text[rest] != 0) {
        ++rest;
      }
      builder.LongArguments = static_cast<CHAR16*>(PoolAlloc((rest + 1) * sizeof(CHAR16)));
      builder.LongArgumentCapacity = builder.LongArguments == nullptr ? 0 : rest + 1;
    }
    if (builder.LongArgumentCapacity <= count) {
      return nullptr;
    }
    copy = builder.LongArguments;
  }
  CopyBytes(copy, text, count * sizeof(CHAR16));
  copy[count] = 0;
  return copy;
}

bool AppendBytes(PathBuilder& builder, const void* bytes, UINTN count) {
  if (!ReserveNodeArena(&builder.Path, count)) {
    return false;
  }
  CopyBytes(builder.Path.Bytes + builder.Path.Size, bytes, count);
  builder.Path.Size += count;
  return true;
}

bool AppendEndNode(PathBuilder& builder, UINT8 subType) {
  const UINT8 end[DEVICE_PATH_HEADER_LENGTH] = {END_DEVICE_PATH_TYPE, subType,
                                                DEVICE_PATH_HEADER_LENGTH, 0};
  return AppendBytes(builder, end, sizeof end);
}

// A node the walker may build itself, straight from the text, when its
// arguments have the plain form the builder reads; it then builds exactly the
// bytes its routine would. Any other argument text goes to the routine.
enum class PlainBuild : UINT8 { Built, NotPlain, OutOfMemory };
typedef PlainBuild (*PlainNodeBuild)(NodeArena* path, const CHAR16* arguments);

struct PlainNodeBuilder {
  NodeParseRoutine Routine;
  PlainNodeBuild Build;
};

// Reads "0x" or "0X" and 1 to 16 hexadecimal digits at text[*i], followed by
// stop, and steps past stop: a number ArgToNumber reads the same way, with no
// room for overflow. False for any other text.
bool ReadPlainHex(const CHAR16* text, UINTN* i, CHAR16 stop, UINT64* value) {
  UINTN at = *i;
  if (text[at] != u'0' || (text[at + 1] != u'x' && text[at + 1] != u'X')) {
    return false;
  }
  at += 2;
  UINT64 number = 0;
  UINTN digits = 0;
  for (; text[at] != stop; ++at, ++digits) {
    const CHAR16 c = text[at];
    UINT64 digit = 16;
    if (c >= u'0' && c <= u'9') {
      digit = c - u'0';
    } else if (c >= u'A' && c <= u'F') {
      digit = c - u'A' + 10;
    } else if (c >= u'a' && c <= u'f') {
      digit = c - u'a' + 10;
    }
    if (digit == 16 || digits == 16) {
      return false;
    }
    number = number * 16 + digit;
  }
  if (digits == 0) {
    return false;
  }
  *i = at + 1;
  *value = number;
  return true;
}

// Pci(0xD,0xF): device and function, both plain hexadecimal.
PlainBuild BuildPlainPci(NodeArena* path, const CHAR16* arguments) {
  UINTN i = 0;
  UINT64 device = 0;
  UINT64 function = 0;
  if (!ReadPlainHex(arguments, &i, u',', &device) ||
      !ReadPlainHex(arguments, &i, u')', &function)) {
    return PlainBuild::NotPlain;
  }
  if (!ReserveNodeArena(path, PciNode::Length)) {
    return PlainBuild::OutOfMemory;
  }
  UINT8* node = path->Bytes + path->Size;
  node[NodeHeader::Type.Offset] = PciNode::Type;
  node[NodeHeader::SubType.Offset] = PciNode::SubType;
  WriteUnaligned16(node + NodeHeader::Length.Offset, PciNode::Length);
  node[PciNode::Function.Offset] = Low8(function);
  node[PciNode::Device.Offset] = Low8(device);
  path->Size += PciNode::Length;
  return PlainBuild::Built;
}

// Pci nodes, by far the most common in real paths.
constexpr PlainNodeBuilder PlainNodeBuilders[] = {{ParsePci, BuildPlainPci}};

PlainBuild BuildPlainNode(NodeArena* path, NodeParseRoutine routine, const CHAR16* arguments) {
  for (const PlainNodeBuilder& builder : PlainNodeBuilders) {
    if (builder.Routine == routine) {
      return builder.Build(path, arguments);
    }
  }
  return PlainBuild::NotPlain;
}

// Runs the routine on its argument text, lending it the path's end for its
// node. None when the node is in the path; otherwise the path is as it was:
// NodeNotBuilt when the routine built none (its node did not fit in memory,
// or Dns without addresses), OutOfMemory when its pool node could not be
// added to the path.
DevicePathTextError BuildNode(PathBuilder& builder, NodeParseRoutine routine, CHAR16* arguments) {
  // Every routine sizes its node once with NewNode and never frees or grows
  // it, so each may build in the lent arena.
  LendNodeArena(&builder.Path);
  EFI_DEVICE_PATH_PROTOCOL* node = routine(arguments);
  EndNodeArenaLoan();
  if (node == nullptr) {
    return DevicePathTextError::NodeNotBuilt;
  }
  const UINT16 length = ReadUnaligned16(node->Length);
  if (reinterpret_cast<UINT8*>(node) == builder.Path.Bytes + builder.Path.Size) {
    builder.Path.Size += length;
    return DevicePathTextError::None;
  }
  const bool appended = AppendBytes(builder, node, length);
  PoolFree(node);
  return appended ? DevicePathTextError::None : DevicePathTextError::OutOfMemory;
}

EFI_STATUS Fail(DevicePathTextResult* result, DevicePathTextError error, UINTN errorOffset,
                EFI_STATUS status) {
  result->Error = error;
  result->ErrorOffset = errorOffset;
  return status;
}

// Records an error of the node in span, found at errorOffset.
EFI_STATUS FailAtNode(DevicePathTextResult* result, const NodeSpan& span, DevicePathTextError error,
                      EFI_STATUS status, UINTN errorOffset) {
  result->NameOffset = span.Start;
  result->NameLength = span.Open - span.Start;
  result->FilePathNode = span.FilePath;
  return Fail(result, error, errorOffset, status);
}

// Finds the extent of the node that starts at start and looks up its name.
EFI_STATUS ScanNode(const CHAR16* text, UINTN start, NodeSpan* span, DevicePathTextResult* result) {
  *span = NodeSpan{start, start, start, start, nullptr, false};
  UINTN i = start;
  while (text[i] != 0 && !IsPathSeparator(text[i]) && text[i] != u'(') {
    ++i;
  }
  if (text[i] != u'(') {
    if (i == start) {
      return Fail(result, DevicePathTextError::EmptyNode, start, EFI_INVALID_PARAMETER);
    }
    span->Open = i;
    span->End = i;
    span->FilePath = true;
    return EFI_SUCCESS;
  }
  span->Open = i;
  span->Entry = FindNodeParser(text + start, i - start);
  if (span->Entry == nullptr) {
    return FailAtNode(result, *span, DevicePathTextError::UnknownNodeName, EFI_NOT_FOUND, start);
  }
  const UINTN j = FindClosingParenthesis(text, i);
  if (text[j] == 0) {
    return FailAtNode(result, *span, DevicePathTextError::MissingCloseParenthesis,
                      EFI_INVALID_PARAMETER, span->Start);
  }
  span->Close = j;
  span->End = j + 1;
  if (text[span->End] != 0 && !IsPathSeparator(text[span->End])) {
    return FailAtNode(result, *span, DevicePathTextError::TextAfterNode, EFI_INVALID_PARAMETER,
                      span->End);
  }
  return EFI_SUCCESS;
}

// Appends the file-path node for the characters of span.
EFI_STATUS AppendFilePathNode(PathBuilder& builder, const CHAR16* text, const NodeSpan& span,
                              DevicePathTextResult* result) {
  const UINTN characters = span.End - span.Start;
  const UINTN length = FilePathNode::PathName.Offset + (characters + 1) * sizeof(CHAR16);
  if (length > DEVICE_PATH_NODE_MAX_LENGTH) {
    return FailAtNode(result, span, DevicePathTextError::NodeNotBuilt, EFI_OUT_OF_RESOURCES,
                      span.Start);
  }
  if (!ReserveNodeArena(&builder.Path, length)) {
    return FailAtNode(result, span, DevicePathTextError::OutOfMemory, EFI_OUT_OF_RESOURCES,
                      span.Start);
  }
  UINT8* node = builder.Path.Bytes + builder.Path.Size;
  node[NodeHeader::Type.Offset] = FilePathNode::Type;
  node[NodeHeader::SubType.Offset] = FilePathNode::SubType;
  WriteUnaligned16(node + NodeHeader::Length.Offset, static_cast<UINT16>(length));
  CopyBytes(node + FilePathNode::PathName.Offset, text + span.Start, characters * sizeof(CHAR16));
  WriteUnaligned16(node + length - sizeof(CHAR16), 0);
  builder.Path.Size += length;
  return EFI_SUCCESS;
}

// Builds the node of span through its parse routine and appends it.
EFI_STATUS AppendNamedNode(PathBuilder& builder, const CHAR16* text, const NodeSpan& span,
                           DevicePathTextResult* result) {
  const PlainBuild plain = BuildPlainNode(&builder.Path, span.Entry->Parse, text + span.Open + 1);
  if (plain == PlainBuild::Built) {
    return EFI_SUCCESS;
  }
  if (plain == PlainBuild::OutOfMemory) {
    return FailAtNode(result, span, DevicePathTextError::NodeNotBuilt, EFI_OUT_OF_RESOURCES,
                      span.Start);
  }
  const UINTN argumentLength = span.Close - span.Open - 1;
  CHAR16* arguments = CopyArguments(builder, text + span.Open + 1, argumentLength);
  if (arguments == nullptr) {
    return FailAtNode(result, span, DevicePathTextError::OutOfMemory, EFI_OUT_OF_RESOURCES,
                      span.Start);
  }
  const DevicePathTextError error = BuildNode(builder, span.Entry->Parse, arguments);
  if (error == DevicePathTextError::OutOfMemory) {
    return FailAtNode(result, span, error, EFI_OUT_OF_RESOURCES, span.Start);
  }
  if (error != DevicePathTextError::None) {
    if (span.Entry->Parse == ParseDns && argumentLength == 0) {
      return FailAtNode(result, span, DevicePathTextError::DnsWithoutAddress, EFI_INVALID_PARAMETER,
                        span.Start);
    }
    return FailAtNode(result, span, DevicePathTextError::NodeNotBuilt, EFI_OUT_OF_RESOURCES,
                      span.Start);
  }
  return EFI_SUCCESS;
}

EFI_STATUS AppendNode(PathBuilder& builder, const CHAR16* text, const NodeSpan& span,
                      DevicePathTextResult* result) {
  return span.FilePath ? AppendFilePathNode(builder, text, span, result)
                       : AppendNamedNode(builder, text, span, result);
}

// True when the node at offset of the path is an end-of-path node.
bool IsEndOfPathNode(const PathBuilder& builder, UINTN offset) {
  return builder.Path.Bytes[offset + NodeHeader::Type.Offset] == END_DEVICE_PATH_TYPE &&
         builder.Path.Bytes[offset + NodeHeader::SubType.Offset] == END_ENTIRE_DEVICE_PATH_SUBTYPE;
}

// Walks the text instance by instance. An instance with no characters adds
// no node but still ends with its separator's end node; inside an instance
// every node must be there, so a "/" next to another separator, the start or
// the end is an empty node.
EFI_STATUS ParseNodes(const CHAR16* text, PathBuilder& builder, DevicePathTextResult* result) {
  UINTN position = 0;
  bool instanceStart = true;
  for (;;) {
    UINTN end = position;
    builder.Path.Rest = text + position;
    const bool emptyInstance = instanceStart && (text[position] == 0 || text[position] == u',');
    if (!emptyInstance) {
      NodeSpan span;
      EFI_STATUS status = ScanNode(text, position, &span, result);
      if (EFI_ERROR(status)) {
        return status;
      }
      const UINTN nodeOffset = builder.Path.Size;
      status = AppendNode(builder, text, span, result);
      if (EFI_ERROR(status)) {
        return status;
      }
      if (IsEndOfPathNode(builder, nodeOffset)) {
        return FailAtNode(result, span, DevicePathTextError::EndOfPathInText, EFI_INVALID_PARAMETER,
                          span.Start);
      }
      end = span.End;
    }
    const CHAR16 separator = text[end];
    if (separator == 0) {
      if (!AppendEndNode(builder, END_ENTIRE_DEVICE_PATH_SUBTYPE)) {
        return Fail(result, DevicePathTextError::OutOfMemory, end, EFI_OUT_OF_RESOURCES);
      }
      return EFI_SUCCESS;
    }
    instanceStart = separator == u',';
    if (instanceStart && !AppendEndNode(builder, END_INSTANCE_DEVICE_PATH_SUBTYPE)) {
      return Fail(result, DevicePathTextError::OutOfMemory, end, EFI_OUT_OF_RESOURCES);
    }
    position = end + 1;
  }
}

EFI_STATUS ParseOneNode(const CHAR16* text, PathBuilder& builder, DevicePathTextResult* result) {
  builder.Path.Rest = text;
  NodeSpan span;
  EFI_STATUS status = ScanNode(text, 0, &span, result);
  if (EFI_ERROR(status)) {
    return status;
  }
  if (text[span.End] != 0) {
    return FailAtNode(result, span, DevicePathTextError::TextAfterNode, EFI_INVALID_PARAMETER,
                      span.End);
  }
  return AppendNode(builder, text, span, result);
}

typedef EFI_STATUS (*TextWalker)(const CHAR16* text, PathBuilder& builder,
                                 DevicePathTextResult* result);

EFI_STATUS RunWalker(const CHAR16* text, DevicePathTextResult* result, TextWalker walker) {
  if (result == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  *result = DevicePathTextResult{};
  if (text == nullptr) {
    return Fail(result, DevicePathTextError::InvalidParameter, 0, EFI_INVALID_PARAMETER);
  }
  PathBuilder builder;
  if (!StartBuilder(builder)) {
    return Fail(result, DevicePathTextError::OutOfMemory, 0, EFI_OUT_OF_RESOURCES);
  }
  const EFI_STATUS status = walker(text, builder, result);
  if (EFI_ERROR(status)) {
    ReleaseBuilder(builder);
    return status;
  }
  PoolFree(builder.LongArguments);
  result->Path = reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL*>(builder.Path.Bytes);
  result->Size = builder.Path.Size;
  return EFI_SUCCESS;
}

} // namespace

EFI_STATUS ParseDevicePathText(const CHAR16* text, DevicePathTextResult* result) {
  return RunWalker(text, result, ParseNodes);
}

EFI_STATUS ParseDeviceNodeText(const CHAR16* text, DevicePathTextResult* result) {
  return RunWalker(text, result, ParseOneNode);
}

} // namespace legacy
