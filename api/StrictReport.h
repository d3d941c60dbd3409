// The lines of the strict check of device-path text, as the host API's
// CheckPathText and CheckNodeText give them: one line of text per problem.
// Internal to the API's archive; not installed.
#pragma once

#include <string>
#include <vector>

#include "devpath/check/StrictText.h"

namespace qev {

// The problems of a whole path text (or, with singleNode, of one node's
// text) as lines without a trailing newline, in text order; empty when the
// text passes. A line names the node, the argument and the 1-based
// character, such as
//   Pci argument 1 "zz" at character 5: not a number; reads as 0x0
std::vector<std::string> StrictProblemLines(const std::u16string& text, bool singleNode = false);

// The line of one problem found in text.
std::string DescribeStrictProblem(const StrictProblem& problem, const std::u16string& text);

} // namespace qev
