#include "lib/text/PathTextStructure.h"
#include "tests/devpath/legacy/Legacy.h"

namespace legacy {
// The strict check's walk over a path text: instances, nodes and names as
// the parser reads them, and the closest known names for an unknown one.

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
void Suggest(const CHAR16* typed, UINTN typedLength, StrictProblem* problem) {
  if (typedLength == 0 || typedLength > SuggestionNameLimit) {
    return;
  }
  const UINTN threshold = typedLength + EditCost;
  UINTN distances[MaxSuggestions];
  for (UINTN row = 0; row < StrictNodeRuleCount; ++row) {
    const UINTN distance = NameDistance(typed, typedLength, StrictNodeRules[row].Name);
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

UINTN FindRule(const CHAR16* name, UINTN length) {
  for (UINTN row = 0; row < StrictNodeRuleCount; ++row) {
    const CHAR16* candidate = StrictNodeRules[row].Name;
    UINTN i = 0;
    while (i < length && candidate[i] == name[i]) {
      ++i;
    }
    if (i == length && candidate[length] == 0) {
      return row;
    }
  }
  return NoNodeRule;
}

StrictProblem SpanProblem(StrictProblemKind kind, UINTN position, UINTN nameOffset,
                          UINTN nameLength, UINTN row) {
  StrictProblem problem{};
  problem.Kind = kind;
  problem.Position = position;
  problem.NameOffset = nameOffset;
  problem.NameLength = nameLength;
  problem.NodeRule = row;
  return problem;
}

// Checks the node that starts at start; returns the offset of the first
// character after it (a separator or the end), or false through *stop when
// the rest of the text cannot be read (no matching ")").
UINTN CheckNode(const CHAR16* text, UINTN start, bool inPath, StrictReporter* reporter,
                bool* stop) {
  UINTN i = start;
  while (text[i] != 0 && !IsPathSeparator(text[i]) && text[i] != u'(') {
    ++i;
  }
  if (text[i] != u'(') {
    if (i == start) {
      ReportProblem(reporter,
                    SpanProblem(StrictProblemKind::EmptyNode, start, start, 0, NoNodeRule));
    }
    return i;
  }
  StrictNode node{text,   start,   i - start, i, 0, FindRule(text + start, i - start),
                  inPath, reporter};
  if (node.Row == NoNodeRule) {
    StrictProblem problem =
        SpanProblem(StrictProblemKind::UnknownNodeName, start, start, i - start, NoNodeRule);
    Suggest(text + start, i - start, &problem);
    ReportProblem(reporter, problem);
  }
  const UINTN j = FindClosingParenthesis(text, i);
  if (text[j] == 0) {
    ReportProblem(reporter, NodeProblem(node, StrictProblemKind::MissingCloseParenthesis, start));
    *stop = true;
    return j;
  }
  node.Close = j;
  if (node.Row != NoNodeRule) {
    CheckNodeArguments(node);
  }
  UINTN end = j + 1;
  if (text[end] != 0 && !IsPathSeparator(text[end])) {
    ReportProblem(reporter, NodeProblem(node, StrictProblemKind::TextAfterNode, end));
    // Resume at the next separator outside parentheses.
    UINTN depth = 0;
    while (text[end] != 0 && !(depth == 0 && IsPathSeparator(text[end]))) {
      if (text[end] == u'(') {
        ++depth;
      } else if (text[end] == u')' && depth > 0) {
        --depth;
      }
      ++end;
    }
  }
  return end;
}

} // namespace

StrictProblem NodeProblem(const StrictNode& node, StrictProblemKind kind, UINTN position) {
  return SpanProblem(kind, position, node.NameOffset, node.NameLength, node.Row);
}

void ReportProblem(StrictReporter* reporter, const StrictProblem& problem) {
  ++reporter->Count;
  if (reporter->Sink != nullptr) {
    reporter->Sink(reporter->Context, problem);
  }
}

UINTN CheckDevicePathText(const CHAR16* text, StrictProblemSink sink, void* context) {
  StrictReporter reporter{sink, context, 0};
  if (text == nullptr) {
    ReportProblem(&reporter, SpanProblem(StrictProblemKind::EmptyNode, 0, 0, 0, NoNodeRule));
    return reporter.Count;
  }
  // As the parser walks it: an instance may be empty, a node may not.
  UINTN position = 0;
  bool instanceStart = true;
  bool stop = false;
  for (;;) {
    UINTN end = position;
    const bool emptyInstance = instanceStart && (text[position] == 0 || text[position] == u',');
    if (!emptyInstance) {
      end = CheckNode(text, position, true, &reporter, &stop);
      if (stop) {
        return reporter.Count;
      }
    }
    if (text[end] == 0) {
      return reporter.Count;
    }
    instanceStart = text[end] == u',';
    position = end + 1;
  }
}

UINTN CheckDeviceNodeText(const CHAR16* text, StrictProblemSink sink, void* context) {
  StrictReporter reporter{sink, context, 0};
  if (text == nullptr) {
    ReportProblem(&reporter, SpanProblem(StrictProblemKind::EmptyNode, 0, 0, 0, NoNodeRule));
    return reporter.Count;
  }
  bool stop = false;
  const UINTN end = CheckNode(text, 0, false, &reporter, &stop);
  // What is left is a separator, which ends a node only in a path.
  if (!stop && text[end] != 0) {
    UINTN nameEnd = 0;
    while (!IsPathSeparator(text[nameEnd]) && text[nameEnd] != u'(') {
      ++nameEnd;
    }
    const UINTN row = text[nameEnd] == u'(' ? FindRule(text, nameEnd) : NoNodeRule;
    ReportProblem(&reporter, SpanProblem(StrictProblemKind::TextAfterNode, end, 0, nameEnd, row));
  }
  return reporter.Count;
}

} // namespace legacy
