// The built image does the driver's job: each scenario runs once with the
// driver linked into the test and once with the image loaded from its file,
// and the two reports are identical.
#include <gtest/gtest.h>

#include "peimage/PeLoader.h"
#include "sim/PcieConfigSpace.h"
#include "tests/image/ImageFile.h"
#include "tools/raidsim/RaidSim.h"

namespace {

using raidsim::Enumeration;
using raidsim::PciFunction;
using raidsim::Scenario;

sim::ByteString Value64(std::uint64_t value) {
  sim::ByteString bytes(8);
  for (int i = 0; i < 8; ++i) {
    bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
  }
  return bytes;
}

std::vector<PciFunction> Nvme(std::initializer_list<std::uint16_t> routingIds) {
  std::vector<PciFunction> functions;
  for (std::uint16_t id : routingIds) {
    functions.push_back({id, raidsim::kNvmeClassCode, 0});
  }
  return functions;
}

// Thirty-three controllers, one more than the driver records.
std::vector<PciFunction> ManyNvme() {
  std::vector<PciFunction> functions;
  for (unsigned index = 0; index < 33; ++index) {
    functions.push_back({sim::RoutingId(1 + index / 8, index % 8, 0), raidsim::kNvmeClassCode, 0});
  }
  return functions;
}

// A scenario as the change it makes to the default one.
struct TwinCase {
  const char* Name;
  void (*Change)(Scenario&);
};

const TwinCase TwinCases[] = {
    {"Defaults", [](Scenario&) {}},
    {"PcdOff", [](Scenario& s) { s.pcd = 0; }},
    {"PcdOther", [](Scenario& s) { s.pcd = 2; }},
    {"NoPcdProtocol", [](Scenario& s) { s.pcd.reset(); }},
    {"VariableAlreadyOn", [](Scenario& s) { s.variable = Value64(12); }},
    {"VariableOffPcdOn", [](Scenario& s) { s.variable = Value64(0); }},
    {"VariableOnPcdOff",
     [](Scenario& s) {
       s.pcd = 0;
       s.variable = Value64(12);
     }},
    {"VariableHandOffBitOnly", [](Scenario& s) { s.variable = Value64(0x8); }},
    {"VariableShort",
     [](Scenario& s) {
       s.variable = sim::ByteString{0x0C, 0x00};
     }},
    {"VariableLong", [](Scenario& s) { s.variable = sim::ByteString(16, 0x0C); }},
    {"GetVariableFails", [](Scenario& s) { s.getVariableStatus = EFI_DEVICE_ERROR; }},
    {"SetVariableFails", [](Scenario& s) { s.setVariableStatus = EFI_WRITE_PROTECTED; }},
    {"CreateEventFails", [](Scenario& s) { s.createEventStatus = EFI_OUT_OF_RESOURCES; }},
    {"EnumerationAfter", [](Scenario& s) { s.enumeration = Enumeration::After; }},
    {"EnumerationNever", [](Scenario& s) { s.enumeration = Enumeration::Never; }},
    {"NoRaidService", [](Scenario& s) { s.raidService = false; }},
    {"CapacityTooSmall", [](Scenario& s) { s.capacity = 1; }},
    {"CapacityZero", [](Scenario& s) { s.capacity = 0; }},
    {"NoControllers", [](Scenario& s) { s.functions.clear(); }},
    {"UnscannedBuses",
     [](Scenario& s) {
       s.functions =
           Nvme({sim::RoutingId(0, 1, 0), sim::RoutingId(64, 0, 0), sim::RoutingId(63, 31, 7)});
     }},
    {"MultiFunction",
     [](Scenario& s) {
       s.functions =
           Nvme({sim::RoutingId(5, 3, 0), sim::RoutingId(5, 3, 1), sim::RoutingId(5, 3, 7)});
     }},
    {"MoreThanThirtyTwo", [](Scenario& s) { s.functions = ManyNvme(); }},
};

void PrintTo(const TwinCase& twin, std::ostream* out) { *out << twin.Name; }

class TwinRun : public ::testing::TestWithParam<TwinCase> {};

TEST_P(TwinRun, ImageReportMatchesTheLinkedDriver) {
  SKIP_WITHOUT_IMAGE();
  ASSERT_TRUE(sim::PcieConfigSpace::Mapped()) << sim::PcieConfigSpace::MapError();
  const std::vector<std::uint8_t> bytes = imagetest::ReadImageFile();
  Scenario scenario;
  GetParam().Change(scenario);
  const raidsim::RunResult linked = raidsim::RunLinkedDriver(scenario);

  peimage::LoadedImage image;
  const peimage::Result loaded = peimage::LoadImage(bytes.data(), bytes.size(), image);
  ASSERT_TRUE(loaded.Ok()) << loaded.Message;
  const raidsim::RunResult fromImage = raidsim::RunScenario(scenario, image.Entry());

  EXPECT_EQ(raidsim::JsonReport(fromImage), raidsim::JsonReport(linked));
  EXPECT_EQ(raidsim::TextReport(scenario, fromImage), raidsim::TextReport(scenario, linked));
  EXPECT_EQ(fromImage.livePoolBlocks, linked.livePoolBlocks);
}

INSTANTIATE_TEST_SUITE_P(Scenarios, TwinRun, ::testing::ValuesIn(TwinCases),
                         [](const ::testing::TestParamInfo<TwinCase>& info) {
                           return std::string(info.param.Name);
                         });

} // namespace
