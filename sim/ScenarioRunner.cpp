#include "sim/ScenarioRunner.h"

#include <cerrno>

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
// The marks around the entry's call; the parent takes a result only after
// them.
constexpr const char* CalledMark = "RaidModeDriverEntry called";
constexpr const char* ReturnedMark = "RaidModeDriverEntry returned ";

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
  platform.Mark(CalledMark);
  const EFI_STATUS status = entry(platform.ImageHandle(), platform.SystemTable());
  platform.Mark(ReturnedMark + StatusName(status));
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
  result.installedProtocols = platform.InstalledByDriver();
  return result;
}

namespace {

// Sends the run's messages in their sequence.
class RunMessages {
public:
  explicit RunMessages(int fd) : fd_(fd) {}
  void Send(RunMessage tag, const std::string& content) {
    const std::string bytes = RunMessageBytes(tag, sequence_++, content);
    // The message is framed already: written as the payload of nothing.
    std::size_t sent = 0;
    while (sent < bytes.size()) {
      const ssize_t count = write(fd_, bytes.data() + sent, bytes.size() - sent);
      if (count < 0 && errno == EINTR) {
        continue;
      }
      if (count <= 0) {
        return;
      }
      sent += static_cast<std::size_t>(count);
    }
  }
  void Record(std::size_t index, const CallRecord& record) {
    TraceWriter content;
    content.U64(index);
    content.Record(record);
    Send(RunMessage::Record, content.Bytes());
  }

private:
  int fd_;
  std::uint64_t sequence_ = 0;
};

// What a record costs the parent to keep, near enough.
std::uint64_t RecordBytes(const CallRecord& record) {
  std::uint64_t bytes = sizeof(CallRecord) + record.name.size();
  for (const CallField& field : record.fields) {
    bytes += sizeof(CallField) + field.key.size() + field.name.size();
    if (const auto* text = std::get_if<std::string>(&field.value)) {
      bytes += text->size();
    }
  }
  return bytes;
}

} // namespace

std::string RunMessageBytes(RunMessage tag, std::uint64_t sequence, const std::string& content) {
  TraceWriter frame;
  frame.U32(static_cast<std::uint32_t>(content.size() + 8));
  frame.U8(static_cast<std::uint8_t>(tag));
  frame.U64(sequence);
  return frame.Bytes() + content;
}

namespace {

void EncodeFault(TraceWriter& out, const StrayFault& fault) {
  out.U8(static_cast<std::uint8_t>(fault.kind));
  out.U32(static_cast<std::uint32_t>(fault.signal));
  out.U64(fault.address);
  out.U64(fault.instruction);
}

bool DecodeFault(TraceReader& in, StrayFault& fault) {
  const std::uint8_t kind = in.U8();
  fault.kind = static_cast<FaultKind>(kind);
  fault.signal = static_cast<int>(in.U32());
  fault.address = in.U64();
  fault.instruction = in.U64();
  return in.Ok() && kind <= static_cast<std::uint8_t>(FaultKind::CallLimit);
}

} // namespace

// Everything of the result but the calls, which went as records.
std::string EncodeResult(const RunResult& result) {
  TraceWriter out;
  out.U64(result.entryStatus);
  out.U8(result.fault ? 1 : 0);
  EncodeFault(out, result.fault.value_or(StrayFault{}));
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
  out.U32(static_cast<std::uint32_t>(result.installedProtocols.size()));
  for (const std::string& name : result.installedProtocols) {
    out.Text(name);
  }
  return out.Bytes();
}

