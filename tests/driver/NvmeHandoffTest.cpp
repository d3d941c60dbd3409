#include <cstdint>
#include <cstdio>

#include "lib/memory/Unaligned.h"
#include "tests/driver/DriverFixture.h"

namespace drivertest {
namespace {

struct Function {
  unsigned bus, device, function;
  UINT32 classCode;
};

class NvmeHandoff : public DriverBoot {
protected:
  // RAID mode with the variable already in line, so the boot writes nothing.
  void BootInRaidMode(UINT8 capacity, bool enumerationComplete = true) {
    InstallPcd(1);
    InstallRaidService(capacity);
    if (enumerationComplete) {
      InstallEnumerationComplete();
    }
    StoreRaidVariable(Value64(12));
    ASSERT_EQ(Boot(), EFI_SUCCESS);
  }

  // The commands the RAID service received: "query", or "add" with the
  // entry. Every block must be zero beyond the entry, and sent with 0 and
  // one block as input and output.
  std::vector<std::string> RaidCommands() const {
    std::vector<std::string> commands;
    for (const sim::RaidCommandRecord& record : platform.RaidCommands()) {
      EXPECT_EQ(record.reserved, 0u);
      EXPECT_TRUE(record.sameInputAndOutput);
      const UINT32 entry = ReadUnaligned32(record.block.data());
      for (std::size_t i = 4; i < record.block.size(); ++i) {
        EXPECT_EQ(record.block[i], 0) << "byte " << i;
      }
      if (record.command == RaidCommandQuery) {
        EXPECT_EQ(entry, 0u);
        commands.push_back("query");
      } else {
        char text[32];
        std::snprintf(text, sizeof text, "add %04X", entry);
        commands.push_back(record.command == RaidCommandAddController ? text : "unknown");
      }
    }
    return commands;
  }
};

// The default platform's boot as the firmware sees it, call by call.
TEST_F(NvmeHandoff, DefaultBootConversation) {
  InstallPcd(1);
  InstallRaidService(32);
  InstallEnumerationComplete();
  AddFunction(1, 0, 0, Ahci);
  AddFunction(2, 0, 0, NvmExpressClassCode);
  AddFunction(3, 0, 0, NvmExpressClassCode);

  EXPECT_EQ(Boot(), EFI_SUCCESS);

  const std::string zeroBlock(48, '0');
  const std::vector<std::string> expected = {
      "GetVariable(name=QEV_RAID) = EFI_NOT_FOUND",
      "SetVariable(name=QEV_RAID, attributes=7, data=0000000000000000) = EFI_SUCCESS",
      "LocateProtocol(protocol=PCD) = EFI_SUCCESS",
      "Get8(token=119) -> value=1",
      "SetVariable(name=QEV_RAID, attributes=7, data=0c00000000000000) = EFI_SUCCESS",
      "CreateEvent(type=0x200, tpl=8) = EFI_SUCCESS -> event=1",
      "RegisterProtocolNotify(protocol=PciEnumerationComplete, event=1) = EFI_SUCCESS",
      "SignalEvent(event=1) = EFI_SUCCESS",
      "Notify",
      "LocateProtocol(protocol=PciEnumerationComplete) = EFI_SUCCESS",
      "LocateProtocol(protocol=RaidService) = EFI_SUCCESS",
      "CloseEvent(event=1) = EFI_SUCCESS",
      "RaidServiceCommand(command=0x57, block=" + zeroBlock + ") = EFI_SUCCESS -> capacity=32",
      "RaidServiceCommand(command=0x56, block=0002" + zeroBlock.substr(4) + ") = EFI_SUCCESS",
      "RaidServiceCommand(command=0x56, block=0003" + zeroBlock.substr(4) + ") = EFI_SUCCESS",
      "RaidServiceCommand(command=0x57, block=" + zeroBlock + ") = EFI_SUCCESS -> capacity=32",
  };
  EXPECT_EQ(Conversation(), expected);
  EXPECT_EQ(platform.ConfigSpace().Reads(), 63u * 32 * 8 + 3);
  EXPECT_EQ(platform.OpenEvents(), 0u);
}

struct ScanCase {
  const char* name;
  std::vector<Function> functions;
  UINT8 capacity;
  std::vector<std::string> commands;
};

void PrintTo(const ScanCase& c, std::ostream* os) {
  *os << c.name;
}

class NvmeScanTable : public NvmeHandoff, public testing::WithParamInterface<ScanCase> {};

// Which functions count as NVM Express controllers, in which order they are
// handed over, and the all-or-nothing capacity rule.
TEST_P(NvmeScanTable, HandsOverTheControllersFoundInScanOrder) {
  const ScanCase& c = GetParam();
  for (const Function& f : c.functions) {
    AddFunction(f.bus, f.device, f.function, f.classCode);
  }
  BootInRaidMode(c.capacity);

  EXPECT_EQ(RaidCommands(), c.commands);
  EXPECT_EQ(platform.OpenEvents(), 0u);
  EXPECT_EQ(platform.ConfigSpace().ReadsOfBus(0), 0u);
  // Register 0 of every function on buses 1 to 63, register 8 of each one present.
  std::uint64_t present = 0;
  for (const Function& f : c.functions) {
    present += f.bus >= 1 && f.bus <= 63;
  }
  EXPECT_EQ(platform.ConfigSpace().Reads(), 63u * 32 * 8 + present);
}

const ScanCase ScanCases[] = {
    {"NoController", {{1, 0, 0, Ahci}}, 32, {}},
    {"OneController", {{2, 0, 0, NvmExpressClassCode}}, 32, {"query", "add 0200", "query"}},
    {"EntryLayout", {{3, 5, 1, NvmExpressClassCode}}, 32, {"query", "add 0329", "query"}},
    {"BusZeroIsNeverRead", {{0, 1, 0, NvmExpressClassCode}}, 32, {}},
    {"BusAbove63IsNeverRead", {{64, 0, 0, NvmExpressClassCode}}, 32, {}},
    {"FunctionZeroAbsent", {{4, 2, 1, NvmExpressClassCode}}, 32, {"query", "add 0411", "query"}},
    {"AnyRevisionMatches", {{5, 0, 0, 0x010802A7}}, 32, {"query", "add 0500", "query"}},
    {"OtherProgrammingInterface", {{5, 0, 0, 0x01080100}}, 32, {}},
    {"OtherSubclass", {{5, 0, 0, Ahci}}, 32, {}},
    {"ScanOrder",
     {{9, 0, 0, NvmExpressClassCode},
      {2, 31, 7, NvmExpressClassCode},
      {2, 3, 0, NvmExpressClassCode},
      {2, 3, 4, Ahci},
      {63, 31, 7, NvmExpressClassCode}},
     32,
     {"query", "add 0218", "add 02FF", "add 0900", "add 3FFF", "query"}},
    {"CapacityBelowCount",
     {{2, 0, 0, NvmExpressClassCode},
      {3, 0, 0, NvmExpressClassCode},
      {4, 0, 0, NvmExpressClassCode}},
     2,
     {"query"}},
    {"CapacityEqualsCount",
     {{2, 0, 0, NvmExpressClassCode},
      {3, 0, 0, NvmExpressClassCode},
      {4, 0, 0, NvmExpressClassCode}},
     3,
     {"query", "add 0200", "add 0300", "add 0400", "query"}},
};

INSTANTIATE_TEST_SUITE_P(Cases, NvmeScanTable, testing::ValuesIn(ScanCases),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

// At the 32nd controller the walk stops at once: the 33rd is never read.
TEST_F(NvmeHandoff, StopsAtThirtyTwoControllers) {
  std::vector<std::string> expected = {"query"};
  for (unsigned i = 0; i < 33; ++i) {
    AddFunction(1, i / 8, i % 8, NvmExpressClassCode);
    char text[16];
    std::snprintf(text, sizeof text, "add %04X", 0x100 + i);
    if (i < 32) {
      expected.push_back(text);
    }
  }
  expected.push_back("query");
  BootInRaidMode(32);

  EXPECT_EQ(RaidCommands(), expected);
  EXPECT_EQ(platform.ConfigSpace().Reads(), 64u);
}

// The first signal finds no enumeration-complete protocol: the event stays
// open and the work is done when the protocol is installed, once only.
TEST_F(NvmeHandoff, LateEnumerationDoesTheWorkOnceWhenInstalled) {
  AddFunction(2, 0, 0, NvmExpressClassCode);
  BootInRaidMode(32, false);
  EXPECT_EQ(platform.NotifyRuns(), 1u);
  EXPECT_EQ(RaidCommands(), std::vector<std::string>{});
  EXPECT_EQ(platform.OpenEvents(), 1u);
  EXPECT_EQ(platform.ConfigSpace().Reads(), 0u);

  InstallEnumerationComplete();
  EXPECT_EQ(platform.NotifyRuns(), 2u);
  EXPECT_EQ(RaidCommands(), (std::vector<std::string>{"query", "add 0200", "query"}));
  EXPECT_EQ(platform.OpenEvents(), 0u);

  InstallEnumerationComplete();
  EXPECT_EQ(platform.NotifyRuns(), 2u);
  EXPECT_EQ(platform.RaidCommands().size(), 3u);
}

// The driver does not watch the RAID service: installing it wakes nothing,
// the next enumeration-complete install does.
TEST_F(NvmeHandoff, MissingRaidServiceLeavesTheEventOpen) {
  AddFunction(2, 0, 0, NvmExpressClassCode);
  InstallPcd(1);
  InstallEnumerationComplete();
  StoreRaidVariable(Value64(12));
  ASSERT_EQ(Boot(), EFI_SUCCESS);
  EXPECT_EQ(platform.OpenEvents(), 1u);
  EXPECT_EQ(platform.ConfigSpace().Reads(), 0u);

  InstallRaidService(32);
  EXPECT_EQ(platform.NotifyRuns(), 1u);
  InstallEnumerationComplete();
  EXPECT_EQ(platform.NotifyRuns(), 2u);
  EXPECT_EQ(RaidCommands(), (std::vector<std::string>{"query", "add 0200", "query"}));
  EXPECT_EQ(platform.OpenEvents(), 0u);
}

// A RAID service installed with a null interface is never called through.
TEST_F(NvmeHandoff, NullRaidInterfaceIsNotCalled) {
  AddFunction(2, 0, 0, NvmExpressClassCode);
  InstallPcd(1);
  platform.InstallProtocol(RaidServiceProtocolGuid, nullptr);
  InstallEnumerationComplete();
  StoreRaidVariable(Value64(12));
  ASSERT_EQ(Boot(), EFI_SUCCESS);
  EXPECT_EQ(platform.OpenEvents(), 1u);
  EXPECT_EQ(CallsOf("RaidServiceCommand").size(), 0u);
}

} // namespace
} // namespace drivertest
