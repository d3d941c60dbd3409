// raidsim's command line.
#pragma once

#include <string>
#include <vector>

#include "tools/raidsim/RaidSim.h"

namespace raidsim {

struct Options {
  Scenario scenario;
  bool json = false;
  // --image FILE: run this firmware image instead of the linked driver.
  std::string image;
  bool help = false;
  bool version = false;
};

struct ParsedOptions {
  Options options;
  // Empty when the arguments are valid; else what is wrong with them.
  std::string error;
};

// Parses the arguments after the program name. Each option takes its value
// as the next argument or after "=".
ParsedOptions ParseOptions(const std::vector<std::string>& arguments);

std::string UsageText();

} // namespace raidsim
