// raidsim: boots the RAID-mode driver on a simulated platform and reports
// what it did. See UsageText for the options.
#include <cstdio>
#include <string>
#include <vector>

#include "QevVersion.h"
#include "peimage/PeLoader.h"
#include "sim/PcieConfigSpace.h"
#include "tools/raidsim/Options.h"
#include "tools/raidsim/RaidSim.h"

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  const raidsim::ParsedOptions parsed = raidsim::ParseOptions(arguments);
  if (!parsed.error.empty()) {
    std::fprintf(stderr, "raidsim: %s\nTry 'raidsim --help' for the options.\n",
                 parsed.error.c_str());
    return 2;
  }
  if (parsed.options.help) {
    std::fputs(raidsim::UsageText().c_str(), stdout);
    return 0;
  }
  if (parsed.options.version) {
    std::printf("raidsim %s\n", QevVersion);
    return 0;
  }
  peimage::LoadedImage image;
  if (!parsed.options.image.empty()) {
    const peimage::Result loaded = peimage::LoadImageFile(parsed.options.image, image);
    if (!loaded.Ok()) {
      std::fprintf(stderr, "raidsim: cannot load the image %s: %s\n", parsed.options.image.c_str(),
                   loaded.Message.c_str());
      return 1;
    }
  }
  if (!sim::PcieConfigSpace::Mapped()) {
    std::fprintf(stderr, "raidsim: cannot set up the simulated platform: %s\n",
                 sim::PcieConfigSpace::MapError().c_str());
    return 1;
  }
  const raidsim::RunResult result =
      image.Loaded()
          ? raidsim::RunScenario(parsed.options.scenario, image.Entry(),
                                 {reinterpret_cast<std::uint64_t>(image.Base()), image.Size()})
          : raidsim::RunLinkedDriver(parsed.options.scenario);
  const std::string report = parsed.options.json
                                 ? raidsim::JsonReport(result)
                                 : raidsim::TextReport(parsed.options.scenario, result);
  std::fputs(report.c_str(), stdout);
  if (result.fault) {
    std::fflush(stdout);
    std::fprintf(stderr, "raidsim: %s\n", raidsim::FaultText(result).c_str());
    return 1;
  }
  return 0;
}
