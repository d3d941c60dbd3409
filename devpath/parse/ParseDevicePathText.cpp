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

// One walk over a text. Every problem goes to Reporter, the parser's
// (FirstProblem, which keeps the first problem that is not a warning and
// stops the walk) or the strict check's (which takes them all and lets the
// walk go on where the parser could). Build: the parser's walk builds the
// path in Path; the strict walk builds nothing and reads each node's
// arguments with the strict reader.
struct Walk {
  const CHAR16* Text;
  NodeArena Path;
  const PathProblemReporter* Reporter;
  bool Build;
  // A problem that is not a warning stopped the walk.
  bool Stopped;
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

UINTN RowOf(const NodeParserEntry* entry) {
  return entry == nullptr ? NoNodeRule : static_cast<UINTN>(entry - NodeParserTable);
}

// Hands a problem to the walk's sink; true when it stops the walk.
bool Report(Walk& walk, PathProblemKind kind, UINTN position, UINTN nameOffset, UINTN nameLength,
            UINTN row, bool filePath = false) {
  PathProblem problem{};
  problem.Kind = kind;
  problem.Position = position;
  problem.NameOffset = nameOffset;
  problem.NameLength = nameLength;
  problem.NodeRule = row;
  problem.FilePathNode = filePath;
  walk.Reporter->Sink(walk.Reporter->Context, problem);
  return walk.Stopped;
}

bool ReportAtNode(Walk& walk, const NodeSpan& span, PathProblemKind kind, UINTN position) {
  return Report(walk, kind, position, span.Start, span.Open - span.Start, RowOf(span.Entry),
                span.FilePath);
}

// The parser's sink: the first problem that is not a warning is the error.
struct FirstProblem {
  DevicePathTextResult* Result;
  Walk* Owner;
};

void KeepFirstProblem(void* context, const PathProblem& problem) {
  auto* first = static_cast<FirstProblem*>(context);
  if (IsPathProblemWarning(problem.Kind) || first->Owner->Stopped) {
    return;
  }
  first->Owner->Stopped = true;
  DevicePathTextResult* result = first->Result;
  result->Error = problem.Kind;
  result->ErrorOffset = problem.Position;
  result->NameOffset = problem.NameOffset;
  result->NameLength = problem.NameLength;
  result->FilePathNode = problem.FilePathNode;
}

// The status of a parse that a problem of kind stopped.
EFI_STATUS StatusOf(PathProblemKind kind) {
  switch (kind) {
  case PathProblemKind::UnknownNodeName:
    return EFI_NOT_FOUND;
  case PathProblemKind::NodeNotBuilt:
  case PathProblemKind::OutOfMemory:
    return EFI_OUT_OF_RESOURCES;
  default:
    return EFI_INVALID_PARAMETER;
  }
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
void AppendFilePathNode(Walk& walk, const NodeSpan& span) {
  const UINTN characters = span.End - span.Start;
  const UINTN length = FilePathNode::PathName.Offset + (characters + 1) * sizeof(CHAR16);
  if (length > DEVICE_PATH_NODE_MAX_LENGTH) {
    ReportAtNode(walk, span, PathProblemKind::NodeNotBuilt, span.Start);
    return;
  }
  EFI_DEVICE_PATH_PROTOCOL* node = NewNodeAtEnd(&walk.Path, FilePathNode::Type,
                                                FilePathNode::SubType, static_cast<UINT16>(length));
  if (node == nullptr) {
    ReportAtNode(walk, span, PathProblemKind::OutOfMemory, span.Start);
    return;
  }
  CopyBytes(reinterpret_cast<UINT8*>(node) + FilePathNode::PathName.Offset, walk.Text + span.Start,
            characters * sizeof(CHAR16));
  walk.Path.Size += length;
}

// What a file-path node means as written but seldom means to: warnings.
void CheckFilePath(Walk& walk, const NodeSpan& span, bool inPath) {
  if (inPath && walk.AfterFilePath) {
    Report(walk, PathProblemKind::FilePathSlash, span.Start - 1, span.Start, span.End - span.Start,
           NoNodeRule, true);
  }
  if (walk.Text[span.End - 1] == u'\\') {
    Report(walk, PathProblemKind::FilePathTrailingBackslash, span.End - 1, span.Start,
           span.End - span.Start, NoNodeRule, true);
  }
}

// Runs the node's routine on its arguments: the parser's walk builds the
// node at the end of the path; the strict walk builds nothing and reads the
// arguments with the strict reader.
void ReadNamedNode(Walk& walk, const NodeSpan& span, bool inPath) {
  if ((span.Entry->Flags & NodeParserNeedsArguments) != 0 && span.Close == span.Open + 1) {
    ReportAtNode(walk, span, PathProblemKind::MissingAddress, span.Start);
    return;
  }
  NodeSink sink{walk.Build ? &walk.Path : nullptr, !walk.Build, nullptr, 0, 0};
  if (walk.Build) {
    NodeArguments arguments(walk.Text, span.Open + 1, span.Close, &sink, nullptr);
    if (!span.Entry->Read(arguments)) {
      ReportAtNode(walk, span, PathProblemKind::NodeNotBuilt, span.Start);
      return;
    }
  } else {
    StrictNodeContext context{
        walk.Reporter, span.Start, span.Open - span.Start, RowOf(span.Entry), 0, nullptr, false, 0};
    NodeArguments arguments(walk.Text, span.Open + 1, span.Close, &sink, &context);
    span.Entry->Read(arguments);
    arguments.Finish();
  }
  if (inPath && sink.Type == END_DEVICE_PATH_TYPE &&
      sink.SubType == END_ENTIRE_DEVICE_PATH_SUBTYPE) {
    ReportAtNode(walk, span, PathProblemKind::EndOfPathNode, span.Start);
    return;
  }
  if (walk.Build) {
    walk.Path.Size += ReadUnaligned16(sink.Node + NodeHeader::Length.Offset);
  }
}

// Walks the node that starts at start: finds its extent and name, builds or
// checks it. Returns the first character after it (a separator or the end).
// The walk goes on past a problem where the text can still be read, unless
// the problem stopped it; without a matching ")" it cannot, and *stop is set.
UINTN WalkNode(Walk& walk, UINTN start, bool inPath, bool* stop) {
  const CHAR16* text = walk.Text;
  NodeSpan span{start, start, start, start, nullptr, false};
  UINTN i = start;
  // The zero, the separators and "(" are below "0": letters pass one test.
  while (text[i] >= u'0' || (text[i] != 0 && !IsPathSeparator(text[i]) && text[i] != u'(')) {
    ++i;
  }
  if (text[i] != u'(') {
    if (i == start) {
      Report(walk, PathProblemKind::EmptyNode, start, start, 0, NoNodeRule);
      return i;
    }
    span.Open = i;
    span.End = i;
    span.FilePath = true;
    CheckFilePath(walk, span, inPath);
    walk.AfterFilePath = true;
    if (walk.Build) {
      AppendFilePathNode(walk, span);
    }
    return i;
  }
  walk.AfterFilePath = false;
  span.Open = i;
  span.Entry = FindNodeParser(text + start, i - start);
  if (span.Entry == nullptr && ReportAtNode(walk, span, PathProblemKind::UnknownNodeName, start)) {
    return i;
  }
  const UINTN j = FindClosingParenthesis(text, i);
  if (text[j] == 0) {
    *stop = true;
    ReportAtNode(walk, span, PathProblemKind::MissingCloseParenthesis, start);
    return j;
  }
  span.Close = j;
  span.End = j + 1;
  if (span.Entry != nullptr) {
    ReadNamedNode(walk, span, inPath);
  }
  if (text[span.End] != 0 && !IsPathSeparator(text[span.End])) {
    ReportAtNode(walk, span, PathProblemKind::TextAfterNode, span.End);
    return NextSeparator(text, span.End);
  }
  return span.End;
}

// Walks the text instance by instance. An instance with no characters adds
// no node but still ends with its separator's end node; inside an instance
// every node must be there, so a "/" next to another separator, the start or
// the end is an empty node.
void WalkPath(Walk& walk) {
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
      bool stop = false;
      end = WalkNode(walk, position, true, &stop);
      if (stop || walk.Stopped) {
        return;
      }
    }
    const CHAR16 separator = walk.Text[end];
    instanceStart = separator == u',';
    if (walk.Build && (separator == 0 || instanceStart) &&
        !AppendEndNode(walk.Path, separator == 0 ? END_ENTIRE_DEVICE_PATH_SUBTYPE
                                                 : END_INSTANCE_DEVICE_PATH_SUBTYPE)) {
      Report(walk, PathProblemKind::OutOfMemory, end, 0, 0, NoNodeRule);
      return;
    }
    if (separator == 0) {
      return;
    }
    position = end + 1;
  }
}

