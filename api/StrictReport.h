// The lines of the strict check of device-path text, as the host API's
// CheckPathText and CheckNodeText give them: one line of text per problem.
// Internal to the API's archive; not installed.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "devpath/check/StrictText.h"
#include "devpath/parse/DevicePathText.h"
#include "qev/DevicePath.hpp"

namespace qev {

// Where an index of UCS-2 text lies for a person: the 1-based character (a
// surrogate pair is one) and the offset of its first byte in UTF-8.
struct TextPlace {
  std::size_t Character;
  std::size_t Byte;
};

// The places of indexes in one text, each counted from the one before, so
// that the problems of a text, which come nearly in text order, cost one pass
// over it rather than one pass each.
class PlaceCursor {
public:
  explicit PlaceCursor(std::u16string_view text) : text_(text) {}

  TextPlace At(std::size_t index);
  // The characters stepped over so far, for tests of the cost.
  std::size_t Stepped() const { return stepped_; }

private:
  std::u16string_view text_;
  std::size_t index_ = 0;
  TextPlace place_{1, 0};
  std::size_t stepped_ = 0;
};

// The problems of a text as the check hands them (at most StrictProblemLimit)
// and how many more it found.
struct StrictProblems {
  std::vector<PathProblem> Shown;
  std::size_t More = 0;
};
StrictProblems FindStrictProblems(const std::u16string& text, bool singleNode);

// The line that ends a list cut at the limit: "and N more problems".
std::string MoreProblemsLine(std::size_t more);

// The problems of a whole path text (or, with singleNode, of one node's
// text) as lines without a trailing newline, in text order; empty when the
// text passes. A line names the node, the argument and the 1-based
// character, such as
//   Pci argument 1 "zz" at character 5: not a number; reads as 0x0
// After StrictProblemLimit lines one more says how many were not shown.
// stepped (if given) receives the characters the line places were counted
// over.
std::vector<std::string> StrictProblemLines(const std::u16string& text, bool singleNode = false,
                                            std::size_t* stepped = nullptr);

// The code and the line of the error that stopped a parse, from the same
// wordings as the strict check's lines; nameText is the node's name in text.
ErrorCode ParseErrorCode(PathProblemKind kind);
std::string DescribeParseError(const DevicePathTextResult& result, const std::u16string& text,
                               std::u16string_view nameText);

// The line of one problem found in text, its place taken from cursor.
std::string DescribeStrictProblem(const PathProblem& problem, const std::u16string& text,
                                  PlaceCursor& cursor);

} // namespace qev
