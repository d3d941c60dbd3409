// The built image does the driver's job: each scenario runs once with the
// driver linked into the test and once with the image loaded from its file,
// and the two reports are identical.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

#include "peimage/PeLoader.h"
#include "sim/PcieConfigSpace.h"
#include "tests/image/ImageFile.h"
#include "tools/raidsim/Options.h"
#include "tools/raidsim/Report.h"

namespace {

using sim::Scenario;

// A scenario as raidsim's command line gives it.
struct TwinCase {
  const char* Name;
  std::string Arguments;
};

// Thirty-three controllers, one more than the driver records.
std::string ManyNvme() {
  std::string arguments;
  for (unsigned index = 0; index < 33; ++index) {
    char address[24];
    std::snprintf(address, sizeof address, " --nvme %02x:%02x.0", 1 + index / 8, index % 8);
    arguments += address;
  }
  return arguments;
}

// The scenarios of raidsim's own tests, and one per way the platform can
// steer the driver.
const TwinCase TwinCases[] = {
    {"Defaults", ""},
    {"OptionsExample", "--variable 0x10c --nvme 03:05.1 --function=1f:1f.7=0x01060101 --pcd=0 "
                       "--capacity 255 --no-raid-service --enumeration after "
                       "--set-variable-status EFI_WRITE_PROTECTED"},
    {"ShortVariableNoPcdProtocol", "--variable hex:0c --no-pcd-protocol"},
    {"PcdOff", "--pcd 0"},
    {"PcdOther", "--pcd 2"},
    {"VariableAlreadyOn", "--variable 12"},
    {"VariableOffPcdOn", "--variable 0"},
    {"VariableOnPcdOff", "--pcd 0 --variable 12"},
    {"VariableHandOffBitOnly", "--variable 8"},
    {"VariableLong", "--variable hex:0c0000000000000000000000"},
    {"GetVariableFails", "--get-variable-status EFI_DEVICE_ERROR"},
    {"SetVariableFails", "--set-variable-status EFI_WRITE_PROTECTED"},
    {"CreateEventFails", "--create-event-status EFI_OUT_OF_RESOURCES"},
    {"EnumerationAfter", "--enumeration after"},
    {"EnumerationNever", "--enumeration never"},
    {"NoRaidService", "--no-raid-service"},
    {"CapacityTooSmall", "--capacity 1"},
    {"CapacityZero", "--capacity 0"},
    {"NoControllers", "--function 01:00.0=0x01060100"},
    {"UnscannedBuses", "--nvme 00:01.0 --nvme 40:00.0 --nvme 3f:1f.7"},
    {"MultiFunction", "--nvme 05:03.0 --nvme 05:03.1 --nvme 05:03.7"},
    {"MoreThanThirtyTwo", ManyNvme()},
};

Scenario ParseScenario(const std::string& arguments) {
  std::vector<std::string> words;
  std::istringstream stream(arguments);
  for (std::string word; stream >> word;) {
    words.push_back(word);
  }
  const raidsim::ParsedOptions parsed = raidsim::ParseOptions(words);
  EXPECT_TRUE(parsed.Ok()) << parsed.Error().Message;
  return parsed.Ok() ? parsed.Value().scenario : Scenario{};
}

void PrintTo(const TwinCase& twin, std::ostream* out) {
  *out << twin.Name;
}

class TwinRun : public ::testing::TestWithParam<TwinCase> {};

TEST_P(TwinRun, ImageReportMatchesTheLinkedDriver) {
  SKIP_WITHOUT_IMAGE();
  ASSERT_TRUE(sim::PcieConfigSpace::Mapped()) << sim::PcieConfigSpace::MapError();
  const std::vector<std::uint8_t> bytes = imagetest::ReadImageFile();
  const Scenario scenario = ParseScenario(GetParam().Arguments);
  const sim::RunResult linked = sim::RunLinkedDriver(scenario);

  peimage::Result<peimage::LoadedImage> loaded = peimage::LoadImage(bytes.data(), bytes.size());
  ASSERT_TRUE(loaded.Ok()) << loaded.Error().Message;
  const peimage::LoadedImage image = std::move(loaded).Value();
  const sim::RunResult fromImage = sim::RunScenario(scenario, image.Entry());

  EXPECT_EQ(raidsim::JsonReport(scenario, fromImage), raidsim::JsonReport(scenario, linked));
  EXPECT_EQ(raidsim::TextReport(scenario, fromImage), raidsim::TextReport(scenario, linked));
  EXPECT_EQ(fromImage.livePoolBlocks, linked.livePoolBlocks);
  // Both drivers' configuration reads are completed in the fault handler.
  EXPECT_EQ(linked.steppedReads, 0u);
  EXPECT_EQ(fromImage.steppedReads, 0u);
}

INSTANTIATE_TEST_SUITE_P(Scenarios, TwinRun, ::testing::ValuesIn(TwinCases),
                         [](const ::testing::TestParamInfo<TwinCase>& caseInfo) {
                           return std::string(caseInfo.param.Name);
                         });

} // namespace
