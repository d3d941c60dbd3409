// The strict check of device-path text for the host tools: one line of text
// per problem, for `devpath parse` and for any command that writes a path.
#pragma once

#include <string>
#include <vector>

#include "devpath/check/StrictText.h"

namespace devpath_tool {

// The problems of a whole path text (or, with singleNode, of one node's
// text) as lines without a trailing newline, in text order; empty when the
// text passes. A line names the node, the argument and the 1-based
// character, such as
//   Pci argument 1 "zz" at character 5: not a number; reads as 0x0
std::vector<std::string> StrictProblemLines(const std::u16string& text, bool singleNode = false);

// The line of one problem found in text.
std::string DescribeStrictProblem(const StrictProblem& problem, const std::u16string& text);

} // namespace devpath_tool
