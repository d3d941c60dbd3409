#include <iostream>

#include "tools/devpath/Commands.h"

namespace devpath_tool {

int CommandUsageError(std::string_view command, std::string_view message) {
  std::cerr << "devpath: " << message << " (see devpath " << command << " --help)\n";
  return ExitUsage;
}

} // namespace devpath_tool
