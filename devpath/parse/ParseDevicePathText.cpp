#include "devpath/parse/DevicePathText.h"

#include "devpath/parse/NewNode.h"
#include "devpath/parse/NodeParserTable.h"
#include "devpath/parse/ParseMessagingNetwork.h"
#include "lib/memory/Bytes.h"
#include "lib/memory/Pool.h"
#include "lib/memory/Unaligned.h"

namespace {

constexpr UINTN InitialPathCapacity = 128;
constexpr UINTN InitialArgumentCapacity = 64;

// The growing binary path and the scratch copy of one node's arguments,
// which is reused from node to node. Both grow geometrically, so a path of
// n nodes costs O(n) copying.
struct PathBuilder {
  UINT8* Bytes;
  UINTN Size;
  UINTN Capacity;
  CHAR16* Arguments;
  UINTN ArgumentCapacity;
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

bool IsSeparator(CHAR16 character) {
  return character == u'/' || character == u',';
}

void ReleaseBuilder(PathBuilder& builder) {
  if (builder.Bytes != nullptr) {
    FreePoolBlock(builder.Bytes);
  }
  if (builder.Arguments != nullptr) {
    FreePoolBlock(builder.Arguments);
  }
  builder = PathBuilder{};
}

// Makes room for extra more bytes; false when the pool is exhausted, with the
// path as it was.
bool ReservePath(PathBuilder& builder, UINTN extra) {
  if (builder.Capacity - builder.Size >= extra) {
    return true;
  }
  UINTN capacity = builder.Capacity == 0 ? InitialPathCapacity : builder.Capacity;
  while (capacity - builder.Size < extra) {
    capacity *= 2;
  }
  auto* bytes = static_cast<UINT8*>(PoolAlloc(capacity));
  if (bytes == nullptr) {
    return false;
  }
  if (builder.Bytes != nullptr) {
    CopyBytes(bytes, builder.Bytes, builder.Size);
    FreePoolBlock(builder.Bytes);
  }
  builder.Bytes = bytes;
  builder.Capacity = capacity;
  return true;
}

bool AppendBytes(PathBuilder& builder, const void* bytes, UINTN count) {
  if (!ReservePath(builder, count)) {
    return false;
  }
  CopyBytes(builder.Bytes + builder.Size, bytes, count);
  builder.Size += count;
  return true;
}

bool AppendEndNode(PathBuilder& builder, UINT8 subType) {
  const UINT8 end[DEVICE_PATH_HEADER_LENGTH] = {END_DEVICE_PATH_TYPE, subType,
                                                DEVICE_PATH_HEADER_LENGTH, 0};
  return AppendBytes(builder, end, sizeof end);
}

// Copies count characters of text into the scratch buffer and ends them with
// a zero.
bool CopyArguments(PathBuilder& builder, const CHAR16* text, UINTN count) {
  if (builder.ArgumentCapacity < count + 1) {
    UINTN capacity =
        builder.ArgumentCapacity == 0 ? InitialArgumentCapacity : 2 * builder.ArgumentCapacity;
    if (capacity < count + 1) {
      capacity = count + 1;
    }
    if (builder.Arguments != nullptr) {
      FreePoolBlock(builder.Arguments);
      builder.Arguments = nullptr;
      builder.ArgumentCapacity = 0;
    }
    builder.Arguments = static_cast<CHAR16*>(PoolAlloc(capacity * sizeof(CHAR16)));
    if (builder.Arguments == nullptr) {
      return false;
    }
    builder.ArgumentCapacity = capacity;
  }
  CopyBytes(builder.Arguments, text, count * sizeof(CHAR16));
  builder.Arguments[count] = 0;
  return true;
}

const NodeParserEntry* FindNodeParser(const CHAR16* name, UINTN length) {
  for (const NodeParserEntry* entry = NodeParserTable; entry->Name != nullptr; ++entry) {
    UINTN i = 0;
    while (i < length && entry->Name[i] == name[i]) {
      ++i;
    }
    if (i == length && entry->Name[length] == 0) {
      return entry;
    }
  }
  return nullptr;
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
  while (text[i] != 0 && !IsSeparator(text[i]) && text[i] != u'(') {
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
  UINTN depth = 1;
  UINTN j = i + 1;
  for (; text[j] != 0; ++j) {
    if (text[j] == u'(') {
      ++depth;
    } else if (text[j] == u')' && --depth == 0) {
      break;
    }
  }
  if (text[j] == 0) {
    return FailAtNode(result, *span, DevicePathTextError::MissingCloseParenthesis,
                      EFI_INVALID_PARAMETER, span->Start);
  }
  span->Close = j;
  span->End = j + 1;
  if (text[span->End] != 0 && !IsSeparator(text[span->End])) {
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
  if (!ReservePath(builder, length)) {
    return FailAtNode(result, span, DevicePathTextError::OutOfMemory, EFI_OUT_OF_RESOURCES,
                      span.Start);
  }
  UINT8* node = builder.Bytes + builder.Size;
  node[NodeHeader::Type.Offset] = FilePathNode::Type;
  node[NodeHeader::SubType.Offset] = FilePathNode::SubType;
  WriteUnaligned16(node + NodeHeader::Length.Offset, static_cast<UINT16>(length));
  CopyBytes(node + FilePathNode::PathName.Offset, text + span.Start, characters * sizeof(CHAR16));
  WriteUnaligned16(node + length - sizeof(CHAR16), 0);
  builder.Size += length;
  return EFI_SUCCESS;
}

// Builds the node of span through its parse routine and appends it.
EFI_STATUS AppendNamedNode(PathBuilder& builder, const CHAR16* text, const NodeSpan& span,
                           DevicePathTextResult* result) {
  const UINTN argumentLength = span.Close - span.Open - 1;
  if (!CopyArguments(builder, text + span.Open + 1, argumentLength)) {
    return FailAtNode(result, span, DevicePathTextError::OutOfMemory, EFI_OUT_OF_RESOURCES,
                      span.Start);
  }
  EFI_DEVICE_PATH_PROTOCOL* node = span.Entry->Parse(builder.Arguments);
  if (node == nullptr) {
    if (span.Entry->Parse == ParseDns && argumentLength == 0) {
      return FailAtNode(result, span, DevicePathTextError::DnsWithoutAddress, EFI_INVALID_PARAMETER,
                        span.Start);
    }
    return FailAtNode(result, span, DevicePathTextError::NodeNotBuilt, EFI_OUT_OF_RESOURCES,
                      span.Start);
  }
  const bool appended = AppendBytes(builder, node, ReadUnaligned16(node->Length));
  FreePoolBlock(node);
  if (!appended) {
    return FailAtNode(result, span, DevicePathTextError::OutOfMemory, EFI_OUT_OF_RESOURCES,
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
  return builder.Bytes[offset + NodeHeader::Type.Offset] == END_DEVICE_PATH_TYPE &&
         builder.Bytes[offset + NodeHeader::SubType.Offset] == END_ENTIRE_DEVICE_PATH_SUBTYPE;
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
    const bool emptyInstance = instanceStart && (text[position] == 0 || text[position] == u',');
    if (!emptyInstance) {
      NodeSpan span;
      EFI_STATUS status = ScanNode(text, position, &span, result);
      if (EFI_ERROR(status)) {
        return status;
      }
      const UINTN nodeOffset = builder.Size;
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
  PathBuilder builder{};
  const EFI_STATUS status = walker(text, builder, result);
  if (EFI_ERROR(status)) {
    ReleaseBuilder(builder);
    return status;
  }
  if (builder.Arguments != nullptr) {
    FreePoolBlock(builder.Arguments);
  }
  result->Path = reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL*>(builder.Bytes);
  result->Size = builder.Size;
  return EFI_SUCCESS;
}

} // namespace

EFI_STATUS ParseDevicePathText(const CHAR16* text, DevicePathTextResult* result) {
  return RunWalker(text, result, ParseNodes);
}

EFI_STATUS ParseDeviceNodeText(const CHAR16* text, DevicePathTextResult* result) {
  return RunWalker(text, result, ParseOneNode);
}
