// The one reader of a devpath command's arguments: the options of a table,
// each written --name, or --name VALUE and --name=VALUE when it takes a
// value, and the operands between and after them.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace devpath_tool {

struct OptionSpec {
  std::string_view Name; // "--file", "-h"
  // What the value is, for the error when it is missing ("a path"); null for
  // an option that takes no value.
  const char* ValueName = nullptr;
};

class OptionReader {
public:
  enum Kind { Option, Operand, End, Bad };

  // argv[0] is the command's name; the reader starts at argv[1].
  OptionReader(int argc, char** argv, std::span<const OptionSpec> options)
      : argc_(argc), argv_(argv), options_(options) {}

  // Reads the next argument. Option: Index() is its row in the table and
  // Value() its value (empty for one that takes none). Operand: Value() is
  // the argument. Bad: Error() says what is wrong, without the "devpath: "
  // prefix. Every argument that starts with "-" is an option until "--",
  // after which every argument is an operand; a value is taken as it
  // stands, even when it starts with "-".
  Kind Next();

  // From now on an argument of "-" and a digit ("-1") is an operand, for a
  // command whose operands are numbers: it refuses a negative one itself,
  // saying what it expected.
  void ReadNegativeNumbersAsOperands() { negativeNumbers_ = true; }

  std::size_t Index() const { return index_; }
  std::string_view Value() const { return value_; }
  const std::string& Error() const { return error_; }

private:
  int argc_;
  char** argv_;
  std::span<const OptionSpec> options_;
  int next_ = 1;
  bool optionsEnded_ = false;
  bool negativeNumbers_ = false;
  std::size_t index_ = 0;
  std::string_view value_;
  std::string error_;
};

// The name of names a mistyped command most likely meant ("list" for "lst"):
// the one a prefix of a single name names, else the nearest within two
// edits (insertions, deletions, replacements) that is not a whole other
// word; empty when none is near.
std::string_view ClosestName(std::string_view given, std::span<const std::string_view> names);

// " (did you mean NAME?)" for ClosestName, or "" when none is near.
std::string DidYouMean(std::string_view given, std::span<const std::string_view> names);

} // namespace devpath_tool