// One node's text: a separator outside parentheses is text after the node.
void WalkOneNode(Walk& walk) {
  const CHAR16* text = walk.Text;
  walk.Path.Rest = text;
  bool stop = false;
  const UINTN end = WalkNode(walk, 0, false, &stop);
  if (!stop && !walk.Stopped && text[end] != 0) {
    UINTN nameEnd = 0;
    while (!IsPathSeparator(text[nameEnd]) && text[nameEnd] != u'(') {
      ++nameEnd;
    }
    const NodeParserEntry* entry = text[nameEnd] == u'(' ? FindNodeParser(text, nameEnd) : nullptr;
    Report(walk, PathProblemKind::TextAfterNode, end, 0, nameEnd, RowOf(entry),
           text[nameEnd] != u'(');
  }
}

typedef void (*TextWalker)(Walk& walk);

EFI_STATUS RunWalker(const CHAR16* text, DevicePathTextResult* result, TextWalker walker) {
  if (result == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  *result = DevicePathTextResult{};
  if (text == nullptr) {
    result->Error = PathProblemKind::InvalidParameter;
    return EFI_INVALID_PARAMETER;
  }
  Walk walk{text, NodeArena{}, nullptr, true, false, false};
  FirstProblem first{result, &walk};
  const PathProblemReporter reporter{KeepFirstProblem, &first};
  walk.Reporter = &reporter;
  if (!ReserveNodeArena(&walk.Path, FirstPathCapacity)) {
    result->Error = PathProblemKind::OutOfMemory;
    return EFI_OUT_OF_RESOURCES;
  }
  walker(walk);
  if (walk.Stopped) {
    PoolFree(walk.Path.Bytes);
    return StatusOf(result->Error);
  }
  result->Path = reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL*>(walk.Path.Bytes);
  result->Size = walk.Path.Size;
  return EFI_SUCCESS;
}

void RunStrictWalker(const CHAR16* text, const PathProblemReporter& reporter, TextWalker walker) {
  Walk walk{text, NodeArena{}, &reporter, false, false, false};
  walker(walk);
}

} // namespace

EFI_STATUS ParseDevicePathText(const CHAR16* text, DevicePathTextResult* result) {
  return RunWalker(text, result, WalkPath);
}

EFI_STATUS ParseDeviceNodeText(const CHAR16* text, DevicePathTextResult* result) {
  return RunWalker(text, result, WalkOneNode);
}

void StrictWalkPath(const CHAR16* text, const PathProblemReporter& reporter) {
  RunStrictWalker(text, reporter, WalkPath);
}

void StrictWalkNode(const CHAR16* text, const PathProblemReporter& reporter) {
  RunStrictWalker(text, reporter, WalkOneNode);
}
