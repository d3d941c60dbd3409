#include "sim/ScenarioRunner.h"

#include <fcntl.h>
#include <unistd.h>

#include "driver/RaidModeDriver.h"
#include "host/ModuleGlobalsReset.h"
#include "sim/PcieConfigSpace.h"
#include "sim/StatusNames.h"
#include "sim/TraceStream.h"
#include "uefi/ModuleGlobals.h"
#include "uefi/Protocols.h"

namespace sim {

namespace {

constexpr std::uint32_t NvmeVendorDevice = 0x00101B36;
constexpr std::uint32_t AhciVendorDevice = 0x29228086;
constexpr std::uint32_t OtherVendorDevice = 0x00011B36;
const std::u16string VariableName = u"QEV_RAID";

} // namespace

std::vector<PciFunction> Scenario::DefaultFunctions() {
  return {{RoutingId(1, 0, 0), AhciClassCode, AhciVendorDevice},
          {RoutingId(2, 0, 0), NvmExpressClassCode, NvmeVendorDevice},
          {RoutingId(3, 0, 0), NvmExpressClassCode, NvmeVendorDevice}};
}

void PreparePlatform(Platform& platform, const Scenario& scenario) {
  if (scenario.pcd) {
    platform.SetPcdToken(RaidModePcdToken, *scenario.pcd);
    platform.InstallProtocol(PcdProtocolGuid, platform.PcdInterface());
  }
  if (scenario.raidService) {
    platform.SetRaidCapacity(scenario.capacity);
    platform.InstallProtocol(RaidServiceProtocolGuid, platform.RaidInterface());
  }
  if (scenario.enumeration == Enumeration::Before) {
    platform.InstallProtocol(PciEnumerationCompleteProtocolGuid,
                             platform.EnumerationCompleteInterface());
  }
  if (scenario.variable) {
    platform.StoreVariable(VariableName, RaidModeVariableGuid, scenario.variableAttributes,
                           *scenario.variable);
  }
  if (scenario.getVariableStatus) {
    platform.FailGetVariable(*scenario.getVariableStatus);
  }
  if (scenario.setVariableStatus) {
    platform.FailSetVariable(*scenario.setVariableStatus);
  }
  if (scenario.createEventStatus) {
    platform.FailCreateEvent(*scenario.createEventStatus);
  }
  for (const PciFunction& function : scenario.functions) {
    const std::uint32_t vendorDevice = function.vendorDevice != 0 ? function.vendorDevice
                                       : function.classCode == NvmExpressClassCode
                                           ? NvmeVendorDevice
                                           : OtherVendorDevice;
    platform.ConfigSpace().SetFunction(function.routingId, vendorDevice, function.classCode);
  }
}

EFI_STATUS BootDriver(Platform& platform, const Scenario& scenario, EFI_IMAGE_ENTRY_POINT entry) {
  platform.Mark("RaidModeDriverEntry called");
  const EFI_STATUS status = entry(platform.ImageHandle(), platform.SystemTable());
  platform.Mark("RaidModeDriverEntry returned " + StatusName(status));
  if (scenario.enumeration == Enumeration::After) {
    platform.InstallProtocol(PciEnumerationCompleteProtocolGuid,
                             platform.EnumerationCompleteInterface());
  }
  return status;
}

RunResult CollectResult(Platform& platform, EFI_STATUS entryStatus) {
  RunResult result;
  result.entryStatus = entryStatus;
  result.variable = platform.FindVariable(VariableName, RaidModeVariableGuid);
  result.configReads = platform.ConfigSpace().Reads();
  result.steppedReads = platform.ConfigSpace().SteppedReads();
  result.controllers = platform.AddedControllers();
  result.invalidEventUses = platform.InvalidEventUses();
  result.openEvents = platform.OpenEvents();
  result.livePoolBlocks = platform.PoolMemory().LiveBlocks();
  return result;
}

namespace {

// The messages of a run's child process: one per record added or changed,
// then the rest of the result once the boot has ended.
enum class TraceTag : std::uint8_t { Record = 1, Result = 2 };

// More records than the call limit lets a run make (each call may bring a
// notify record; the platform adds a few of its own).
constexpr std::size_t MaxRecords = 4 * 100000;

void SendRecord(int fd, std::size_t index, const CallRecord& record) {
  TraceWriter payload;
  payload.U64(index);
  payload.Record(record);
  SendTraceMessage(fd, static_cast<std::uint8_t>(TraceTag::Record), payload.Bytes());
}

// Everything of the result but the calls, which went as records.
std::string EncodeResult(const RunResult& result) {
  TraceWriter out;
  out.U64(result.entryStatus);
  out.U8(result.fault ? 1 : 0);
  const StrayFault fault = result.fault.value_or(StrayFault{});
  out.U8(static_cast<std::uint8_t>(fault.kind));
  out.U32(static_cast<std::uint32_t>(fault.signal));
  out.U64(fault.address);
  out.U64(fault.instruction);
  out.U8(result.variable ? 1 : 0);
  if (result.variable) {
    out.U32(result.variable->attributes);
    out.Text(std::string(result.variable->data.begin(), result.variable->data.end()));
  }
  out.U64(result.configReads);
  out.U64(result.steppedReads);
  out.U32(static_cast<std::uint32_t>(result.controllers.size()));
  for (const std::uint32_t controller : result.controllers) {
    out.U32(controller);
  }
  out.U64(result.invalidEventUses);
  out.U64(result.openEvents);
  out.U64(result.livePoolBlocks);
  return out.Bytes();
}

// Reads EncodeResult's bytes into result (keeping its calls and image);
// false when they are not such bytes.
bool DecodeResult(const std::string& bytes, RunResult& result) {
  TraceReader in(bytes);
  result.entryStatus = in.U64();
  const std::uint8_t hasFault = in.U8();
  StrayFault fault;
  const std::uint8_t kind = in.U8();
  fault.kind = static_cast<FaultKind>(kind);
  fault.signal = static_cast<int>(in.U32());
  fault.address = in.U64();
  fault.instruction = in.U64();
  if (hasFault > 1 || kind > static_cast<std::uint8_t>(FaultKind::CallLimit)) {
    return false;
  }
  result.fault.reset();
  if (hasFault == 1) {
    result.fault = fault;
  }
  const std::uint8_t hasVariable = in.U8();
  result.variable.reset();
  if (hasVariable == 1) {
    StoredVariable variable;
    variable.attributes = in.U32();
    const std::string data = in.Text();
    variable.data.assign(data.begin(), data.end());
    result.variable = std::move(variable);
  } else if (hasVariable != 0) {
    return false;
  }
  result.configReads = in.U64();
  result.steppedReads = in.U64();
  const std::uint32_t count = in.U32();
  result.controllers.clear();
  for (std::uint32_t index = 0; in.Ok() && index < count; ++index) {
    result.controllers.push_back(in.U32());
  }
  result.invalidEventUses = in.U64();
  result.openEvents = in.U64();
  result.livePoolBlocks = in.U64();
  return in.Done();
}

// Takes a record message into the log: a change of a record already there,
// or the next one. False for anything else.
bool TakeRecord(const std::string& payload, CallLog& calls) {
  TraceReader in(payload);
  const std::uint64_t index = in.U64();
  CallRecord record;
  if (!in.Record(record) || !in.Done() || index > calls.size() || index >= MaxRecords) {
    return false;
  }
  if (index == calls.size()) {
    calls.push_back(std::move(record));
  } else {
    calls[index] = std::move(record);
  }
  return true;
}

// The child's part: the guarded boot, each record sent as it is made, then
// the result. The platform is left as the run left it: the process ends
// without destroying anything the driver may have damaged. A loaded image's
// run says nothing on standard error: whatever that process could print
// there (a sanitizer's account of its damaged heap) is the image's damage,
// which the parent reports as the loss of the run.
void BootInChild(int fd, Platform& platform, const Scenario& scenario, EFI_IMAGE_ENTRY_POINT entry,
                 ImageRange image) {
  if (image.size != 0) {
    const int quiet = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (quiet >= 0) {
      dup2(quiet, STDERR_FILENO);
    }
  }
  platform.ObserveCalls(
      [fd](std::size_t index, const CallRecord& record) { SendRecord(fd, index, record); });
  EFI_STATUS status = EFI_SUCCESS;
  const std::optional<StrayFault> fault =
      RunGuarded([&] { status = BootDriver(platform, scenario, entry); }, GuardSeconds, image.base,
                 image.size);
  RunResult result = CollectResult(platform, status);
  result.fault = fault;
  SendTraceMessage(fd, static_cast<std::uint8_t>(TraceTag::Result), EncodeResult(result));
}

} // namespace

RunResult RunScenario(const Scenario& scenario, EFI_IMAGE_ENTRY_POINT entry, ImageRange image) {
  Platform platform;
  PreparePlatform(platform, scenario);
  RunResult result;
  result.calls = platform.Calls();
  bool reported = false;
  const ChildEnd end =
      RunInChild([&](int fd) { BootInChild(fd, platform, scenario, entry, image); },
                 [&](std::uint8_t tag, const std::string& payload) {
                   if (reported) {
                     return false;
                   }
                   if (tag == static_cast<std::uint8_t>(TraceTag::Record)) {
                     return TakeRecord(payload, result.calls);
                   }
                   reported = tag == static_cast<std::uint8_t>(TraceTag::Result) &&
                              DecodeResult(payload, result);
                   return reported;
                 },
                 ChildSeconds);
  if (!reported || !end.Clean()) {
    result.lost = end;
    result.fault.reset();
  }
  result.image = image;
  return result;
}
RunResult RunLinkedDriver(const Scenario& scenario) {
  host::ResetModuleGlobals();
  return RunScenario(scenario, RaidModeDriverEntry);
}

} // namespace sim
