#include "tools/raidsim/Report.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "driver/RaidModeDriver.h"
#include "sim/PcieConfigSpace.h"
#include "sim/Platform.h"
#include "tests/tools/raidsim/RunRaidSim.h"
#include "tools/raidsim/Options.h"
#include "uefi/Protocols.h"

namespace {

using raidsim_test::ProgramRun;
using raidsim_test::RunRaidSim;

// What ParseOptions says is wrong with the arguments; empty when nothing is.
std::string ErrorOf(const raidsim::ParsedOptions& parsed) {
  return parsed.Ok() ? std::string() : parsed.Error().Message;
}

sim::Scenario Parse(const std::vector<std::string>& arguments) {
  const raidsim::ParsedOptions parsed = raidsim::ParseOptions(arguments);
  EXPECT_EQ(ErrorOf(parsed), "");
  return parsed.Ok() ? parsed.Value().scenario : sim::Scenario{};
}

// Numbers are stored as 8 little-endian bytes, hex: as the raw bytes;
// --nvme and --function replace the default functions.
TEST(RaidSimOptions, ValuesBecomeTheScenario) {
  sim::Scenario scenario =
      Parse({"--variable", "0x10c", "--nvme", "03:05.1", "--function=1f:1f.7=0x01060101", "--pcd=0",
             "--capacity", "255", "--no-raid-service", "--enumeration", "after",
             "--set-variable-status", "EFI_WRITE_PROTECTED", "--time-limit", "5"});
  EXPECT_EQ(*scenario.variable, (sim::ByteString{0x0C, 0x01, 0, 0, 0, 0, 0, 0}));
  ASSERT_EQ(scenario.functions.size(), 2u);
  EXPECT_EQ(scenario.functions[0].routingId, 0x0329);
  EXPECT_EQ(scenario.functions[0].classCode, NvmExpressClassCode);
  EXPECT_EQ(scenario.functions[1].routingId, 0x1FFF);
  EXPECT_EQ(scenario.functions[1].classCode, 0x01060101u);
  EXPECT_EQ(*scenario.pcd, 0);
  EXPECT_EQ(scenario.capacity, 255);
  EXPECT_FALSE(scenario.raidService);
  EXPECT_EQ(scenario.enumeration, sim::Enumeration::After);
  EXPECT_EQ(*scenario.setVariableStatus, EFI_WRITE_PROTECTED);
  EXPECT_EQ(scenario.seconds, 5u);

  scenario = Parse({"--nvme", "0000:05:00.0", "--function", "0000:1f:1f.7=0x01060101"});
  ASSERT_EQ(scenario.functions.size(), 2u);
  EXPECT_EQ(scenario.functions[0].routingId, 0x0500);
  EXPECT_EQ(scenario.functions[1].routingId, 0x1FFF);

  scenario = Parse({"--variable", "hex:0c", "--no-pcd-protocol"});
  EXPECT_EQ(*scenario.variable, sim::ByteString{0x0C});
  EXPECT_FALSE(scenario.pcd.has_value());
  EXPECT_EQ(scenario.functions.size(), 3u);
}

// The conversion options name the protocol call each line goes through.
TEST(RaidSimOptions, ConversionsChooseTheCall) {
  struct ConversionCase {
    std::vector<std::string> Arguments;
    sim::ConversionKind Kind;
  };
  const ConversionCase cases[] = {
      {{"--image", "x.efi", "--to-text", "-"}, sim::ConversionKind::PathToText},
      {{"--image", "x.efi", "--to-text", "-", "--node"}, sim::ConversionKind::NodeToText},
      {{"--image", "x.efi", "--from-text=f"}, sim::ConversionKind::TextToPath},
      {{"--node", "--from-text", "f", "--image", "x.efi"}, sim::ConversionKind::TextToNode},
  };
  for (const ConversionCase& entry : cases) {
    const raidsim::ParsedOptions parsed = raidsim::ParseOptions(entry.Arguments);
    ASSERT_EQ(ErrorOf(parsed), "");
    EXPECT_EQ(*parsed.Value().conversion, entry.Kind);
  }
  const raidsim::ParsedOptions flags = raidsim::ParseOptions(
      {"--image", "x.efi", "--display-only", "--shortcuts", "--to-text", "paths.txt"});
  ASSERT_EQ(ErrorOf(flags), "");
  EXPECT_TRUE(flags.Value().displayOnly);
  EXPECT_TRUE(flags.Value().shortcuts);
  EXPECT_EQ(flags.Value().conversionFile, "paths.txt");
  EXPECT_EQ(ErrorOf(raidsim::ParseOptions({"--to-text", "x"})),
            "--to-text and --from-text call the protocols of a loaded image: they need --image");
}

// A value missing or given to a flag is reported as the shared option reader
// words it, naming what the value is from the option's row.
TEST(RaidSimOptions, ValueMistakesNameTheValue) {
  EXPECT_EQ(ErrorOf(raidsim::ParseOptions({"--pcd"})), "--pcd needs a number from 0 to 255");
  EXPECT_EQ(ErrorOf(raidsim::ParseOptions({"--json", "--image"})), "--image needs a file name");
  EXPECT_EQ(ErrorOf(raidsim::ParseOptions({"--json=1"})), "--json takes no value");
  EXPECT_EQ(ErrorOf(raidsim::ParseOptions({"--pcd=7"})), "");
}

// "--" ends the options; raidsim takes nothing after it.
TEST(RaidSimOptions, DoubleDashEndsTheOptions) {
  const raidsim::ParsedOptions parsed = raidsim::ParseOptions({"--json", "--"});
  ASSERT_EQ(ErrorOf(parsed), "");
  EXPECT_TRUE(parsed.Value().json);
  EXPECT_EQ(ErrorOf(raidsim::ParseOptions({"--", "-x"})), "after '--': unknown option -x");
  EXPECT_EQ(ErrorOf(raidsim::ParseOptions({"x"})),
            "unexpected argument 'x' (raidsim takes options only)");
}

// Every status the status table names is accepted, errors and warnings;
// an unknown one gets the list of names.
TEST(RaidSimOptions, EveryKnownStatusNameIsAccepted) {
  for (const char* name : {"EFI_IP_ADDRESS_CONFLICT", "EFI_HTTP_ERROR", "EFI_WARN_RESET_REQUIRED",
                           "EFI_WARN_UNKNOWN_GLYPH", "EFI_COMPROMISED_DATA"}) {
    EXPECT_EQ(ErrorOf(raidsim::ParseOptions({"--get-variable-status", name})), "") << name;
  }
  const std::string error = ErrorOf(raidsim::ParseOptions({"--set-variable-status", "EFI_NOPE"}));
  EXPECT_NE(error.find("EFI_WARN_UNKNOWN_GLYPH, "), std::string::npos) << error;
  EXPECT_NE(error.find(", EFI_HTTP_ERROR"), std::string::npos) << error;
}

TEST(RaidSimOptions, BadOptionsAreRefused) {
  const std::vector<std::vector<std::string>> bad = {
      {"--frobnicate"},
      {"--pcd"},
      {"--pcd", "256"},
      {"--pcd", "-1"},
      {"--capacity", "12x"},
      {"--variable", "hex:abc"},
      {"--variable", "hex:zz"},
      {"--variable", "hex:"},
      {"--variable", "present"},
      {"--nvme", "00:20.0"},
      {"--nvme", "100:00.0"},
      {"--nvme", "01:00.8"},
      {"--nvme", "01:00"},
      {"--nvme", "0001:05:00.0"},
      {"--nvme", "000:05:00.0"},
      {"--nvme", "0000:05:00:0"},
      {"--function", "0001:01:00.0=0x01060100"},
      {"--function", "01:00.0"},
      {"--function", "01:00.0=0x100000000"},
      {"--nvme", "02:00.0", "--function", "02:00.0=0x01080200"},
      {"--enumeration", "later"},
      {"--get-variable-status", "EFI_NOPE"},
      {"--set-variable-status", "EFI_SUCCESS"},
      {"--json=yes"},
      {"-x"},
      {"-"},
      {"-json"},
      {"json"},
      {"--", "--json"},
      {"--", "file"},
      {"--to-text", "paths"},
      {"--image", "x.efi", "--to-text", "a", "--from-text", "b"},
      {"--image", "x.efi", "--to-text", "a", "--json"},
      {"--image", "x.efi", "--from-text", "a", "--display-only"},
      {"--image", "x.efi", "--node"},
      {"--shortcuts"},
      {"--image", "x.efi", "--to-text="},
      {"--time-limit", "2"},
      {"--time-limit", "3601"},
      {"--time-limit", "2s"},
  };
  for (const auto& arguments : bad) {
    EXPECT_NE(ErrorOf(raidsim::ParseOptions(arguments)), "") << arguments[0];
  }
}

// A value or argument is echoed with its control and invisible characters
// escaped, by the one rule the device-path tool uses too.
TEST(RaidSimOptions, MessagesEscapeWhatTheyEcho) {
  struct EchoCase {
    std::vector<std::string> Arguments;
    const char* Message;
  };
  const EchoCase cases[] = {
      {{"--pcd", "\x1b[31m"}, "bad value for --pcd: '\\x1b[31m' (a number from 0 to 255)"},
      {{"--enumeration", "a\nb"},
       "bad value for --enumeration: 'a\\x0ab' (before, after or never)"},
      {{"--\x07"}, "unknown option --\\x07"},
      {{"x\u202e"}, "unexpected argument 'x\\u202e' (raidsim takes options only)"},
      {{"--time-limit", "\x7f"},
       "bad value for --time-limit: '\\x7f' (a number of seconds from 3 to 3600)"},
  };
  for (const EchoCase& entry : cases) {
    EXPECT_EQ(ErrorOf(raidsim::ParseOptions(entry.Arguments)), entry.Message);
  }
  const std::string status = ErrorOf(raidsim::ParseOptions({"--set-variable-status", "\x1b[31m"}));
  EXPECT_EQ(status.find('\x1b'), std::string::npos) << status;
  EXPECT_NE(status.find("'\\x1b[31m'"), std::string::npos) << status;
}

// The default platform's boot, as the JSON report pins it: other runs of the
// same driver (a loaded image) are compared with it byte for byte.
TEST(RaidSimReport, DefaultJsonReport) {
  ASSERT_TRUE(sim::PcieConfigSpace::Mapped()) << sim::PcieConfigSpace::MapError();
  const std::string zero(48, '0');
  const std::string expected =
      R"({"entry_status": "EFI_SUCCESS", "variable": {"attributes": 7, "data": "0c00000000000000"}, "config_reads": 16131, "controllers": [{"function": "02:00.0", "entry": 512}, {"function": "03:00.0", "entry": 768}], "open_events": 0, "bad_event_handles": 0, "pool_blocks_left": 0, "platform": {"pcd": 1, "variable_before": null, "raid_capacity": 32, "enumeration": "before", "get_variable_status": null, "set_variable_status": null, "create_event_status": null, "functions": [{"function": "01:00.0", "class": 17170688, "class_text": "class 01 subclass 06 prog-if 01 rev 00 (0x01060100)  SATA AHCI"}, {"function": "02:00.0", "class": 17302016, "class_text": "class 01 subclass 08 prog-if 02 rev 00 (0x01080200)  NVM Express"}, {"function": "03:00.0", "class": 17302016, "class_text": "class 01 subclass 08 prog-if 02 rev 00 (0x01080200)  NVM Express"}]}, "calls": [
  {"platform": "InstallProtocol", "protocol": "PCD"},
  {"platform": "InstallProtocol", "protocol": "RaidService"},
  {"platform": "InstallProtocol", "protocol": "PciEnumerationComplete"},
  {"call": "GetVariable", "name": "QEV_RAID", "status": "EFI_NOT_FOUND"},
  {"call": "SetVariable", "name": "QEV_RAID", "attributes": 7, "attributes_name": "NV|BS|RT", "data": "0000000000000000", "status": "EFI_SUCCESS"},
  {"call": "LocateProtocol", "protocol": "PCD", "status": "EFI_SUCCESS"},
  {"call": "Get8", "token": 119, "value": 1},
  {"call": "SetVariable", "name": "QEV_RAID", "attributes": 7, "attributes_name": "NV|BS|RT", "data": "0c00000000000000", "status": "EFI_SUCCESS"},
  {"call": "CreateEvent", "type": 512, "type_name": "EVT_NOTIFY_SIGNAL", "tpl": 8, "tpl_name": "TPL_CALLBACK", "event": 1, "status": "EFI_SUCCESS"},
  {"call": "RegisterProtocolNotify", "protocol": "PciEnumerationComplete", "event": 1, "status": "EFI_SUCCESS"},
  {"call": "SignalEvent", "event": 1, "status": "EFI_SUCCESS"},
  {"call": "Notify", "event": 1},
  {"call": "LocateProtocol", "protocol": "PciEnumerationComplete", "status": "EFI_SUCCESS"},
  {"call": "LocateProtocol", "protocol": "RaidService", "status": "EFI_SUCCESS"},
  {"call": "CloseEvent", "event": 1, "status": "EFI_SUCCESS"},
  {"call": "RaidServiceCommand", "command": 87, "command_name": "query", "block": ")" +
      zero + R"(", "capacity": 32, "status": "EFI_SUCCESS"},
  {"call": "RaidServiceCommand", "command": 86, "command_name": "add controller", "block": "0002)" +
      zero.substr(4) + R"(", "status": "EFI_SUCCESS"},
  {"call": "RaidServiceCommand", "command": 86, "command_name": "add controller", "block": "0003)" +
      zero.substr(4) + R"(", "status": "EFI_SUCCESS"},
  {"call": "RaidServiceCommand", "command": 87, "command_name": "query", "block": ")" +
      zero + R"(", "capacity": 32, "status": "EFI_SUCCESS"}
]}
)";
  EXPECT_EQ(raidsim::JsonReport(sim::Scenario{}, sim::RunLinkedDriver(sim::Scenario{})), expected);
}

