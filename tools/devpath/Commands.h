// The commands of the devpath tool. Each takes its own argument vector:
// argv[0] is the command's name ("parse", or "list" for devpath boot list),
// argv[1..argc-1] its options and inputs. Each returns the process exit
// status: 0 success, 1 an input could not be converted, 2 a usage error.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "tools/devpath/Options.h"

// devpath parse: device-path text to binary, printed as hexadecimal.
int RunParseCommand(int argc, char** argv);

// devpath format: binary device paths, given as hexadecimal, to text.
int RunFormatCommand(int argc, char** argv);

namespace devpath_tool {

// A word of devpath's command line: a command, or a group of commands
// (boot) whose word is followed by one of its own.
struct CommandGroup {
  std::string_view Name;
  // Its line in devpath's usage text.
  std::string_view Summary;
  // For a group: the usage text its --help, and a missing or unknown
  // command of it, print.
  std::string (*Usage)() = nullptr;
};

// What a command takes besides its options, which the completion offers.
enum class Operands {
  Inputs,          // texts or hexadecimal, else standard input's lines
  PathTexts,       // device-path texts
  EntryNumber,     // one entry number present in the store
  EntryNumberList, // a comma-separated list of entry numbers
  Seconds,         // a number of seconds
  Nothing,
};

struct CommandRow {
  const CommandGroup* Group;
  // The command's word after the group's ("list"); empty for a command
  // that is no group's.
  std::string_view Sub;
  Command Bit;
  Operands Takes;
  int (*Run)(int argc, char** argv);
};

// The groups and the commands, each in the order of the usage texts.
std::span<const CommandGroup> CommandGroups();
std::span<const CommandRow> CommandTable();

// "parse", "boot list".
std::string CommandName(const CommandRow& command);

// The exit statuses of every command.
inline constexpr int ExitOk = 0;
inline constexpr int ExitFailure = 1; // an input or a change could not be made
inline constexpr int ExitUsage = 2;

// Says on standard error what was wrong with COMMAND's command line and where
// its usage is; ExitUsage.
int CommandUsageError(std::string_view command, std::string_view message);

// What ReadCommandLine needs of a command.
struct CommandLine {
  Command Bit;
  // Its usage text, which --help and -h print.
  std::string (*Usage)();
  // Says what is wrong (a message without "devpath: "); ExitUsage.
  int (*UsageError)(const std::string& message);
  // Whether "-" and a digit is an operand, for a command whose operands are
  // numbers: it refuses a negative one itself, saying what it expected.
  bool NegativeNumbersAreOperands = false;
};

// ReadCommandLine's result when --help or -h printed the usage.
inline constexpr int HelpShown = -1;

// Takes one of the command's options (no option: an operand) with its
// value; returns "" or the usage error, which names the option.
using TakeArgument =
    std::function<std::string(std::optional<OptionId> option, std::string_view value)>;

// Reads a command's arguments with the one option reader over the rows of
// the option table the command takes (each option --name, --name VALUE or
// --name=VALUE; "--" ends the options): the help itself, every other option
// and operand through take. Returns ExitOk, HelpShown after printing the
// usage, or ExitUsage after saying what is wrong.
int ReadCommandLine(int argc, char** argv, const CommandLine& command, const TakeArgument& take);

} // namespace devpath_tool
