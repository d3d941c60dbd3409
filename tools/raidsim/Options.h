// raidsim's command line.
#pragma once

#include <string>
#include <vector>

#include "qev/Result.hpp"
#include "sim/ScenarioRunner.h"

namespace raidsim {

struct Options {
  sim::Scenario scenario;
  bool json = false;
  // --image FILE: run this firmware image instead of the linked driver.
  std::string image;
  bool help = false;
  bool version = false;
};

// What is wrong with the arguments.
struct UsageError {
  std::string Message;
};

using ParsedOptions = qev::Result<Options, UsageError>;

// Parses the arguments after the program name. Each option takes its value
// as the next argument or after "=".
ParsedOptions ParseOptions(const std::vector<std::string>& arguments);

std::string UsageText();

} // namespace raidsim