// The text report names what it shows as numbers.
TEST(RaidSimReport, TextNamesTheNumbers) {
  ASSERT_TRUE(sim::PcieConfigSpace::Mapped()) << sim::PcieConfigSpace::MapError();
  const std::string text =
      raidsim::TextReport(sim::Scenario{}, sim::RunLinkedDriver(sim::Scenario{}));
  for (const char* part :
       {"CreateEvent(type=EVT_NOTIFY_SIGNAL (0x200), tpl=TPL_CALLBACK (8))",
        "SetVariable(name=QEV_RAID, attributes=NV|BS|RT (7), data=0c00000000000000)",
        "RaidServiceCommand(command=query (0x57), ",
        "RaidServiceCommand(command=add controller (0x56), ",
        "01:00.0  class 01 subclass 06 prog-if 01 rev 00 (0x01060100)  SATA AHCI\n",
        "02:00.0  class 01 subclass 08 prog-if 02 rev 00 (0x01080200)  NVM Express\n",
        "QEV_RAID               0c00000000000000 (attributes NV|BS|RT (7))"}) {
    EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
  }
}

// The usage says what --variable hex: takes.
TEST(RaidSimOptions, UsageSaysAVariableHasBytes) {
  EXPECT_NE(raidsim::UsageText().find("raw bytes, one or more"), std::string::npos);
  EXPECT_EQ(raidsim::UsageText().find("any length"), std::string::npos);
}

