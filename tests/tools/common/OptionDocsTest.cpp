// The usage lines and the completion written from an option table, and the
// reader over a table of a tool's own row type.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/common/OptionDocs.h"
#include "tools/common/OptionReader.h"

namespace {

// Both --colour and --shade take this list, so ValueCompletionCases can be expected to put the two
// names in one arm, with the text unchanged as compgen -W 'red green'.
std::string Words() {
  return "red green";
}

// The apostrophe would close the single quotes that a word list stands in, which is what makes
// BashCompletion give up.
std::string QuotedWord() {
  return "it's";
}

// The expected texts follow this order. --shade repeats what --colour offers without standing next
// to it, and -q has no help, so neither OptionHelp nor ListedNames shows it.
const tool_options::OptionSpec Rows[] = {
    {.Name = "--colour",
     .ValueName = "a colour",
     .Value = "NAME",
     .Help = "the colour\nof the thing",
     .Heading = "Look:",
     .CompleteWords = Words},
    {.Name = "--a-rather-long-option",
     .ValueName = "a file",
     .Value = "FILE",
     .Help = "read FILE",
     .CompleteFiles = true},
    {.Name = "--into",
     .ValueName = "a directory",
     .Value = "DIR",
     .Help = "write there",
     .CompleteDirectories = true},
    {.Name = "--shade",
     .ValueName = "a number",
     .Value = "N",
     .Help = "any shade",
     .CompleteWords = Words},
    {.Name = "--quiet", .Help = "say less", .Heading = "Output:"},
    {.Name = "-q"},
};

TEST(OptionDocs, HelpLinesStartInTheColumn) {
  // With column 20, "  --colour NAME" is 15 characters long and gets 5 spaces of padding. "
  // --a-rather-long-option FILE" is 29 long, past the column, so its help starts on the next line.
  // A line break inside a help text is indented to the same column.
  EXPECT_EQ(tool_options::OptionHelp(Rows, 20), "Look:\n"
                                                "  --colour NAME     the colour\n"
                                                "                    of the thing\n"
                                                "  --a-rather-long-option FILE\n"
                                                "                    read FILE\n"
                                                "  --into DIR        write there\n"
                                                "  --shade N         any shade\n"
                                                "Output:\n"
                                                "  --quiet           say less\n");
}

// Options that offer the same share one arm; one that offers nothing
// returns at once; a name in two tables is one arm's.
TEST(OptionDocs, ValueArmsGroupWhatTheyOffer) {
  const tool_options::OptionSpec more[] = {
      {.Name = "--into", .ValueName = "a directory", .CompleteDirectories = true},
      {.Name = "--count", .ValueName = "a number"},
  };
  const tool_options::OptionTable tables[] = {Rows, more};
  const std::string cases = tool_options::ValueCompletionCases(tables);
  EXPECT_NE(cases.find("  --colour | --shade)\n"
                       "    mapfile -t COMPREPLY < <(compgen -W 'red green' -- \"$cur\")\n"),
            std::string::npos)
      << cases;
  EXPECT_NE(cases.find("  --a-rather-long-option)\n    mapfile -t COMPREPLY < <(compgen -f"),
            std::string::npos)
      << cases;
  // The two spaces before the name and the parenthesis after it are part of the check: an arm that
  // listed --into twice would not match.
  EXPECT_NE(cases.find("  --into)\n    mapfile -t COMPREPLY < <(compgen -d"), std::string::npos)
      << cases;
  EXPECT_NE(cases.find("  --count)\n    return\n"), std::string::npos) << cases;
  // --quiet has no ValueName, so there is no value to complete after it.
  EXPECT_EQ(cases.find("--quiet"), std::string::npos) << cases;
  EXPECT_EQ(tool_options::ListedNames(Rows),
            "--colour --a-rather-long-option --into --shade --quiet");
}

// A word bash would not read as it stands in single quotes gives no script.
TEST(OptionDocs, UnplainWordGivesNoCompletion) {
  EXPECT_NE(tool_options::BashCompletion("tool", Rows), "");
  const tool_options::OptionSpec quoted[] = {
      {.Name = "--x", .ValueName = "a word", .CompleteWords = QuotedWord}};
  EXPECT_EQ(tool_options::BashCompletion("tool", quoted), "");
}

// A tool's row type built on OptionSpec is read with its own stride.
TEST(OptionReader, ReadsRowsOfAToolsOwnType) {
  struct Row : tool_options::OptionSpec {
    int Code;
  };
  const Row rows[] = {{{.Name = "--one"}, 1}, {{.Name = "--two", .ValueName = "a value"}, 2}};
  // Covers a value joined with '=', an operand between options, and "--", which Next() does not
  // return itself; the --two after it is an operand and needs no value.
  const char* argv[] = {"tool", "--two=x", "y", "--one", "--", "--two"};
  tool_options::OptionReader reader(6, argv, rows);
  ASSERT_EQ(reader.Next(), reader.Option);
  EXPECT_EQ(rows[reader.Index()].Code, 2);
  EXPECT_EQ(reader.Value(), "x");
  ASSERT_EQ(reader.Next(), reader.Operand);
  EXPECT_EQ(reader.Value(), "y");
  ASSERT_EQ(reader.Next(), reader.Option);
  EXPECT_EQ(rows[reader.Index()].Code, 1);
  // The "--" is still unread here; the following Next() passes over it and returns what comes
  // after.
  EXPECT_FALSE(reader.OptionsEnded());
  ASSERT_EQ(reader.Next(), reader.Operand);
  EXPECT_TRUE(reader.OptionsEnded());
  EXPECT_EQ(reader.Value(), "--two");
  EXPECT_EQ(reader.Next(), reader.End);
  const char* missing[] = {"tool", "--two"};
  tool_options::OptionReader short_(2, missing, rows);
  ASSERT_EQ(short_.Next(), short_.Bad);
  EXPECT_EQ(short_.Error(), "--two needs a value");
}

} // namespace
