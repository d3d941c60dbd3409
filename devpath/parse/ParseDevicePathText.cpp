#include "devpath/parse/DevicePathText.h"

#include "devpath/parse/NewNode.h"
#include "devpath/parse/NodeArena.h"
#include "devpath/parse/NodeArguments.h"
#include "devpath/parse/NodeParserTable.h"
#include "devpath/parse/PathTextStructure.h"
#include "devpath/parse/StrictWalk.h"
#include "lib/memory/Bytes.h"
#include "lib/memory/Pool.h"
#include "lib/memory/Unaligned.h"

namespace {

// The first path block holds the nodes of a typical boot path; a longer
// path grows it by the plan of NodeArena, from the text still to be parsed.
constexpr UINTN FirstPathCapacity = 256;

// One walk over a text: in parse mode it builds the path in Path and stops
// at the first error, which goes to Result; in strict mode (Strict set) it
// builds nothing, reports every problem and goes on where the parser could.
struct Walk {
  const CHAR16* Text;
  NodeArena Path;
  DevicePathTextResult* Result;
  const StrictReporter* Strict;
  // The node before the current one in its instance was a file path.
  bool AfterFilePath;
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
  // The table entry of Name(arguments); null for a file-path node and for an
  // unknown name.
  const NodeParserEntry* Entry;
  bool FilePath;
};

// How a node's walk ended.
enum class NodeWalk : UINT8 { Next, Stop };

bool AppendBytes(NodeArena& path, const void* bytes, UINTN count) {
  if (!ReserveNodeArena(&path, count)) {
    return false;
  }
  CopyBytes(path.Bytes + path.Size, bytes, count);
  path.Size += count;
  return true;
}

bool AppendEndNode(NodeArena& path, UINT8 subType) {
  const UINT8 end[DEVICE_PATH_HEADER_LENGTH] = {END_DEVICE_PATH_TYPE, subType,
                                                DEVICE_PATH_HEADER_LENGTH, 0};
  return AppendBytes(path, end, sizeof end);
}

EFI_STATUS Fail(Walk& walk, DevicePathTextError error, UINTN errorOffset, EFI_STATUS status) {
  walk.Result->Error = error;
  walk.Result->ErrorOffset = errorOffset;
  return status;
}

// Records an error of the node in span, found at errorOffset.
EFI_STATUS FailAtNode(Walk& walk, const NodeSpan& span, DevicePathTextError error,
                      EFI_STATUS status, UINTN errorOffset) {
  walk.Result->NameOffset = span.Start;
  walk.Result->NameLength = span.Open - span.Start;
  walk.Result->FilePathNode = span.FilePath;
  return Fail(walk, error, errorOffset, status);
}

UINTN RowOf(const NodeParserEntry* entry) {
  return entry == nullptr ? NoNodeRule : static_cast<UINTN>(entry - NodeParserTable);
}

void Report(const Walk& walk, StrictProblemKind kind, UINTN position, UINTN nameOffset,
            UINTN nameLength, UINTN row) {
  StrictProblem problem{};
  problem.Kind = kind;
  problem.Position = position;
  problem.NameOffset = nameOffset;
  problem.NameLength = nameLength;
  problem.NodeRule = row;
  walk.Strict->Sink(walk.Strict->Context, problem);
}

void ReportAtNode(const Walk& walk, const NodeSpan& span, StrictProblemKind kind, UINTN position) {
  Report(walk, kind, position, span.Start, span.Open - span.Start, RowOf(span.Entry));
}

// The first separator outside parentheses at or after i, or the end.
UINTN NextSeparator(const CHAR16* text, UINTN i) {
  UINTN depth = 0;
  while (text[i] != 0 && !(depth == 0 && IsPathSeparator(text[i]))) {
    if (text[i] == u'(') {
      ++depth;
    } else if (text[i] == u')' && depth > 0) {
      --depth;
    }
    ++i;
  }
  return i;
}

// Appends the file-path node for the characters of span.
EFI_STATUS AppendFilePathNode(Walk& walk, const NodeSpan& span) {
  const UINTN characters = span.End - span.Start;
  const UINTN length = FilePathNode::PathName.Offset + (characters + 1) * sizeof(CHAR16);
  if (length > DEVICE_PATH_NODE_MAX_LENGTH) {
    return FailAtNode(walk, span, DevicePathTextError::NodeNotBuilt, EFI_OUT_OF_RESOURCES,
                      span.Start);
  }
  EFI_DEVICE_PATH_PROTOCOL* node = NewNodeAtEnd(&walk.Path, FilePathNode::Type,
                                                FilePathNode::SubType, static_cast<UINT16>(length));
  if (node == nullptr) {
    return FailAtNode(walk, span, DevicePathTextError::OutOfMemory, EFI_OUT_OF_RESOURCES,
                      span.Start);
  }
  CopyBytes(reinterpret_cast<UINT8*>(node) + FilePathNode::PathName.Offset, walk.Text + span.Start,
            characters * sizeof(CHAR16));
  walk.Path.Size += length;
  return EFI_SUCCESS;
}

// Strict mode: what a file-path node means as written but seldom means to.
void CheckFilePath(const Walk& walk, const NodeSpan& span, bool inPath) {
  if (inPath && walk.AfterFilePath) {
    Report(walk, StrictProblemKind::FilePathSlash, span.Start - 1, span.Start,
           span.End - span.Start, NoNodeRule);
  }
  if (walk.Text[span.End - 1] == u'\\') {
    Report(walk, StrictProblemKind::FilePathTrailingBackslash, span.End - 1, span.Start,
           span.End - span.Start, NoNodeRule);
  }
}

// Strict mode: runs the node's routine on its arguments, building nothing.
void CheckNamedNode(Walk& walk, const NodeSpan& span, bool inPath) {
  NodeSink sink{nullptr, true, nullptr, 0, 0};
  StrictNodeContext context{
      walk.Strict, span.Start, span.Open - span.Start, RowOf(span.Entry), 0, nullptr, false, 0};
  NodeArguments arguments(walk.Text, span.Open + 1, span.Close, &sink, &context);
  span.Entry->Read(arguments);
  arguments.Finish();
  if (inPath && sink.Type == END_DEVICE_PATH_TYPE &&
      sink.SubType == END_ENTIRE_DEVICE_PATH_SUBTYPE) {
    ReportAtNode(walk, span, StrictProblemKind::EndOfPathNode, span.Start);
  }
}

// Parse mode: runs the node's routine on its arguments, which builds the
// node at the end of the path.
EFI_STATUS ReadNamedNode(Walk& walk, const NodeSpan& span, bool inPath) {
  NodeSink sink{&walk.Path, false, nullptr, 0, 0};
  NodeArguments arguments(walk.Text, span.Open + 1, span.Close, &sink, nullptr);
  if (!span.Entry->Read(arguments)) {
    if ((span.Entry->Flags & NodeParserNeedsArguments) != 0 && span.Close == span.Open + 1) {
      return FailAtNode(walk, span, DevicePathTextError::DnsWithoutAddress, EFI_INVALID_PARAMETER,
                        span.Start);
    }
    return FailAtNode(walk, span, DevicePathTextError::NodeNotBuilt, EFI_OUT_OF_RESOURCES,
                      span.Start);
  }
  if (inPath && sink.Type == END_DEVICE_PATH_TYPE &&
      sink.SubType == END_ENTIRE_DEVICE_PATH_SUBTYPE) {
    return FailAtNode(walk, span, DevicePathTextError::EndOfPathInText, EFI_INVALID_PARAMETER,
                      span.Start);
  }
  walk.Path.Size += ReadUnaligned16(sink.Node + NodeHeader::Length.Offset);
  return EFI_SUCCESS;
}

// Walks the node that starts at start: finds its extent and name, builds or
// checks it. *end is the first character after it (a separator or the end);
// in strict mode the walk goes on past a problem where the text can still be
// read, and stops (NodeWalk::Stop) only without a matching ")".
EFI_STATUS WalkNode(Walk& walk, UINTN start, bool inPath, UINTN* end, NodeWalk* next) {
  const CHAR16* text = walk.Text;
  const bool strict = walk.Strict != nullptr;
  NodeSpan span{start, start, start, start, nullptr, false};
  *next = NodeWalk::Next;
  UINTN i = start;
  // The zero, the separators and "(" are below "0": letters pass one test.
  while (text[i] >= u'0' || (text[i] != 0 && !IsPathSeparator(text[i]) && text[i] != u'(')) {
    ++i;
  }
  *end = i;
  if (text[i] != u'(') {
    if (i == start) {
      if (strict) {
        Report(walk, StrictProblemKind::EmptyNode, start, start, 0, NoNodeRule);
        return EFI_SUCCESS;
      }
      return Fail(walk, DevicePathTextError::EmptyNode, start, EFI_INVALID_PARAMETER);
    }
    span.Open = i;
    span.End = i;
    span.FilePath = true;
    if (strict) {
      CheckFilePath(walk, span, inPath);
      walk.AfterFilePath = true;
      return EFI_SUCCESS;
    }
    // One node's text ends with its node.
    if (!inPath && text[i] != 0) {
      return FailAtNode(walk, span, DevicePathTextError::TextAfterNode, EFI_INVALID_PARAMETER, i);
    }
    return AppendFilePathNode(walk, span);
  }
  walk.AfterFilePath = false;
  span.Open = i;
  span.Entry = FindNodeParser(text + start, i - start);
  if (span.Entry == nullptr) {
    if (!strict) {
      return FailAtNode(walk, span, DevicePathTextError::UnknownNodeName, EFI_NOT_FOUND, start);
    }
    ReportAtNode(walk, span, StrictProblemKind::UnknownNodeName, start);
  }
  const UINTN j = FindClosingParenthesis(text, i);
  if (text[j] == 0) {
    *end = j;
    *next = NodeWalk::Stop;
    if (strict) {
      ReportAtNode(walk, span, StrictProblemKind::MissingCloseParenthesis, start);
      return EFI_SUCCESS;
    }
    return FailAtNode(walk, span, DevicePathTextError::MissingCloseParenthesis,
                      EFI_INVALID_PARAMETER, start);
  }
  span.Close = j;
  span.End = j + 1;
  *end = span.End;
  const bool textAfter = text[span.End] != 0 && !IsPathSeparator(text[span.End]);
  if (!strict) {
    if (textAfter || (!inPath && text[span.End] != 0)) {
      return FailAtNode(walk, span, DevicePathTextError::TextAfterNode, EFI_INVALID_PARAMETER,
                        span.End);
    }
    return ReadNamedNode(walk, span, inPath);
  }
  if (span.Entry != nullptr) {
    CheckNamedNode(walk, span, inPath);
  }
  if (textAfter) {
    ReportAtNode(walk, span, StrictProblemKind::TextAfterNode, span.End);
    *end = NextSeparator(text, span.End);
  }
  return EFI_SUCCESS;
}

// Walks the text instance by instance. An instance with no characters adds
// no node but still ends with its separator's end node; inside an instance
// every node must be there, so a "/" next to another separator, the start or
// the end is an empty node.
EFI_STATUS WalkPath(Walk& walk) {
  const bool strict = walk.Strict != nullptr;
  UINTN position = 0;
  bool instanceStart = true;
  for (;;) {
    UINTN end = position;
    walk.Path.Rest = walk.Text + position;
    const CHAR16 first = walk.Text[position];
    if (instanceStart) {
      walk.AfterFilePath = false;
    }
    if (!(instanceStart && (first == 0 || first == u','))) {
      NodeWalk next = NodeWalk::Next;
      const EFI_STATUS status = WalkNode(walk, position, true, &end, &next);
      if (EFI_ERROR(status) || next == NodeWalk::Stop) {
        return status;
      }
    }
    const CHAR16 separator = walk.Text[end];
    if (separator == 0) {
      if (!strict && !AppendEndNode(walk.Path, END_ENTIRE_DEVICE_PATH_SUBTYPE)) {
        return Fail(walk, DevicePathTextError::OutOfMemory, end, EFI_OUT_OF_RESOURCES);
      }
      return EFI_SUCCESS;
    }
    instanceStart = separator == u',';
    if (!strict && instanceStart && !AppendEndNode(walk.Path, END_INSTANCE_DEVICE_PATH_SUBTYPE)) {
      return Fail(walk, DevicePathTextError::OutOfMemory, end, EFI_OUT_OF_RESOURCES);
    }
    position = end + 1;
  }
}

// One node's text: a separator outside parentheses is text after the node.
EFI_STATUS WalkOneNode(Walk& walk) {
  const CHAR16* text = walk.Text;
  walk.Path.Rest = text;
  UINTN end = 0;
  NodeWalk next = NodeWalk::Next;
  const EFI_STATUS status = WalkNode(walk, 0, false, &end, &next);
  if (walk.Strict != nullptr && next == NodeWalk::Next && text[end] != 0) {
    UINTN nameEnd = 0;
    while (!IsPathSeparator(text[nameEnd]) && text[nameEnd] != u'(') {
      ++nameEnd;
    }
    const NodeParserEntry* entry = text[nameEnd] == u'(' ? FindNodeParser(text, nameEnd) : nullptr;
    Report(walk, StrictProblemKind::TextAfterNode, end, 0, nameEnd, RowOf(entry));
  }
  return status;
}

typedef EFI_STATUS (*TextWalker)(Walk& walk);

EFI_STATUS RunWalker(const CHAR16* text, DevicePathTextResult* result, TextWalker walker) {
  if (result == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  *result = DevicePathTextResult{};
  Walk walk{text, NodeArena{}, result, nullptr, false};
  if (text == nullptr) {
    return Fail(walk, DevicePathTextError::InvalidParameter, 0, EFI_INVALID_PARAMETER);
  }
  if (!ReserveNodeArena(&walk.Path, FirstPathCapacity)) {
    return Fail(walk, DevicePathTextError::OutOfMemory, 0, EFI_OUT_OF_RESOURCES);
  }
  const EFI_STATUS status = walker(walk);
  if (EFI_ERROR(status)) {
    PoolFree(walk.Path.Bytes);
    return status;
  }
  result->Path = reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL*>(walk.Path.Bytes);
  result->Size = walk.Path.Size;
  return EFI_SUCCESS;
}

void RunStrictWalker(const CHAR16* text, const StrictReporter& reporter, TextWalker walker) {
  DevicePathTextResult unused{};
  Walk walk{text, NodeArena{}, &unused, &reporter, false};
  walker(walk);
}

} // namespace

EFI_STATUS ParseDevicePathText(const CHAR16* text, DevicePathTextResult* result) {
  return RunWalker(text, result, WalkPath);
}

EFI_STATUS ParseDeviceNodeText(const CHAR16* text, DevicePathTextResult* result) {
  return RunWalker(text, result, WalkOneNode);
}

void StrictWalkPath(const CHAR16* text, const StrictReporter& reporter) {
  RunStrictWalker(text, reporter, WalkPath);
}

void StrictWalkNode(const CHAR16* text, const StrictReporter& reporter) {
  RunStrictWalker(text, reporter, WalkOneNode);
}