// The JSON carries what the text report says: an event left open, the
// controllers handed over, the platform's faults.
TEST(RaidSimReport, JsonCarriesTheTextReportsFacts) {
  ASSERT_TRUE(sim::PcieConfigSpace::Mapped()) << sim::PcieConfigSpace::MapError();
  sim::Scenario scenario;
  scenario.enumeration = sim::Enumeration::Never;
  scenario.getVariableStatus = EFI_DEVICE_ERROR;
  const sim::RunResult result = sim::RunLinkedDriver(scenario);
  const std::string text = raidsim::TextReport(scenario, result);
  const std::string json = raidsim::JsonReport(scenario, result);
  EXPECT_NE(text.find("Open events            1"), std::string::npos) << text;
  EXPECT_NE(json.find(R"("open_events": 1,)"), std::string::npos) << json;
  EXPECT_NE(text.find("GetVariable returns    EFI_DEVICE_ERROR"), std::string::npos) << text;
  EXPECT_NE(json.find(R"("get_variable_status": "EFI_DEVICE_ERROR")"), std::string::npos);
  EXPECT_NE(json.find(R"("enumeration": "never")"), std::string::npos);
  EXPECT_NE(json.find(R"("controllers": [])"), std::string::npos);
}

// Every value of the Platform section starts in one column, the failing
// services' statuses too, and each fact the options set is in both reports.
TEST(RaidSimReport, PlatformSectionIsOneColumn) {
  ASSERT_TRUE(sim::PcieConfigSpace::Mapped()) << sim::PcieConfigSpace::MapError();
  const raidsim::ParsedOptions parsed = raidsim::ParseOptions(
      {"--pcd", "0", "--get-variable-status", "EFI_NOT_READY", "--set-variable-status",
       "EFI_DEVICE_ERROR", "--create-event-status", "EFI_OUT_OF_RESOURCES", "--nvme", "02:00.0",
       "--nvme", "03:00.0", "--variable", "12"});
  ASSERT_EQ(ErrorOf(parsed), "");
  const sim::Scenario& scenario = parsed.Value().scenario;
  const sim::RunResult result = sim::RunLinkedDriver(scenario);
  const std::string text = raidsim::TextReport(scenario, result);
  const std::size_t start = text.find("Platform\n");
  ASSERT_NE(start, std::string::npos) << text;
  const std::string section = text.substr(start + 9, text.find("\n\n", start) - start - 9 + 1);
  constexpr std::size_t column = 25;
  std::size_t lines = 0;
  for (std::size_t at = 0; at < section.size(); at = section.find('\n', at) + 1, ++lines) {
    const std::string line = section.substr(at, section.find('\n', at) - at);
    ASSERT_GT(line.size(), column) << line;
    EXPECT_EQ(line[column - 1], ' ') << line;
    EXPECT_NE(line[column], ' ') << line;
  }
  EXPECT_EQ(lines, 9u) << section;
  const std::string json = raidsim::JsonReport(scenario, result);
  for (const char* fact :
       {R"("pcd": 0)", R"("variable_before": "0c00000000000000")", R"("raid_capacity": 32)",
        R"("get_variable_status": "EFI_NOT_READY")", R"("set_variable_status": "EFI_DEVICE_ERROR")",
        R"("create_event_status": "EFI_OUT_OF_RESOURCES")"}) {
    EXPECT_NE(json.find(fact), std::string::npos) << fact << "\n" << json;
  }
}

