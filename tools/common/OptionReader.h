// The one reader of the tools' command lines, over one option table per
// tool: each row names an option, what its value is, its help lines and what
// the bash completion offers for its value. The usage texts and the
// completion scripts are written from the same rows (OptionDocs.h). An
// option is written --name, or --name VALUE and --name=VALUE when it takes a
// value; operands stand between and after the options.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tool_options {

struct OptionSpec {
  std::string_view Name; // "--file", "-h"
  // What the value is, for the error when it is missing ("a path"); null for
  // an option that takes no value.
  const char* ValueName = nullptr;
  // The value's placeholder in the usage text and the synopsis ("N",
  // "before|after|never"); empty for an option that takes no value.
  std::string_view Value = {};
  // The help lines, separated by '\n'; empty for a spelling the usage text
  // does not list (-h beside --help).
  std::string_view Help = {};
  // The heading printed above this row in the usage text ("Platform:").
  std::string_view Heading = {};
  // What the completion offers for the value: file names, directory names,
  // or the words this returns (separated by spaces), or nothing.
  bool CompleteFiles = false;
  bool CompleteDirectories = false;
  std::string (*CompleteWords)() = nullptr;
};

// A view of an option table whose rows are OptionSpec or a tool's row type
// built on it (with what the option does).
class OptionTable {
public:
  template <class Row>
  OptionTable(std::span<const Row> rows)
      : rows_(rows.data()), count_(rows.size()),
        at_([](const void* all, std::size_t i) -> const OptionSpec& {
          return static_cast<const Row*>(all)[i];
        }) {}
  template <class Row, std::size_t N>
  OptionTable(const Row (&rows)[N]) : OptionTable(std::span<const Row>(rows)) {}
  template <class Row>
  OptionTable(const std::vector<Row>& rows) : OptionTable(std::span<const Row>(rows)) {}

  std::size_t size() const { return count_; }
  const OptionSpec& operator[](std::size_t i) const { return at_(rows_, i); }

private:
  const void* rows_;
  std::size_t count_;
  const OptionSpec& (*at_)(const void* all, std::size_t i);
};

class OptionReader {
public:
  enum Kind { Option, Operand, End, Bad };

  // argv[0] is the command's name; the reader starts at argv[1].
  OptionReader(int argc, const char* const* argv, OptionTable options)
      : argc_(argc), argv_(argv), options_(options) {}

  // Reads the next argument. Option: Index() is its row in the table and
  // Value() its value (empty for one that takes none). Operand: Value() is
  // the argument. Bad: Error() says what is wrong, without the tool's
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
  // Whether "--" has been read: every argument after it is an operand.
  bool OptionsEnded() const { return optionsEnded_; }

private:
  int argc_;
  const char* const* argv_;
  OptionTable options_;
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

} // namespace tool_options