namespace {

// Reads EncodeResult's bytes into result (keeping its calls and image);
// false when they are not such bytes.
bool DecodeResult(const std::string& bytes, RunResult& result) {
  TraceReader in(bytes);
  result.entryStatus = in.U64();
  const std::uint8_t hasFault = in.U8();
  StrayFault fault;
  if (!DecodeFault(in, fault) || hasFault > 1) {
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
  // Each name takes at least its length, so a count the payload cannot hold
  // ends the loop at the first failed read.
  const std::uint32_t protocols = in.U32();
  result.installedProtocols.clear();
  for (std::uint32_t index = 0; in.Ok() && index < protocols; ++index) {
    result.installedProtocols.push_back(in.Text());
  }
  return in.Done();
}

// The parent's side of the run's messages: each must come with the next
// number of the sequence; records go into the log, up to what the parent
// keeps; the result is taken once, and only after the records that must
// precede it: the entry's call, and unless it ended at a fault, the entry's
// return with the result's status.
// With conversions, the result is followed by one message per input (or a
// fault of the protocol) in order, and the run is reported only at their
// end; a run whose entry did not return EFI_SUCCESS has none.
class RunReader {
public:
  RunReader(RunResult& result, const ConversionRequest* conversions)
      : result_(result), conversions_(conversions) {}

  bool Take(std::uint8_t tag, const std::string& payload) {
    TraceReader in(payload);
    if (reported_ || in.U64() != sequence_++ || !in.Ok()) {
      return false;
    }
    const std::string content = payload.substr(8);
    if (resultTaken_) {
      return TakeConversion(tag, content);
    }
    if (tag == static_cast<std::uint8_t>(RunMessage::Record)) {
      return TakeRecord(content);
    }
    if (tag != static_cast<std::uint8_t>(RunMessage::Result) || !called_ ||
        !DecodeResult(content, result_)) {
      return false;
    }
    if (!result_.fault && returned_ != ReturnedMark + StatusName(result_.entryStatus)) {
      return false;
    }
    resultTaken_ = true;
    reported_ = conversions_ == nullptr || result_.fault || result_.entryStatus != EFI_SUCCESS;
    return true;
  }
  bool Reported() const { return reported_; }

private:
  // One input's result or the protocol's fault, in order, then the end;
  // nothing but the end after a fault.
  bool TakeConversion(std::uint8_t tag, const std::string& content) {
    TraceReader in(content);
    if (result_.conversionFault && tag != static_cast<std::uint8_t>(RunMessage::ConversionsEnd)) {
      return false;
    }
    if (tag == static_cast<std::uint8_t>(RunMessage::Converted)) {
      const std::uint8_t outcome = in.U8();
      Conversion conversion;
      conversion.bytes = in.Text();
      if (!in.Done() || outcome > static_cast<std::uint8_t>(ConversionOutcome::NotInPool) ||
          result_.conversions.size() >= conversions_->inputs.size()) {
        return false;
      }
      conversion.outcome = static_cast<ConversionOutcome>(outcome);
      result_.conversions.push_back(std::move(conversion));
      return true;
    }
    if (tag == static_cast<std::uint8_t>(RunMessage::ConversionFault)) {
      StrayFault fault;
      if (!DecodeFault(in, fault) || !in.Done() ||
          result_.conversions.size() >= conversions_->inputs.size()) {
        return false;
      }
      result_.conversionFault = fault;
      return true;
    }
    if (tag != static_cast<std::uint8_t>(RunMessage::ConversionsEnd)) {
      return false;
    }
    const std::uint8_t missing = in.U8();
    if (!in.Done() || missing > 1 ||
        (missing == 0 && !result_.conversionFault &&
         result_.conversions.size() != conversions_->inputs.size())) {
      return false;
    }
    result_.protocolMissing = missing == 1;
    reported_ = true;
    return true;
  }

  // A record added (the next index) or changed (an earlier one). The child's
  // log grows without a gap; what lies beyond what is kept is counted.
  bool TakeRecord(const std::string& content) {
    TraceReader in(content);
    const std::uint64_t index = in.U64();
    CallRecord record;
    if (!in.Record(record) || !in.Done() || index > sent_) {
      return false;
    }
    if (record.kind == RecordKind::Marker) {
      called_ = called_ || record.name == CalledMark;
      if (record.name.starts_with(ReturnedMark)) {
        returned_ = record.name;
      }
    }
    CallLog& calls = result_.calls;
    if (index == sent_) {
      ++sent_;
      const std::uint64_t cost = RecordBytes(record);
      if (calls.size() >= MaxKeptRecords || kept_ + cost > MaxKeptBytes ||
          result_.cutRecords != 0) {
        ++result_.cutRecords;
        return true;
      }
      kept_ += cost;
      calls.push_back(std::move(record));
      return true;
    }
    if (index < calls.size()) {
      CallRecord& kept = calls[index];
      const std::uint64_t before = RecordBytes(kept);
      const std::uint64_t after = RecordBytes(record);
      if (kept_ - before + after > MaxKeptBytes) {
        return true;
      }
      kept_ = kept_ - before + after;
      kept = std::move(record);
    }
    return true;
  }

  RunResult& result_;
  const ConversionRequest* conversions_;
  bool resultTaken_ = false;
  std::uint64_t sequence_ = 0;
  // The records of the log so far: those of the platform's preparation,
  // which the child's log starts with, then those the child sent.
  std::uint64_t sent_ = result_.calls.size();
  std::uint64_t kept_ = 0;
  bool called_ = false;
  bool reported_ = false;
  std::string returned_;
};

// The child's part: the guarded boot, each record sent as it is made, then
// the result. The platform is left as the run left it: the process ends
// without destroying anything the driver may have damaged. A loaded image's
// run says nothing on standard error: whatever that process could print
// there (a sanitizer's account of its damaged heap) is the image's damage,
// which the parent reports as the loss of the run.
// The conversions, once the entry returned EFI_SUCCESS: each input through
// the installed protocol, guarded on its own, its calls not sent.
void ConvertInChild(RunMessages& messages, Platform& platform, const Scenario& scenario,
                    const ConversionRequest& request, ImageRange image) {
  platform.ObserveCalls({});
  const void* interface = platform.InstalledInterface(ConversionProtocol(request.kind));
  if (interface == nullptr) {
    TraceWriter end;
    end.U8(1);
    messages.Send(RunMessage::ConversionsEnd, end.Bytes());
    return;
  }
  for (const std::string& input : request.inputs) {
    platform.ForgetCalls();
    Conversion conversion;
    const std::optional<StrayFault> fault =
        RunGuarded([&] { conversion = Convert(platform, request, input, interface); },
                   GuardSecondsOf(scenario.seconds), image.base, image.size);
    TraceWriter out;
    if (fault) {
      EncodeFault(out, *fault);
      messages.Send(RunMessage::ConversionFault, out.Bytes());
      break;
    }
    out.U8(static_cast<std::uint8_t>(conversion.outcome));
    out.Text(conversion.bytes);
    messages.Send(RunMessage::Converted, out.Bytes());
  }
  TraceWriter end;
  end.U8(0);
  messages.Send(RunMessage::ConversionsEnd, end.Bytes());
}

void BootInChild(int fd, Platform& platform, const Scenario& scenario, EFI_IMAGE_ENTRY_POINT entry,
                 ImageRange image, const ConversionRequest* conversions) {
  if (image.size != 0) {
    const int quiet = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (quiet >= 0) {
      dup2(quiet, STDERR_FILENO);
    }
  }
  RunMessages messages(fd);
  platform.ObserveCalls(
      [&messages](std::size_t index, const CallRecord& record) { messages.Record(index, record); });
  EFI_STATUS status = EFI_SUCCESS;
  const std::optional<StrayFault> fault =
      RunGuarded([&] { status = BootDriver(platform, scenario, entry); },
                 GuardSecondsOf(scenario.seconds), image.base, image.size);
  RunResult result = CollectResult(platform, status);
  result.fault = fault;
  messages.Send(RunMessage::Result, EncodeResult(result));
  if (conversions != nullptr && !fault && status == EFI_SUCCESS) {
    ConvertInChild(messages, platform, scenario, *conversions, image);
  }
}

} // namespace

RunResult RunScenario(const Scenario& scenario, EFI_IMAGE_ENTRY_POINT entry, ImageRange image,
                      const ConversionRequest* conversions) {
  Platform platform;
  PreparePlatform(platform, scenario);
  RunResult result;
  result.calls = platform.Calls();
  RunReader reader(result, conversions);
  const ChildEnd end = RunInChild(
      [&](int fd) { BootInChild(fd, platform, scenario, entry, image, conversions); },
      [&](std::uint8_t tag, const std::string& payload) { return reader.Take(tag, payload); },
      {scenario.seconds});
  if (!reader.Reported() || !end.Clean()) {
    result.lost = end;
    result.fault.reset();
    result.conversionFault.reset();
  }
  result.image = image;
  result.seconds = scenario.seconds;
  return result;
}

RunResult RunLinkedDriver(const Scenario& scenario) {
  host::ResetModuleGlobals();
  return RunScenario(scenario, RaidModeDriverEntry);
}

} // namespace sim
