// A simulated platform for booting the linked driver, with helpers that read
// the platform's call log as the driver's conversation with the firmware.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/RaidModeDriver.h"
#include "host/HexText.h"
#include "host/ModuleGlobalsReset.h"
#include "sim/CallLog.h"
#include "sim/PcieConfigSpace.h"
#include "sim/Platform.h"
#include "uefi/ModuleGlobals.h"
#include "uefi/PcieConfig.h"

namespace drivertest {

inline constexpr UINT32 Ahci = 0x01060100;

inline sim::ByteString Value64(UINT64 value) {
  sim::ByteString bytes(8);
  for (int i = 0; i < 8; ++i) {
    bytes[i] = static_cast<UINT8>(value >> (8 * i));
  }
  return bytes;
}

inline std::string Hex(const sim::ByteString& bytes) {
  return host::BytesToHex(bytes.data(), bytes.size());
}

class DriverBoot : public testing::Test {
protected:
  sim::Platform platform;

  void SetUp() override {
    ASSERT_TRUE(sim::PcieConfigSpace::Mapped()) << sim::PcieConfigSpace::MapError();
    host::ResetModuleGlobals();
  }
  void TearDown() override {
    host::ResetModuleGlobals();
    EXPECT_EQ(platform.InvalidEventUses(), 0u) << "a closed or never-created event was used";
    EXPECT_EQ(platform.CurrentTpl(), TPL_APPLICATION);
  }

  void InstallPcd(UINT8 value) {
    platform.SetPcdToken(RaidModePcdToken, value);
    platform.InstallProtocol(PcdProtocolGuid, platform.PcdInterface());
  }
  void InstallRaidService(UINT8 capacity) {
    platform.SetRaidCapacity(capacity);
    platform.InstallProtocol(RaidServiceProtocolGuid, platform.RaidInterface());
  }
  void InstallEnumerationComplete() {
    platform.InstallProtocol(PciEnumerationCompleteProtocolGuid,
                             platform.EnumerationCompleteInterface());
  }
  void StoreRaidVariable(const sim::ByteString& data) {
    platform.StoreVariable(u"QEV_RAID", RaidModeVariableGuid, RaidModeVariableAttributes, data);
  }
  void AddFunction(unsigned bus, unsigned device, unsigned function, UINT32 classCode) {
    platform.ConfigSpace().SetFunction(sim::RoutingId(bus, device, function), 0x00101B36,
                                       classCode);
  }

  EFI_STATUS Boot() { return RaidModeDriverEntry(platform.ImageHandle(), platform.SystemTable()); }

  // "QEV_RAID" as stored now, in hex; "absent" when it does not exist.
  std::string StoredVariable() const {
    const auto variable = platform.FindVariable(u"QEV_RAID", RaidModeVariableGuid);
    return variable ? Hex(variable->data) : "absent";
  }
  // Every call and notify run since the platform began, one line each.
  std::vector<std::string> Conversation() const { return sim::DescribeCalls(platform.Calls()); }
  // The calls of one service, in order.
  std::vector<sim::CallRecord> CallsOf(const std::string& name) const {
    std::vector<sim::CallRecord> found;
    for (const sim::CallRecord& record : platform.Calls()) {
      if (record.kind == sim::RecordKind::Call && record.name == name) {
        found.push_back(record);
      }
    }
    return found;
  }
  // The data of every SetVariable call, in hex.
  std::vector<std::string> VariableWrites() const {
    std::vector<std::string> writes;
    for (const sim::CallRecord& record : CallsOf("SetVariable")) {
      writes.push_back(record.Text("data"));
    }
    return writes;
  }
};

} // namespace drivertest
