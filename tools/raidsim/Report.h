// raidsim's reports of a scenario run: the text report, the JSON one, and
// the line on a fault.
#pragma once

#include <cstdint>
#include <string>

#include "sim/ScenarioRunner.h"

namespace raidsim {

std::string TextReport(const sim::Scenario& scenario, const sim::RunResult& result);
// One JSON object with the facts of the text report (the platform, every
// call, the result); deterministic (no addresses, no times) unless the run
// ended with a fault of the linked driver.
std::string JsonReport(const sim::Scenario& scenario, const sim::RunResult& result);

// One line on the run's stray fault: what was accessed, by which
// instruction (as an offset in the image when it lies there), and a hint at
// the likely cause: the section of the image an access fell in and what the
// section does not allow; another configuration-space base only for a read
// in or near the window (from 2 GiB below it); a write to the window. Empty
// when the run had none.
std::string FaultText(const sim::RunResult& result);

// The line saying that the report's records were cut, and how many more
// the run made.
std::string CutText(const sim::RunResult& result);

// "03:05.1" for a routing identifier.
std::string FunctionText(std::uint16_t routingId);

} // namespace raidsim
