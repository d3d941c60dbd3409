#include <optional>

#include "tests/driver/DriverFixture.h"

namespace drivertest {
namespace {

using Bytes = sim::ByteString;

const std::string Zero = "0000000000000000";
const std::string Twelve = "0c00000000000000";

struct SyncCase {
  const char* name;
  std::optional<Bytes> stored;
  UINT8 pcd;
  std::vector<std::string> writes;
  bool armed;
  std::string final;
};

void PrintTo(const SyncCase& c, std::ostream* os) {
  *os << c.name;
}

class SyncRaidModeVariableTable : public DriverBoot,
                                  public testing::WithParamInterface<SyncCase> {};

// Each stored value against each PCD setting: what is written, whether the
// hand-off is armed, and what stays stored. Every case returns EFI_SUCCESS.
TEST_P(SyncRaidModeVariableTable, WritesOnlyWhatDiffersAndArmsOnlyInRaidMode) {
  const SyncCase& c = GetParam();
  InstallPcd(c.pcd);
  if (c.stored) {
    StoreRaidVariable(*c.stored);
  }

  EXPECT_EQ(Boot(), EFI_SUCCESS);

  EXPECT_EQ(VariableWrites(), c.writes);
  EXPECT_EQ(platform.EventsCreated(), c.armed ? 1u : 0u);
  EXPECT_EQ(CallsOf("RegisterProtocolNotify").size(), c.armed ? 1u : 0u);
  EXPECT_EQ(CallsOf("SignalEvent").size(), c.armed ? 1u : 0u);
  // Without the enumeration-complete protocol the armed event stays open.
  EXPECT_EQ(platform.OpenEvents(), c.armed ? 1u : 0u);
  EXPECT_EQ(StoredVariable(), c.final);
}

const SyncCase SyncCases[] = {
    {"MissingOn", std::nullopt, 1, {Zero, Twelve}, true, Twelve},
    {"MissingOff", std::nullopt, 0, {Zero}, false, Zero},
    {"TwelveOn", Value64(12), 1, {}, true, Twelve},
    {"ZeroOff", Value64(0), 0, {}, false, Zero},
    {"TwelveOff", Value64(12), 0, {Zero}, false, Zero},
    {"ZeroOn", Value64(0), 1, {Twelve}, true, Twelve},
    {"OtherValueOn", Value64(4), 1, {Twelve}, true, Twelve},
    {"OtherValueOff", Value64(8), 0, {Zero}, false, Zero},
    {"TokenTwoIsOff", Value64(12), 2, {Zero}, false, Zero},
    {"TokenFFIsOff", Value64(12), 0xFF, {Zero}, false, Zero},
    // 16 bytes: the read fails with EFI_BUFFER_TOO_SMALL and 8 bytes replace them.
    {"SixteenBytesOn",
     Bytes{12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
     1,
     {Twelve},
     true,
     Twelve},
    // A short read: the bytes beyond the returned ones compare as zero.
    {"ShortTwelveOn", Bytes{12}, 1, {}, true, "0c"},
    {"ShortZeroOff", Bytes{0, 0}, 0, {}, false, "0000"},
    {"ShortOtherOn", Bytes{12, 1}, 1, {Twelve}, true, Twelve},
};

INSTANTIATE_TEST_SUITE_P(Cases, SyncRaidModeVariableTable, testing::ValuesIn(SyncCases),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

struct FailureCase {
  const char* name;
  std::optional<Bytes> stored;
  UINT8 pcd;
  EFI_STATUS getFault;
  EFI_STATUS setFault;
  UINT64 setFaultAt; // 0: every SetVariable call
  EFI_STATUS result;
  std::vector<std::string> writes;
  bool pcdRead;
  bool armed;
  std::string final;
};

void PrintTo(const FailureCase& c, std::ostream* os) {
  *os << c.name;
}

class VariableFailureTable : public DriverBoot, public testing::WithParamInterface<FailureCase> {};

// A failed write ends the entry with its status before any event exists; a
// failed read other than EFI_NOT_FOUND makes the desired value be written.
TEST_P(VariableFailureTable, StopsAtAFailedWriteAndRewritesAfterAFailedRead) {
  const FailureCase& c = GetParam();
  InstallPcd(c.pcd);
  if (c.stored) {
    StoreRaidVariable(*c.stored);
  }
  if (c.getFault != EFI_SUCCESS) {
    platform.FailGetVariable(c.getFault);
  }
  if (c.setFault != EFI_SUCCESS) {
    platform.FailSetVariable(c.setFault, c.setFaultAt);
  }

  EXPECT_EQ(Boot(), c.result);

  EXPECT_EQ(VariableWrites(), c.writes);
  EXPECT_EQ(CallsOf("Get8").size(), c.pcdRead ? 1u : 0u);
  EXPECT_EQ(platform.EventsCreated(), c.armed ? 1u : 0u);
  EXPECT_EQ(StoredVariable(), c.final);
}

const FailureCase FailureCases[] = {
    {"CreateFails",
     std::nullopt,
     1,
     EFI_SUCCESS,
     EFI_WRITE_PROTECTED,
     0,
     EFI_WRITE_PROTECTED,
     {Zero},
     false,
     false,
     "absent"},
    {"WriteOfTwelveFails",
     std::nullopt,
     1,
     EFI_SUCCESS,
     EFI_WRITE_PROTECTED,
     2,
     EFI_WRITE_PROTECTED,
     {Zero, Twelve},
     true,
     false,
     Zero},
    {"WriteOfZeroFails",
     Value64(12),
     0,
     EFI_SUCCESS,
     EFI_DEVICE_ERROR,
     0,
     EFI_DEVICE_ERROR,
     {Zero},
     true,
     false,
     Twelve},
    {"ReadFailsOn",
     Value64(12),
     1,
     EFI_DEVICE_ERROR,
     EFI_SUCCESS,
     0,
     EFI_SUCCESS,
     {Twelve},
     true,
     true,
     Twelve},
    {"ReadFailsOff",
     Value64(0),
     0,
     EFI_DEVICE_ERROR,
     EFI_SUCCESS,
     0,
     EFI_SUCCESS,
     {Zero},
     true,
     false,
     Zero},
};

INSTANTIATE_TEST_SUITE_P(Cases, VariableFailureTable, testing::ValuesIn(FailureCases),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

// Without a usable PCD protocol the setting is unknown: the entry returns
// EFI_NOT_FOUND, never calls through a null interface, writes nothing beyond
// creating a missing variable, and arms nothing.
TEST_F(DriverBoot, PcdProtocolNotFoundKeepsTheStoredSettingAndFails) {
  StoreRaidVariable(Value64(12));
  EXPECT_EQ(Boot(), EFI_NOT_FOUND);
  EXPECT_EQ(VariableWrites(), std::vector<std::string>{});
  EXPECT_EQ(StoredVariable(), Twelve);
  EXPECT_EQ(platform.EventsCreated(), 0u);
  EXPECT_EQ(ModulePcdProtocol, nullptr);
}

TEST_F(DriverBoot, PcdProtocolNotFoundStillCreatesAMissingVariable) {
  EXPECT_EQ(Boot(), EFI_NOT_FOUND);
  EXPECT_EQ(VariableWrites(), std::vector<std::string>{Zero});
  EXPECT_EQ(platform.EventsCreated(), 0u);
}

TEST_F(DriverBoot, PcdProtocolWithNullInterfaceCountsAsNotFound) {
  platform.InstallProtocol(PcdProtocolGuid, nullptr);
  StoreRaidVariable(Value64(0));
  EXPECT_EQ(Boot(), EFI_NOT_FOUND);
  EXPECT_EQ(CallsOf("LocateProtocol").size(), 1u);
  EXPECT_EQ(CallsOf("Get8").size(), 0u);
  EXPECT_EQ(VariableWrites(), std::vector<std::string>{});
}

TEST_F(DriverBoot, GetPcdProtocolLocatesOnceAndDoesNotCacheAFailure) {
  ModuleBootServices = platform.SystemTable()->BootServices;
  EXPECT_EQ(GetPcdProtocol(), nullptr);
  InstallPcd(1);
  EXPECT_EQ(GetPcdProtocol(), platform.PcdInterface());
  EXPECT_EQ(GetPcdProtocol(), platform.PcdInterface());
  EXPECT_EQ(CallsOf("LocateProtocol").size(), 2u);
}

// A failing CreateEvent leaves a poison value in its out-parameter; the
// driver must hand nothing on (the fixture checks that no bad event handle
// reached a service). The entry's status stays that of the variable calls.
TEST_F(DriverBoot, FailedCreateEventArmsNothing) {
  InstallPcd(1);
  platform.FailCreateEvent(EFI_OUT_OF_RESOURCES);
  EXPECT_EQ(Boot(), EFI_SUCCESS);
  EXPECT_EQ(CallsOf("CreateEvent").size(), 1u);
  EXPECT_EQ(CallsOf("RegisterProtocolNotify").size(), 0u);
  EXPECT_EQ(CallsOf("SignalEvent").size(), 0u);
  EXPECT_EQ(StoredVariable(), Twelve);
}

// Every later call reaches the firmware through the tables the entry stored.
TEST_F(DriverBoot, EntryStoresTheFirmwareTables) {
  InstallPcd(0);
  StoreRaidVariable(Value64(0));
  EXPECT_EQ(Boot(), EFI_SUCCESS);
  EXPECT_EQ(ModuleSystemTable, platform.SystemTable());
  EXPECT_EQ(ModuleBootServices, platform.SystemTable()->BootServices);
  EXPECT_EQ(ModuleRuntimeServices, platform.SystemTable()->RuntimeServices);
}

} // namespace
} // namespace drivertest
