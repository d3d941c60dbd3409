// The strict check: the parser's walk in strict mode, with the closest known
// names for an unknown one and the bound on the problems described.
#include "devpath/check/StrictText.h"
#include "devpath/parse/NodeParserTable.h"
#include "devpath/parse/StrictWalk.h"

namespace {

// Names longer than this get no suggestions.
constexpr UINTN SuggestionNameLimit = 64;
constexpr UINTN LongestRuleName = 32;
// Costs of the name distance: a character added, removed or replaced costs
// 2, one that differs only in case 1.
constexpr UINTN EditCost = 2;
constexpr UINTN CaseCost = 1;

CHAR16 FoldCase(CHAR16 character) {
  return character >= u'a' && character <= u'z' ? static_cast<CHAR16>(character - 0x20) : character;
}

UINTN Smallest(UINTN a, UINTN b) {
  return a < b ? a : b;
}

UINTN NameLength(const CHAR16* name) {
  UINTN length = 0;
  while (name[length] != 0) {
    ++length;
  }
  return length;
}

// Edit distance between the typed name and a table name, in cost units.
UINTN NameDistance(const CHAR16* typed, UINTN typedLength, const CHAR16* name) {
  const UINTN nameLength = NameLength(name);
  UINTN row[LongestRuleName + 1];
  for (UINTN j = 0; j <= nameLength; ++j) {
    row[j] = j * EditCost;
  }
  for (UINTN i = 1; i <= typedLength; ++i) {
    UINTN diagonal = row[0];
    row[0] = i * EditCost;
    for (UINTN j = 1; j <= nameLength; ++j) {
      const CHAR16 a = typed[i - 1];
      const CHAR16 b = name[j - 1];
      const UINTN replace = a == b ? 0 : FoldCase(a) == FoldCase(b) ? CaseCost : EditCost;
      const UINTN best = Smallest(Smallest(row[j], row[j - 1]) + EditCost, diagonal + replace);
      diagonal = row[j];
      row[j] = best;
    }
  }
  return row[nameLength];
}

// Fills problem's suggestions with the closest names: at most about half of
// the typed characters changed, best first, table order among equals.
void Suggest(const CHAR16* typed, UINTN typedLength, PathProblem* problem) {
  if (typedLength == 0 || typedLength > SuggestionNameLimit) {
    return;
  }
  const UINTN threshold = typedLength + EditCost;
  UINTN distances[MaxSuggestions];
  for (UINTN row = 0; row < NodeParserTableEntries; ++row) {
    const UINTN distance = NameDistance(typed, typedLength, NodeParserTable[row].Name);
    if (distance > threshold) {
      continue;
    }
    UINTN slot = problem->SuggestionCount;
    while (slot > 0 && distances[slot - 1] > distance) {
      --slot;
    }
    if (slot >= MaxSuggestions) {
      continue;
    }
    const UINTN last = Smallest(problem->SuggestionCount, MaxSuggestions - 1);
    for (UINTN k = last; k > slot; --k) {
      distances[k] = distances[k - 1];
      problem->Suggestions[k] = problem->Suggestions[k - 1];
    }
    distances[slot] = distance;
    problem->Suggestions[slot] = row;
    if (problem->SuggestionCount < MaxSuggestions) {
      ++problem->SuggestionCount;
    }
  }
}

// The name a file path is sometimes wrapped in.
constexpr CHAR16 FileName[] = u"File";

bool IsFileName(const CHAR16* typed, UINTN typedLength) {
  if (typedLength != sizeof FileName / sizeof FileName[0] - 1) {
    return false;
  }
  for (UINTN i = 0; i < typedLength; ++i) {
    if (typed[i] != FileName[i]) {
      return false;
    }
  }
  return true;
}

// Counts the problems of one text and hands the first StrictProblemLimit to
// the caller's sink, an unknown name with its suggestions. Warnings go to the
// sink but are not counted.
struct Collector {
  const CHAR16* Text;
  PathProblemSink Sink;
  void* Context;
  UINTN Handed;
  UINTN Count;
};

void Collect(void* context, const PathProblem& found) {
  auto* collector = static_cast<Collector*>(context);
  if (!IsPathProblemWarning(found.Kind)) {
    ++collector->Count;
  }
  if (collector->Sink == nullptr || collector->Handed >= StrictProblemLimit) {
    return;
  }
  ++collector->Handed;
  if (found.Kind != PathProblemKind::UnknownNodeName) {
    collector->Sink(collector->Context, found);
    return;
  }
  PathProblem problem = found;
  const CHAR16* typed = collector->Text + problem.NameOffset;
  Suggest(typed, problem.NameLength, &problem);
  if (IsFileName(typed, problem.NameLength)) {
    problem.Hint = StrictNameHint::BareFilePath;
  }
  collector->Sink(collector->Context, problem);
}

typedef void (*StrictWalker)(const CHAR16* text, const PathProblemReporter& reporter);

UINTN Check(const CHAR16* text, PathProblemSink sink, void* context, StrictWalker walker) {
  Collector collector{text, sink, context, 0, 0};
  const PathProblemReporter reporter{Collect, &collector};
  if (text == nullptr) {
    PathProblem problem{};
    problem.Kind = PathProblemKind::EmptyNode;
    problem.NodeRule = NoNodeRule;
    Collect(&collector, problem);
    return collector.Count;
  }
  walker(text, reporter);
  return collector.Count;
}

} // namespace

UINTN CheckDevicePathText(const CHAR16* text, PathProblemSink sink, void* context) {
  return Check(text, sink, context, StrictWalkPath);
}

UINTN CheckDeviceNodeText(const CHAR16* text, PathProblemSink sink, void* context) {
  return Check(text, sink, context, StrictWalkNode);
}
