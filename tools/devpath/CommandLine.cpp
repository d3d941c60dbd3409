// How every devpath command reads its command line and says what is wrong
// with it.
#include <iostream>
#include <vector>

#include "tools/devpath/Commands.h"

namespace devpath_tool {

int CommandUsageError(std::string_view command, std::string_view message) {
  std::cerr << "devpath: " << message << " (see devpath " << command << " --help)\n";
  return ExitUsage;
}

int ReadCommandLine(int argc, char** argv, const CommandLine& command, const TakeArgument& take) {
  const std::vector<OptionRow> rows = OptionsOf(command.Bit);
  tool_options::OptionReader arguments(argc, argv, rows);
  if (command.NegativeNumbersAreOperands) {
    arguments.ReadNegativeNumbersAsOperands();
  }
  for (tool_options::OptionReader::Kind kind;
       (kind = arguments.Next()) != tool_options::OptionReader::End;) {
    if (kind == tool_options::OptionReader::Bad) {
      return command.UsageError(arguments.Error());
    }
    std::optional<OptionId> option;
    if (kind == tool_options::OptionReader::Option) {
      option = rows[arguments.Index()].Id;
    }
    if (option == OptionId::Help) {
      std::cout << command.Usage();
      return HelpShown;
    }
    if (const std::string usage = take(option, arguments.Value()); !usage.empty()) {
      return command.UsageError(usage);
    }
  }
  return ExitOk;
}

} // namespace devpath_tool