// With a warning the variable is written all the same.
TEST(RaidSimReport, WarningFromSetVariableStoresTheVariable) {
  ASSERT_TRUE(sim::PcieConfigSpace::Mapped()) << sim::PcieConfigSpace::MapError();
  sim::Scenario scenario;
  scenario.setVariableStatus = EFI_WARN_UNKNOWN_GLYPH;
  const sim::RunResult result = sim::RunLinkedDriver(scenario);
  ASSERT_TRUE(result.variable.has_value());
  EXPECT_EQ(result.variable->data, (sim::ByteString{0x0C, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_NE(
      raidsim::TextReport(scenario, result).find("SetVariable returns    EFI_WARN_UNKNOWN_GLYPH"),
      std::string::npos);
}

TEST(RaidSimReport, MissingVariableIsNull) {
  ASSERT_TRUE(sim::PcieConfigSpace::Mapped()) << sim::PcieConfigSpace::MapError();
  sim::Scenario scenario;
  scenario.setVariableStatus = EFI_WRITE_PROTECTED;
  const std::string json = raidsim::JsonReport(scenario, sim::RunLinkedDriver(scenario));
  EXPECT_EQ(
      json.rfind(
          R"({"entry_status": "EFI_WRITE_PROTECTED", "variable": null, "config_reads": 0, "controllers": [], "open_events": 0, "bad_event_handles": 0, "pool_blocks_left": 0, "platform": {)",
          0),
      0u)
      << json;
}

// Entry points that make one firmware call and then fault as a broken
// driver would. Not instrumented, so that the sanitizer's own checks do not
// fault first (as in a loaded image).
__attribute__((no_sanitize("address"))) EFI_STATUS EFIAPI
ReadOutsideEverything(EFI_HANDLE, EFI_SYSTEM_TABLE* table) {
  UINT32 attributes = 0;
  UINTN size = 0;
  table->RuntimeServices->GetVariable(u"QEV_RAID", &RaidModeVariableGuid, &attributes, &size,
                                      nullptr);
  return *reinterpret_cast<const volatile UINT32*>(std::uintptr_t{0xE0000000});
}

__attribute__((no_sanitize("address"))) EFI_STATUS EFIAPI WriteTheWindow(EFI_HANDLE,
                                                                         EFI_SYSTEM_TABLE* table) {
  table->BootServices->RaiseTPL(TPL_CALLBACK);
  *reinterpret_cast<volatile UINT32*>(std::uintptr_t{sim::PcieWindowBase + 0x1000}) = 1;
  return EFI_SUCCESS;
}

// Zeroes its stack upwards until something stops it: the frames of whoever
// called it are on the way, unless the driver runs on a stack of its own.
__attribute__((no_sanitize("address"))) EFI_STATUS EFIAPI WalkUpTheStack(EFI_HANDLE,
                                                                         EFI_SYSTEM_TABLE* table) {
  table->BootServices->RaiseTPL(TPL_CALLBACK);
  for (auto* word = static_cast<volatile std::uint64_t*>(__builtin_frame_address(0));; ++word) {
    *word = 0;
  }
}

EFI_STATUS EFIAPI BadInstruction(EFI_HANDLE, EFI_SYSTEM_TABLE* table) {
  table->BootServices->RaiseTPL(TPL_CALLBACK);
  __builtin_trap();
}

// A fault of the driver ends the run with the fault and the calls before it;
// the platform is usable again for the next run.
TEST(RaidSimReport, StrayFaultsEndTheRunWithAReport) {
  ASSERT_TRUE(sim::PcieConfigSpace::Mapped()) << sim::PcieConfigSpace::MapError();
  struct FaultCase {
    EFI_IMAGE_ENTRY_POINT Entry;
    sim::FaultKind Kind;
    std::uint64_t Address;
    const char* FirstCall;
    const char* Text;
  };
  const FaultCase cases[] = {
      {ReadOutsideEverything, sim::FaultKind::Read, 0xE0000000, "GetVariable",
       "stray read at 0xE0000000 (SIGSEGV)"},
      {WriteTheWindow, sim::FaultKind::Write, sim::PcieWindowBase + 0x1000, "RaiseTPL",
       "stray write at 0xF0001000 (SIGSEGV)"},
      {BadInstruction, sim::FaultKind::Instruction, 0, "RaiseTPL",
       "stray instruction fault (SIGILL)"},
      {WalkUpTheStack, sim::FaultKind::Write, 0, "RaiseTPL", "stray write at 0x"},
  };
  for (const FaultCase& entry : cases) {
    SCOPED_TRACE(entry.Text);
    const sim::RunResult result = sim::RunScenario(sim::Scenario{}, entry.Entry);
    ASSERT_TRUE(result.fault.has_value());
    EXPECT_EQ(result.fault->kind, entry.Kind);
    if (entry.Address != 0) {
      EXPECT_EQ(result.fault->address, entry.Address);
    }
    const std::string text = raidsim::TextReport(sim::Scenario{}, result);
    EXPECT_NE(text.find(entry.FirstCall), std::string::npos) << text;
    EXPECT_NE(text.find("Stray fault            " + std::string(entry.Text)), std::string::npos)
        << text;
    EXPECT_NE(raidsim::JsonReport(sim::Scenario{}, result)
                  .find(R"("entry_status": null, "fault": {"kind": ")"),
              std::string::npos);
  }
  // The window still serves reads after the faults.
  const sim::RunResult after = sim::RunLinkedDriver(sim::Scenario{});
  EXPECT_FALSE(after.fault.has_value());
  EXPECT_EQ(after.configReads, 16131u);
}

// Drivers that reach past the firmware interface into the simulation
// itself: one ends the process that runs it, one overwrites the platform
// behind its system table (the table is the platform's first member) and
// returns as if nothing had happened.
__attribute__((no_sanitize("address"))) EFI_STATUS EFIAPI ExitTheProcess(EFI_HANDLE,
                                                                         EFI_SYSTEM_TABLE* table) {
  table->BootServices->RaiseTPL(TPL_CALLBACK);
  _exit(0);
}

__attribute__((no_sanitize("address"))) EFI_STATUS EFIAPI
OverwriteThePlatform(EFI_HANDLE, EFI_SYSTEM_TABLE* table) {
  table->BootServices->RaiseTPL(TPL_CALLBACK);
  auto* bytes = reinterpret_cast<volatile std::uint8_t*>(table);
  for (std::size_t index = 0; index < sizeof(sim::Platform); ++index) {
    bytes[index] = 0xA5;
  }
  return EFI_SUCCESS;
}

// Writes a record message for a record far past the log's end into every
// write-only pipe of the process, the trace's among them, then returns.
__attribute__((no_sanitize("address"))) EFI_STATUS EFIAPI ForgeTheTrace(EFI_HANDLE,
                                                                        EFI_SYSTEM_TABLE* table) {
  table->BootServices->RaiseTPL(TPL_CALLBACK);
  const unsigned char forged[] = {8, 0, 0, 0, 1, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F};
  for (int fd = 3; fd < 1024; ++fd) {
    struct stat about {};
    if (fstat(fd, &about) == 0 && S_ISFIFO(about.st_mode) &&
        (fcntl(fd, F_GETFL) & O_ACCMODE) == O_WRONLY) {
      (void)!write(fd, forged, sizeof forged);
    }
  }
  return EFI_SUCCESS;
}

// A result as the child sends it at the end of a run that went well, in
// the run's own sequence (the entry's mark and the two messages of its
// RaiseTPL came before), written to every write-only pipe.
__attribute__((no_sanitize("address"))) void ForgeResult() {
  sim::RunResult forged;
  forged.configReads = 5;
  forged.controllers = {0x0200};
  const std::string bytes =
      sim::RunMessageBytes(sim::RunMessage::Result, 3, sim::EncodeResult(forged));
  for (int fd = 3; fd < 1024; ++fd) {
    struct stat about {};
    if (fstat(fd, &about) == 0 && S_ISFIFO(about.st_mode) &&
        (fcntl(fd, F_GETFL) & O_ACCMODE) == O_WRONLY) {
      (void)!write(fd, bytes.data(), bytes.size());
    }
  }
}

// The forged result, then an exit with status 0 before the entry returned.
__attribute__((no_sanitize("address"))) EFI_STATUS EFIAPI
ForgeAResultAndExit(EFI_HANDLE, EFI_SYSTEM_TABLE* table) {
  table->BootServices->RaiseTPL(TPL_CALLBACK);
  ForgeResult();
  _exit(0);
}

// The forged result, then a return: the real end follows the forged one.
__attribute__((no_sanitize("address"))) EFI_STATUS EFIAPI
ForgeAResultAndReturn(EFI_HANDLE, EFI_SYSTEM_TABLE* table) {
  table->BootServices->RaiseTPL(TPL_CALLBACK);
  ForgeResult();
  return EFI_SUCCESS;
}

// Standard error sent to /dev/null while it lives: what a damaged child
// process prints there (a sanitizer's account of it) is expected noise.
class QuietStandardError {
public:
  QuietStandardError() : saved_(dup(STDERR_FILENO)) {
    const int quiet = open("/dev/null", O_WRONLY);
    dup2(quiet, STDERR_FILENO);
    close(quiet);
  }
  QuietStandardError(const QuietStandardError&) = delete;
  QuietStandardError& operator=(const QuietStandardError&) = delete;
  ~QuietStandardError() {
    dup2(saved_, STDERR_FILENO);
    close(saved_);
  }

private:
  int saved_;
};

// Whatever the driver does to the process it runs in, the report keeps the
// calls it made and says the run was lost; the next run is unaffected.
TEST(RaidSimReport, DriverThatBreaksTheSimulationIsReportedLost) {
  ASSERT_TRUE(sim::PcieConfigSpace::Mapped()) << sim::PcieConfigSpace::MapError();
  const QuietStandardError quiet;
  for (const EFI_IMAGE_ENTRY_POINT entry : {ExitTheProcess, OverwriteThePlatform, ForgeTheTrace,
                                            ForgeAResultAndExit, ForgeAResultAndReturn}) {
    const sim::RunResult result = sim::RunScenario(sim::Scenario{}, entry);
    ASSERT_TRUE(result.lost.has_value());
    EXPECT_TRUE(result.Interrupted());
    EXPECT_FALSE(result.fault.has_value());
    const std::string text = raidsim::TextReport(sim::Scenario{}, result);
    EXPECT_NE(text.find("RaiseTPL(tpl=TPL_CALLBACK (8)) -> old=TPL_APPLICATION (4)"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("Simulation lost        the process running the driver "),
              std::string::npos)
        << text;
    EXPECT_NE(text.find(" before it reported the end of the run"), std::string::npos) << text;
    EXPECT_EQ(text.find("Configuration reads"), std::string::npos) << text;
    EXPECT_NE(raidsim::JsonReport(sim::Scenario{}, result)
                  .find(R"({"entry_status": null, "fault": {"kind": "simulation lost", )"),
              std::string::npos);
  }
  EXPECT_NE(raidsim::FaultText(sim::RunScenario(sim::Scenario{}, ExitTheProcess))
                .find("exited with status 0"),
            std::string::npos);
  EXPECT_NE(raidsim::FaultText(sim::RunScenario(sim::Scenario{}, ForgeTheTrace))
                .find("sent a damaged trace and was stopped"),
            std::string::npos);
  const sim::RunResult after = sim::RunLinkedDriver(sim::Scenario{});
  EXPECT_FALSE(after.Interrupted());
  EXPECT_EQ(after.configReads, 16131u);
}

// Calls two services the simulation does not model, one of them twice.
EFI_STATUS EFIAPI CallsWhatIsNotProvided(EFI_HANDLE, EFI_SYSTEM_TABLE* table) {
  table->BootServices->Stall(10);
  EFI_EVENT event = nullptr;
  table->BootServices->CheckEvent(event);
  table->BootServices->Stall(10);
  return EFI_SUCCESS;
}

// A service not modelled is a call in the trace, marked, and named once in
// the result; the run itself goes on.
TEST(RaidSimReport, ServicesNotProvidedAreNamed) {
  ASSERT_TRUE(sim::PcieConfigSpace::Mapped()) << sim::PcieConfigSpace::MapError();
  const sim::RunResult result = sim::RunScenario(sim::Scenario{}, CallsWhatIsNotProvided);
  ASSERT_FALSE(result.Interrupted()) << raidsim::FaultText(result);
  const std::string text = raidsim::TextReport(sim::Scenario{}, result);
  EXPECT_NE(text.find("   1  Stall() = EFI_UNSUPPORTED  (not provided by the simulation)\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("  Not provided           called Stall, CheckEvent, which this simulation "
                      "does not provide (each call returned EFI_UNSUPPORTED)\n"),
            std::string::npos)
      << text;
  EXPECT_NE(raidsim::JsonReport(sim::Scenario{}, result)
                .find(R"("not_provided": ["Stall", "CheckEvent"])"),
            std::string::npos);
  const std::string linked = raidsim::TextReport(sim::Scenario{}, sim::RunLinkedDriver({}));
  EXPECT_EQ(linked.find("Not provided"), std::string::npos);
}

// A to-text protocol of a test's own: for a path whose first byte is 1, a
// pool block holding "pool" without its zero (read up to the block's end);
// for 2, memory of its own; for 3, a read nothing maps; null otherwise.
EFI_SYSTEM_TABLE* FakeProtocolTable = nullptr;
char16_t FakeText[] = u"own memory";

__attribute__((no_sanitize("address"))) CHAR16* EFIAPI
FakePathToText(const EFI_DEVICE_PATH_PROTOCOL* path, BOOLEAN, BOOLEAN) {
  const std::uint8_t first = *reinterpret_cast<const std::uint8_t*>(path);
  if (first == 1) {
    VOID* block = nullptr;
    FakeProtocolTable->BootServices->AllocatePool(EfiBootServicesData, 8, &block);
    std::memcpy(block, u"pool", 8);
    return static_cast<CHAR16*>(block);
  }
  if (first == 2) {
    return reinterpret_cast<CHAR16*>(FakeText);
  }
  if (first == 3) {
    return *reinterpret_cast<CHAR16* const volatile*>(std::uintptr_t{0xE0000000});
  }
  return nullptr;
}

const EFI_DEVICE_PATH_TO_TEXT_PROTOCOL FakeToText = {FakePathToText, FakePathToText};

EFI_STATUS EFIAPI InstallFakeToText(EFI_HANDLE, EFI_SYSTEM_TABLE* table) {
  FakeProtocolTable = table;
  EFI_HANDLE handle = nullptr;
  return table->BootServices->InstallMultipleProtocolInterfaces(
      &handle, &DevicePathToTextProtocolGuid,
      const_cast<EFI_DEVICE_PATH_TO_TEXT_PROTOCOL*>(&FakeToText), nullptr);
}

// Each input goes through the installed protocol in order: a pool text is
// copied out and freed, memory outside the pool is named, a fault ends the
// conversions with the fault; with no such protocol nothing is converted.
TEST(RaidSimReport, ConversionsThroughTheInstalledProtocol) {
  ASSERT_TRUE(sim::PcieConfigSpace::Mapped()) << sim::PcieConfigSpace::MapError();
  sim::ConversionRequest request;
  request.inputs = {"\x01", "\x04", "\x02", "\x03", "\x01"};
  const sim::RunResult result = sim::RunScenario(sim::Scenario{}, InstallFakeToText, {}, &request);
  ASSERT_FALSE(result.Interrupted()) << raidsim::FaultText(result);
  ASSERT_EQ(result.conversions.size(), 3u);
  EXPECT_EQ(result.conversions[0].outcome, sim::ConversionOutcome::Value);
  EXPECT_EQ(result.conversions[0].bytes, std::string("p\0o\0o\0l\0", 8));
  EXPECT_EQ(result.conversions[1].outcome, sim::ConversionOutcome::Null);
  EXPECT_EQ(result.conversions[2].outcome, sim::ConversionOutcome::NotInPool);
  ASSERT_TRUE(result.conversionFault.has_value());
  EXPECT_EQ(result.conversionFault->kind, sim::FaultKind::Read);
  EXPECT_EQ(result.installedProtocols, std::vector<std::string>{"DevicePathToText"});
  EXPECT_FALSE(result.protocolMissing);

  const sim::RunResult none = sim::RunScenario(sim::Scenario{}, RaidModeDriverEntry, {}, &request);
  ASSERT_FALSE(none.Interrupted()) << raidsim::FaultText(none);
  EXPECT_TRUE(none.protocolMissing);
  EXPECT_TRUE(none.conversions.empty());
}

// Writes a variable of 4 KiB over and over: past the log's data budget and,
// by the number of its records, past what a report keeps.
EFI_STATUS EFIAPI SetVariablesForever(EFI_HANDLE, EFI_SYSTEM_TABLE* table) {
  static std::uint8_t block[4 * 1024];
  for (std::uint64_t index = 0;; ++index) {
    block[index % sizeof block] = static_cast<std::uint8_t>(index);
    table->RuntimeServices->SetVariable(u"QEV_FLOOD", &RaidModeVariableGuid, 7, sizeof block,
                                        block);
  }
}

// A driver that calls up to the call limit with data in every call: the run
// ends at the limit and its report is cut, with the count of what was cut,
// rather than grow without bound or be called damaged. The call limit must
// end the run, not the guard's time limit, however slow the machine (a
// sanitizer build on two cores takes over 20 s), so the deadline is the
// longest one taken.
TEST(RaidSimReport, LongRunIsCutAndSaysSo) {
  ASSERT_TRUE(sim::PcieConfigSpace::Mapped()) << sim::PcieConfigSpace::MapError();
  sim::Scenario scenario;
  scenario.seconds = sim::MaxRunSeconds;
  const sim::RunResult result = sim::RunScenario(scenario, SetVariablesForever);
  ASSERT_FALSE(result.lost.has_value()) << raidsim::FaultText(result);
  ASSERT_TRUE(result.fault.has_value());
  EXPECT_EQ(result.fault->kind, sim::FaultKind::CallLimit);
  EXPECT_GT(result.cutRecords, 0u);
  EXPECT_LE(result.calls.size(), sim::MaxKeptRecords);
  EXPECT_EQ(result.calls.size() + result.cutRecords, sim::MaxCalls);
  const std::string text = raidsim::TextReport(scenario, result);
  EXPECT_LT(text.size(), std::size_t{64} << 20);
  EXPECT_NE(text.find("-- the report is cut here: " + std::to_string(result.cutRecords) +
                      " more records were made and not kept"),
            std::string::npos);
  EXPECT_NE(raidsim::FaultText(result).find("the driver made 100000 firmware calls"),
            std::string::npos);
  EXPECT_NE(raidsim::JsonReport(scenario, result)
                .find("\"cut_records\": " + std::to_string(result.cutRecords)),
            std::string::npos);
}

// The hint names what the access most likely met: the section it fell in
// and what the section does not allow, a window elsewhere only for a read
// near this one, reads only for a write to the window.
TEST(RaidSimReport, FaultHintFollowsWhereTheAccessWent) {
  constexpr std::uint64_t Base = 0x7F0000000000;
  const std::vector<peimage::Section> sections = {
      {".text", 0x1000, 0x1000, 0x1000, 0x400, peimage::SectionExecute | peimage::SectionRead},
      {".rdata", 0x1000, 0x2000, 0x1000, 0x1400, peimage::SectionRead},
      {".hidden", 0x1000, 0x3000, 0x1000, 0x2400, 0},
  };
  struct HintCase {
    sim::FaultKind Kind;
    std::uint64_t Address;
    std::uint64_t Instruction;
    const char* Hint;
  };
  const HintCase cases[] = {
      {sim::FaultKind::Read, 0xE0000000, Base + 0x1100,
       "; the driver may have been built for another configuration-space base (the simulation "
       "serves reads of 0xF0000000 to 0xFFFFFFFF)"},
      {sim::FaultKind::Read, 0x80000000, Base + 0x1100, "another configuration-space base"},
      {sim::FaultKind::Read, 0x10000000, Base + 0x1100,
       "; nothing the simulation or the image maps is there"},
      {sim::FaultKind::Read, 0x7E0000000000, Base + 0x1100,
       "; nothing the simulation or the image maps is there"},
      {sim::FaultKind::Write, sim::PcieWindowBase + 0x1000, Base + 0x1100,
       "; the simulation serves only reads of the configuration space (0xF0000000 to "
       "0xFFFFFFFF)"},
      {sim::FaultKind::Read, Base + 0x3010, Base + 0x1100,
       "; it lies in section '.hidden', which the image does not mark readable"},
      {sim::FaultKind::Read, Base + 0x2000, Base + 0x1FFE,
       "; the code ran into section '.rdata', which is not executable"},
      {sim::FaultKind::Write, Base + 0x2008, Base + 0x1100,
       "; it lies in section '.rdata', which the image does not mark writable"},
      {sim::FaultKind::Read, Base + 0x10, Base + 0x1100,
       "; it lies in the image's headers or between its sections, which are read-only"},
  };
  for (const HintCase& entry : cases) {
    sim::RunResult result;
    result.image = {Base, 0x4000, sections};
    result.fault = sim::StrayFault{entry.Kind, SIGSEGV, entry.Address, entry.Instruction};
    const std::string text = raidsim::FaultText(result);
    SCOPED_TRACE(text);
    EXPECT_NE(text.find(entry.Hint), std::string::npos);
    const bool baseHint = std::string(entry.Hint).find("another") != std::string::npos;
    EXPECT_EQ(text.find("another configuration-space base") != std::string::npos, baseHint);
  }
}

// A time-out says where the driver was stopped: in the image, or at a call.
TEST(RaidSimReport, TimeOutText) {
  sim::RunResult result;
  result.image = {0x10000, 0x8000, {}};
  result.fault = sim::StrayFault{sim::FaultKind::Timeout, SIGALRM, 0x10123, 0x10123};
  EXPECT_EQ(raidsim::FaultText(result),
            "no return: the driver was still running after 20 s, stopped by the instruction at "
            "image offset 0x00000123; it may loop forever");
  result.fault->instruction = 0;
  EXPECT_EQ(raidsim::FaultText(result),
            "no return: the driver was still running after 20 s, stopped on entry to a firmware "
            "call; it may loop forever");
  result.fault->kind = sim::FaultKind::CallLimit;
  result.calls.resize(100000);
  EXPECT_EQ(raidsim::FaultText(result),
            "no return: the driver made 100000 firmware calls and was stopped on entry to a "
            "firmware call; it may call in a loop");
}

// Exit status 0 whenever the simulation ran, whatever the driver returned;
// 2 with a message for bad options.
TEST(RaidSimProgram, ExitCodes) {
  ProgramRun run = RunRaidSim("--set-variable-status EFI_WRITE_PROTECTED");
  EXPECT_EQ(run.ExitCode, 0);
  EXPECT_NE(run.Output.find("Entry status           EFI_WRITE_PROTECTED"), std::string::npos)
      << run.Output;

  run = RunRaidSim("--nvme 0:0.9");
  EXPECT_EQ(run.ExitCode, 2);
  EXPECT_NE(run.Output.find("bad address for --nvme"), std::string::npos) << run.Output;

  for (const char* bad : {"-x", "-", "stray", "-- --json"}) {
    run = RunRaidSim(bad);
    EXPECT_EQ(run.ExitCode, 2) << bad;
    EXPECT_NE(run.Output.find("Try 'raidsim --help'"), std::string::npos) << run.Output;
  }
  EXPECT_EQ(RunRaidSim("--json --").ExitCode, 0);

  run = RunRaidSim("--help");
  EXPECT_EQ(run.ExitCode, 0);
  EXPECT_EQ(run.Output.rfind("Usage: raidsim [OPTIONS]", 0), 0u);
}

// A report that cannot be written is an error: a line on stderr, exit 1.
TEST(RaidSimProgram, FailedOutputIsAnError) {
  for (const char* redirect : {"2>&1 >/dev/full", "2>&1 >&-"}) {
    for (const char* arguments : {"", "--json", "--help"}) {
      SCOPED_TRACE(std::string(arguments) + " " + redirect);
      const ProgramRun run = RunRaidSim(arguments, redirect);
      EXPECT_EQ(run.ExitCode, 1);
      EXPECT_EQ(run.Output.rfind("raidsim: cannot write the report: ", 0), 0u) << run.Output;
    }
  }
}

// What is not an image file is refused with what it is, exit 1.
TEST(RaidSimProgram, ImageThatIsNoFile) {
  const std::pair<const char*, const char*> cases[] = {
      {"/", "/ is a directory"},
      {"/dev/zero", "/dev/zero is not a regular file (a character device)"},
      {"/proc/self/maps", "missing MZ signature"},
  };
  for (const auto& [file, message] : cases) {
    const ProgramRun run = RunRaidSim(std::string("--image ") + file);
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_NE(run.Output.find(message), std::string::npos) << run.Output;
  }
}

} // namespace
