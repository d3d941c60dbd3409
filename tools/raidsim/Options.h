// raidsim's command line.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "qev/Result.hpp"
#include "sim/ScenarioRunner.h"
#include "tools/common/OptionReader.h"

namespace raidsim {

struct Options {
  sim::Scenario scenario;
  bool json = false;
  // --image FILE: run this firmware image instead of the linked driver.
  std::string image;
  // --to-text FILE / --from-text FILE: the lines of FILE ("-": standard
  // input) through the image's own device-path protocol, after its entry
  // (--node: nodes; --display-only, --shortcuts: the to-text flags).
  std::optional<sim::ConversionKind> conversion;
  std::string conversionFile;
  bool node = false;
  bool displayOnly = false;
  bool shortcuts = false;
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

// The option table, for the completion and the docs test.
tool_options::OptionTable Table();

} // namespace raidsim
