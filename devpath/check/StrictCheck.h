// Shared internals of the strict check: where the checked text is, who hears
// about problems, and the argument checks of one node.
#pragma once

#include "devpath/check/StrictText.h"

struct StrictReporter {
  StrictProblemSink Sink;
  void* Context;
  UINTN Count;
};

// One Name(arguments) node of the checked text.
struct StrictNode {
  const CHAR16* Text;
  UINTN NameOffset;
  UINTN NameLength;
  // The "(" and the matching ")".
  UINTN Open;
  UINTN Close;
  UINTN Row;
  // True for a whole path, where an end-of-path node is refused.
  bool InPath;
  StrictReporter* Reporter;
};

// A problem of node with its name fields filled in; the caller sets the rest.
StrictProblem NodeProblem(const StrictNode& node, StrictProblemKind kind, UINTN position);

void ReportProblem(StrictReporter* reporter, const StrictProblem& problem);

// Checks the arguments of node against its row of StrictNodeRules.
void CheckNodeArguments(const StrictNode& node);

// The value ArgToNumber gives for the count characters at text.
UINT64 ParserNumberValue(const CHAR16* text, UINTN count);
