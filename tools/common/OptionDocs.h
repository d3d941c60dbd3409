// The parts of a tool's documentation written from its option table: the
// option lines of the usage text and the bash completion script.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "tools/common/OptionReader.h"

namespace tool_options {

// The usage text's option lines: each listed row (one with help lines) as
// "  --name VALUE" with its help from the column (counted from 0; on the next
// line when the name reaches it), below its heading when it has one.
std::string OptionHelp(OptionTable options, std::size_t column = 30);

// A bash completion script for the command `tool`, which takes the listed
// options and no operands: after an option that takes a value it offers what
// the row says (file or directory names, its words, or nothing), else the
// long options and "--". Empty when a word of a row is not one bash reads as it stands in
// single quotes (only letters, digits and _ : . , + - are).
std::string BashCompletion(std::string_view tool, OptionTable options);

// The arms of a bash "case $prev in" for the options that take a value, each
// setting COMPREPLY to what the row offers from "$cur" and returning; the
// options that share an offer share an arm, and a name is listed once
// however many tables hold it. Empty when a word is not plain (above).
std::string ValueCompletionCases(std::span<const OptionTable> tables);

// The long names (--name) of the rows, which a completion offers, separated
// by spaces.
std::string ListedNames(OptionTable options);

} // namespace tool_options
