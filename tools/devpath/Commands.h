// The subcommands of the devpath tool. Each takes its own argument vector:
// argv[0] is the subcommand name, argv[1..argc-1] its options and inputs.
// Each returns the process exit status: 0 success, 1 an input could not be
// converted, 2 a usage error.
#pragma once

#include <span>
#include <string_view>

#include "tools/common/OptionReader.h"

// devpath parse: device-path text to binary, printed as hexadecimal.
int RunParseCommand(int argc, char** argv);

// devpath format: binary device paths, given as hexadecimal, to text.
int RunFormatCommand(int argc, char** argv);

namespace devpath_tool {

// The commands, in the order of the usage text.
inline constexpr std::string_view CommandNames[] = {"parse", "format", "boot"};

// The exit statuses of every command.
inline constexpr int ExitOk = 0;
inline constexpr int ExitFailure = 1; // an input or a change could not be made
inline constexpr int ExitUsage = 2;

// Says on standard error what was wrong with COMMAND's command line and where
// its usage is; ExitUsage.
int CommandUsageError(std::string_view command, std::string_view message);

} // namespace devpath_tool

// The options of parse and of format, as their readers take them (the
// options of the boot commands: BootCommandTables in boot/BootCommand.h).
std::span<const tool_options::OptionSpec> ParseCommandOptions();
std::span<const tool_options::OptionSpec> FormatCommandOptions();

// devpath boot: lists and changes the firmware's boot entries.
int RunBootCommand(int argc, char** argv);
