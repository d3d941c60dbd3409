/*
 * Boots the driver's entry point on a simulated platform and turns what happened into a text or
 * JSON report. RunScenario prepares the platform, then has a child process run the entry under a
 * guard, so that a damaged heap or a crash stays out of the reporting process. The child sends
 * each call record as it is made and at the end one encoded result; the parent rebuilds the call
 * log and the RunResult from these messages. If the result does not arrive or the child ends
 * badly, the run is marked lost and keeps just the calls received. The report functions work from
 * the scenario and that RunResult alone.
 */
#include "tools/raidsim/RaidSim.h"

#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

#include "driver/ModuleGlobals.h"
#include "driver/RaidModeDriver.h"
#include "host/HexText.h"
#include "host/ModuleGlobalsReset.h"
#include "sim/PcieConfigSpace.h"
#include "sim/StatusNames.h"
#include "sim/TraceStream.h"
#include "sim/UefiNames.h"
#include "uefi/Protocols.h"

namespace raidsim {

namespace {

// In the order of a PCI function's first register: the vendor in the low 16 bits, the device in
// the high ones. 0x29228086 is vendor 8086, device 2922.
constexpr std::uint32_t NvmeVendorDevice = 0x00101B36;
constexpr std::uint32_t AhciVendorDevice = 0x29228086;
constexpr std::uint32_t OtherVendorDevice = 0x00011B36;
const std::u16string VariableName = u"QEV_RAID";

// Pads to eight digits, so 0x1234 becomes "0x00001234"; Hex64 below does not pad.
std::string Hex32(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", value);
  return text;
}

std::string Hex64(std::uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(value));
  return text;
}

// Quotes text for JSON. The quote, the backslash and control characters are escaped; other bytes
// pass unchanged, so text beyond ASCII has to be UTF-8 already for the report to be valid JSON.
std::string JsonString(const std::string& text) {
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') {
      quoted += '\\';
      quoted += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned char>(c));
      quoted += escape;
    } else {
      quoted += c;
    }
  }
  return quoted + "\"";
}

// One call as a JSON object: "call" (or "platform" for the platform's own
// action), every field the log holds in its order (a named number followed
// by "<key>_name"), then "status" when the call returns one. The same facts
// as the text report's line.
std::string JsonRecord(const sim::CallRecord& record) {
  std::string json = "{";
  json += record.kind == sim::RecordKind::Platform ? "\"platform\": " : "\"call\": ";
  json += JsonString(record.name);
  for (const sim::CallField& field : record.fields) {
    json += ", " + JsonString(field.key) + ": ";
    // A field holds either text or a 64-bit number. Numbers are written in decimal without quotes,
    // as JSON has no hexadecimal.
    if (const auto* text = std::get_if<std::string>(&field.value)) {
      json += JsonString(*text);
    } else {
      json += std::to_string(std::get<std::uint64_t>(field.value));
    }
    if (!field.name.empty()) {
      json += ", " + JsonString(field.key + "_name") + ": " + JsonString(field.name);
    }
  }
  if (record.status) {
    json += ", \"status\": " + JsonString(sim::StatusName(*record.status));
  }
  return json + "}";
}

std::string VariableText(const std::optional<sim::ByteString>& bytes) {
  if (!bytes) {
    return "absent";
  }
  return host::BytesToHex(bytes->data(), bytes->size()) + " (" + std::to_string(bytes->size()) +
         " bytes)";
}

// The switch has no default, so a compiler that warns about unhandled enumerators can point here
// when one is added. The empty text covers a value outside the enumeration.
const char* EnumerationText(Enumeration enumeration) {
  switch (enumeration) {
  case Enumeration::Before:
    return "installed before the entry";
  case Enumeration::After:
    return "installed after the entry returned";
  case Enumeration::Never:
    return "never installed";
  }
  return "";
}

// The words match the values of the --enumeration option, so a report's field can be passed back
// on the command line.
const char* EnumerationName(Enumeration enumeration) {
  switch (enumeration) {
  case Enumeration::Before:
    return "before";
  case Enumeration::After:
    return "after";
  case Enumeration::Never:
    return "never";
  }
  return "";
}

// null means that no failure was requested for the service.
std::string JsonStatusOrNull(const std::optional<EFI_STATUS>& status) {
  return status ? JsonString(sim::StatusName(*status)) : "null";
}

// The scenario as the text report's "Platform" section gives it.
std::string JsonPlatform(const Scenario& scenario) {
  // null stands for a platform without the PCD protocol, which differs from a token of 0.
  std::string json = "{\"pcd\": " + (scenario.pcd ? std::to_string(*scenario.pcd) : "null");
  json += ", \"variable_before\": " +
          (scenario.variable
               ? JsonString(host::BytesToHex(scenario.variable->data(), scenario.variable->size()))
               : "null");
  // The capacity is shown only with the service installed. Without it the scenario still holds a
  // number, but PreparePlatform does not use it.
  json +=
      ", \"raid_capacity\": " + (scenario.raidService ? std::to_string(scenario.capacity) : "null");
  json += ", \"enumeration\": " + JsonString(EnumerationName(scenario.enumeration));
  json += ", \"get_variable_status\": " + JsonStatusOrNull(scenario.getVariableStatus);
  json += ", \"set_variable_status\": " + JsonStatusOrNull(scenario.setVariableStatus);
  json += ", \"create_event_status\": " + JsonStatusOrNull(scenario.createEventStatus);
  json += ", \"functions\": [";
  for (std::size_t i = 0; i < scenario.functions.size(); ++i) {
    const PciFunction& function = scenario.functions[i];
    // Gives the class twice: the raw register value as a decimal number for programs, and its
    // description for people.
    json += (i == 0 ? "{\"function\": " : ", {\"function\": ") +
            JsonString(FunctionText(function.routingId)) +
            ", \"class\": " + std::to_string(function.classCode) +
            ", \"class_text\": " + JsonString(sim::PciClassText(function.classCode)) + "}";
  }
  return json + "]}";
}

// The calls member and the end of the report: every record but the marks.
std::string JsonCalls(const sim::CallLog& calls) {
  // Starts with a comma and ends with the brace of the outermost object, so it has to be appended
  // last, after at least one other member.
  std::string json = ", \"calls\": [";
  // Tracks the first record written, not the first in the log: a mark at the front is skipped, and
  // an index test would then put a comma before the first element.
  bool first = true;
  for (const sim::CallRecord& record : calls) {
    if (record.kind == sim::RecordKind::Marker) {
      continue;
    }
    json += first ? "\n  " : ",\n  ";
    json += JsonRecord(record);
    first = false;
  }
  // With no record written the array closes on the same line as "[]".
  return json + (first ? "]}\n" : "\n]}\n");
}

} // namespace

// One AHCI controller and two NVMe controllers, used when the command line names no function. The
// help text lists the same three addresses.
std::vector<PciFunction> Scenario::DefaultFunctions() {
  return {{sim::RoutingId(1, 0, 0), AhciClassCode, AhciVendorDevice},
          {sim::RoutingId(2, 0, 0), NvmExpressClassCode, NvmeVendorDevice},
          {sim::RoutingId(3, 0, 0), NvmExpressClassCode, NvmeVendorDevice}};
}

std::string FunctionText(std::uint16_t routingId) {
  char text[16];
  // Unpacks the 16-bit id: bus in the high byte, device in the next 5 bits, function in the low 3.
  // For 0x0329 that is bus 3, device 0x65 & 0x1F = 5 and function 1, printed as "03:05.1".
  std::snprintf(text, sizeof text, "%02x:%02x.%x", routingId >> 8, (routingId >> 3) & 0x1F,
                routingId & 7);
  return text;
}

// Sets up what the scenario asks for before the driver's entry is called. An empty optional leaves
// its item out: no PCD protocol, no stored variable, no forced status. Enumeration::After is left
// to BootDriver, and Never has no step at all.
void PreparePlatform(sim::Platform& platform, const Scenario& scenario) {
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
    // Functions from the command line carry 0 here and get an id that goes with their class; the
    // default ones bring their own.
    const std::uint32_t vendorDevice = function.vendorDevice != 0 ? function.vendorDevice
                                       : function.classCode == NvmExpressClassCode
                                           ? NvmeVendorDevice
                                           : OtherVendorDevice;
    platform.ConfigSpace().SetFunction(function.routingId, vendorDevice, function.classCode);
  }
}

// Runs the boot from the entry call to the late protocol installation. BootInChild guards the
// whole of it, so a fault in code that runs after the entry has returned is caught as well. The
// two marks show in the text report where the entry began and ended; after a fault inside the
// entry the second is missing.
EFI_STATUS BootDriver(sim::Platform& platform, const Scenario& scenario,
                      EFI_IMAGE_ENTRY_POINT entry) {
  platform.Mark("RaidModeDriverEntry called");
  const EFI_STATUS status = entry(platform.ImageHandle(), platform.SystemTable());
  platform.Mark("RaidModeDriverEntry returned " + sim::StatusName(status));
  // Installed after the entry has returned, whatever its status, so that a driver waiting for the
  // protocol meets it at that point and not during its entry.
  if (scenario.enumeration == Enumeration::After) {
    platform.InstallProtocol(PciEnumerationCompleteProtocolGuid,
                             platform.EnumerationCompleteInterface());
  }
  return status;
}

// Reads the platform's state after the boot. It runs in the child, also after a fault, and leaves
// calls, fault and image for others to fill in.
RunResult CollectResult(sim::Platform& platform, EFI_STATUS entryStatus) {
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

// The index goes first because a record may be sent again when it changes; TakeRecord uses it to
// replace the earlier copy instead of adding a second one.
void SendRecord(int fd, std::size_t index, const sim::CallRecord& record) {
  sim::TraceWriter payload;
  payload.U64(index);
  payload.Record(record);
  sim::SendTraceMessage(fd, static_cast<std::uint8_t>(TraceTag::Record), payload.Bytes());
}

// Everything of the result but the calls, which went as records.
std::string EncodeResult(const RunResult& result) {
  // The order and width of these writes are the message format. DecodeResult has to make the same
  // reads in the same order, so a field is added to both or to neither.
  sim::TraceWriter out;
  out.U64(result.entryStatus);
  out.U8(result.fault ? 1 : 0);
  // The fault's fields are written even without a fault, from a default one, so this part has a
  // fixed length and the flag before it says whether they count.
  const sim::StrayFault fault = result.fault.value_or(sim::StrayFault{});
  out.U8(static_cast<std::uint8_t>(fault.kind));
  out.U32(static_cast<std::uint32_t>(fault.signal));
  out.U64(fault.address);
  out.U64(fault.instruction);
  out.U8(result.variable ? 1 : 0);
  // Unlike the fault, the variable's fields are left out when there is none; the flag tells the
  // reader whether to expect them.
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
  // The bytes come from a process the driver may have damaged, so flags and enumerators are
  // checked before use. The reads themselves are judged together at the end, and result may
  // therefore be partly overwritten when false is returned.
  sim::TraceReader in(bytes);
  result.entryStatus = in.U64();
  const std::uint8_t hasFault = in.U8();
  sim::StrayFault fault;
  const std::uint8_t kind = in.U8();
  fault.kind = static_cast<sim::FaultKind>(kind);
  fault.signal = static_cast<int>(in.U32());
  fault.address = in.U64();
  fault.instruction = in.U64();
  // The upper bound takes CallLimit as the highest enumerator. A kind added after it would be
  // refused here until the bound is moved.
  if (hasFault > 1 || kind > static_cast<std::uint8_t>(sim::FaultKind::CallLimit)) {
    return false;
  }
  result.fault.reset();
  if (hasFault == 1) {
    result.fault = fault;
  }
  const std::uint8_t hasVariable = in.U8();
  result.variable.reset();
  if (hasVariable == 1) {
    sim::StoredVariable variable;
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
  // The reader's state is tested on each round, so a damaged count of, say, four billion stops
  // when the reader fails instead of filling memory.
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
bool TakeRecord(const std::string& payload, sim::CallLog& calls) {
  sim::TraceReader in(payload);
  const std::uint64_t index = in.U64();
  sim::CallRecord record;
  // With three records in the log, index 3 appends, 0 to 2 replace and 4 is refused, so the log
  // has no gaps. MaxRecords bounds what a runaway child can make the parent store.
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
void BootInChild(int fd, sim::Platform& platform, const Scenario& scenario,
                 EFI_IMAGE_ENTRY_POINT entry, ImageRange image) {
  // A size of 0 means the linked driver, whose standard error is left alone. If /dev/null cannot
  // be opened the run goes on with the stream as it was.
  if (image.size != 0) {
    const int quiet = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (quiet >= 0) {
      dup2(quiet, STDERR_FILENO);
    }
  }
  // Attached after PreparePlatform has run, so the records made there are not sent; RunScenario
  // copies them into the parent's log itself.
  platform.ObserveCalls(
      [fd](std::size_t index, const sim::CallRecord& record) { SendRecord(fd, index, record); });
  // Stays at success when the guard stops the boot before BootDriver returns. The value then says
  // nothing, and the reports check for a fault before they show it.
  EFI_STATUS status = EFI_SUCCESS;
  const std::optional<sim::StrayFault> fault =
      sim::RunGuarded([&] { status = BootDriver(platform, scenario, entry); }, sim::GuardSeconds,
                      image.base, image.size);
  RunResult result = CollectResult(platform, status);
  result.fault = fault;
  // This has to be the child's last message: the parent refuses whatever follows a result.
  sim::SendTraceMessage(fd, static_cast<std::uint8_t>(TraceTag::Result), EncodeResult(result));
}

} // namespace

// Runs one scenario from a fresh platform to a finished result. Failures of the driver are part of
// the result, as fault or lost; the parent's copy of the platform is not used for the outcome,
// because the driver changes the child's.
RunResult RunScenario(const Scenario& scenario, EFI_IMAGE_ENTRY_POINT entry, ImageRange image) {
  sim::Platform platform;
  PreparePlatform(platform, scenario);
  RunResult result;
  // The child numbers its records after those already in the log. The parent has to begin with the
  // same ones, or the first index received would lie past its end and be refused.
  result.calls = platform.Calls();
  bool reported = false;
  const sim::ChildEnd end =
      sim::RunInChild([&](int fd) { BootInChild(fd, platform, scenario, entry, image); },
                      [&](std::uint8_t tag, const std::string& payload) {
                        // Returning false rejects the message. Records and results after the first
                        // accepted result are turned away, so a finished result cannot be altered.
                        if (reported) {
                          return false;
                        }
                        if (tag == static_cast<std::uint8_t>(TraceTag::Record)) {
                          return TakeRecord(payload, result.calls);
                        }
                        // reported becomes true only for a result that decodes completely. An
                        // unknown tag or damaged bytes leave it false, and the run counts as lost.
                        reported = tag == static_cast<std::uint8_t>(TraceTag::Result) &&
                                   DecodeResult(payload, result);
                        return reported;
                      },
                      ChildSeconds);
  // Both are needed: a clean exit without a result, or a result followed by a bad end, is a lost
  // run. The fault is cleared because a result may have set it, and FaultText and the reports are
  // to speak of the loss alone.
  if (!reported || !end.Clean()) {
    result.lost = end;
    result.fault.reset();
  }
  // The image range is not part of the child's message, so it is filled in here. FaultText needs
  // it to turn addresses into image offsets.
  result.image = image;
  return result;
}

namespace {

// Where the faulting instruction lies, for a fault's text.
std::string InstructionPlace(const RunResult& result) {
  // Needs result.fault to be set. An instruction address of 0 marks a stop at a firmware call,
  // where there is no driver instruction to name.
  const std::uint64_t instruction = result.fault->instruction;
  if (instruction == 0) {
    return "on entry to a firmware call";
  }
  if (result.image.size == 0) {
    return "by the instruction at " + Hex64(instruction) +
           " in the linked driver or the simulation";
  }
  if (result.image.Contains(instruction)) {
    // The offset can be looked up in the file's disassembly wherever the image was loaded: base
    // 0x10000 and instruction 0x11234 give 0x00001234.
    return "by the instruction at image offset " +
           Hex32(static_cast<std::uint32_t>(instruction - result.image.base));
  }
  return "by the instruction at " + Hex64(instruction) + ", outside the image";
}

// The longest x86-64 instruction: a fetch fault this far past the
// instruction's start is the fetch of the instruction itself.
constexpr std::uint64_t MaxInstructionLength = 15;
// How far below the window a read still suggests a window elsewhere.
constexpr std::uint64_t NearWindow = std::uint64_t{2} << 30;

// What a section allows, for a hint: "readable", "not readable, ...".
std::string SectionHint(const peimage::Section& section, const sim::StrayFault& fault) {
  // Called for a fault address inside the section. The tests go from the most telling to the
  // least, since a section without any access flag would pass the first two.
  const std::string label = "section '" + section.Name + "'";
  // The difference is unsigned, so an address below the instruction wraps to a huge value and
  // fails the test. An instruction at 0x5000 with the fault at 0x5003 gives 3, which points to the
  // fetch of the instruction itself.
  if (fault.address - fault.instruction <= MaxInstructionLength &&
      (section.Characteristics & peimage::SectionExecute) == 0) {
    return "the code ran into " + label + ", which is not executable";
  }
  if ((section.Characteristics &
       (peimage::SectionRead | peimage::SectionWrite | peimage::SectionExecute)) == 0) {
    return "it lies in " + label + ", which the image does not mark readable";
  }
  if (fault.kind == sim::FaultKind::Write &&
      (section.Characteristics & peimage::SectionWrite) == 0) {
    return "it lies in " + label + ", which the image does not mark writable";
  }
  return "it lies in " + label;
}

std::string WindowText() {
  // The last address is inclusive, hence the 1 taken off.
  return Hex64(sim::PcieWindowBase) + " to " + Hex64(sim::PcieWindowBase + sim::PcieWindowSize - 1);
}

// The likely cause of a stray read or write, from where it went.
std::string AccessHint(const RunResult& result) {
  // Needs a fault of kind Read or Write. The image is tried first, then the configuration window,
  // and the general text is left for what matches neither.
  const sim::StrayFault& fault = *result.fault;
  const std::uint64_t windowEnd = sim::PcieWindowBase + sim::PcieWindowSize;
  if (result.image.Contains(fault.address)) {
    const std::uint64_t offset = fault.address - result.image.base;
    // Sections are compared by offset from the image base, not by address, so the fault address is
    // converted first.
    for (const peimage::Section& section : result.image.sections) {
      if (section.Contains(offset)) {
        return SectionHint(section, fault);
      }
    }
    return "it lies in the image's headers or between its sections, which are read-only";
  }
  // One unsigned comparison covers both ends: an address below the base wraps to a huge number and
  // is not less than the window's size.
  const bool inWindow = fault.address - sim::PcieWindowBase < sim::PcieWindowSize;
  if (fault.kind == sim::FaultKind::Write && inWindow) {
    return "the simulation serves only reads of the configuration space (" + WindowText() + ")";
  }
  // Adding to the address avoids a subtraction that would wrap for a base below 2 GiB. Were the
  // base 0xE0000000, reads from 0x60000000 up to the window's end would get this hint.
  if (fault.kind == sim::FaultKind::Read && fault.address + NearWindow >= sim::PcieWindowBase &&
      fault.address < windowEnd) {
    return "the driver may have been built for another configuration-space base (the "
           "simulation serves reads of " +
           WindowText() + ")";
  }
  return "nothing the simulation or the image maps is there";
}

} // namespace

std::string FaultText(const RunResult& result) {
  // The loss is tested first because a lost run has no fault, and its text must not be empty. A
  // run without either gives an empty string.
  if (result.lost) {
    return "the process running the driver " + sim::ChildEndText(*result.lost, ChildSeconds) +
           " before it reported the end of the run; the driver may have damaged the "
           "simulation's memory (the calls shown are those it reported)";
  }
  if (!result.fault) {
    return "";
  }
  const sim::StrayFault& fault = *result.fault;
  switch (fault.kind) {
  case sim::FaultKind::Timeout:
    return "no return: the driver was still running after " + std::to_string(sim::GuardSeconds) +
           " s, stopped " + InstructionPlace(result) + "; it may loop forever";
  case sim::FaultKind::CallLimit:
    return "no return: the driver made " + std::to_string(result.calls.size()) +
           " firmware calls and was stopped " + InstructionPlace(result) +
           "; it may call in a loop";
  case sim::FaultKind::Instruction:
    return "stray instruction fault (" + sim::SignalName(fault.signal) + ") " +
           InstructionPlace(result) + "; the image's code may be damaged";
  case sim::FaultKind::Read:
  // Reads and writes leave the switch for the shared text below, the one place where the address
  // and AccessHint mean something. The other kinds have returned.
  case sim::FaultKind::Write:
    break;
  }
  return std::string("stray ") + sim::FaultKindText(fault.kind) + " at " + Hex64(fault.address) +
         " (" + sim::SignalName(fault.signal) + ") " + InstructionPlace(result) + "; " +
         AccessHint(result);
}

// The linked driver keeps its state in this program's module globals. They are reset before the
// run so that nothing left by earlier use reaches it, and again afterwards for whoever comes next.
// No image range is passed, so faults are described without an image offset.
RunResult RunLinkedDriver(const Scenario& scenario) {
  host::ResetModuleGlobals();
  RunResult result = RunScenario(scenario, RaidModeDriverEntry);
  host::ResetModuleGlobals();
  return result;
}

std::string TextReport(const Scenario& scenario, const RunResult& result) {
  std::string text = "raidsim: the RAID-mode driver boots on a simulated platform\n\nPlatform\n";
  text += "  PCD token 119          " +
          (scenario.pcd ? std::to_string(*scenario.pcd) : std::string("(no PCD protocol)")) + "\n";
  text += "  QEV_RAID before entry  " + VariableText(scenario.variable) + "\n";
  text += "  RAID service           " +
          (scenario.raidService ? "capacity " + std::to_string(scenario.capacity)
                                : std::string("not installed")) +
          "\n";
  text += std::string("  Enumeration complete   ") + EnumerationText(scenario.enumeration) + "\n";
  // One line for each service with a forced status; services that work normally are not mentioned.
  for (const auto& [label, status] :
       {std::pair{"GetVariable returns    ", scenario.getVariableStatus},
        std::pair{"SetVariable returns    ", scenario.setVariableStatus},
        std::pair{"CreateEvent returns    ", scenario.createEventStatus}}) {
    if (status) {
      text += std::string("  ") + label + " " + sim::StatusName(*status) + "\n";
    }
  }
  const char* functionsLabel = "  PCI functions          ";
  if (scenario.functions.empty()) {
    text += std::string(functionsLabel) + "none\n";
  }
  for (const PciFunction& function : scenario.functions) {
    text += functionsLabel + FunctionText(function.routingId) + "  " +
            sim::PciClassText(function.classCode) + "\n";
    // The label is shown once. Later functions get blanks of the same width, so their addresses
    // line up under the first.
    functionsLabel = "                         ";
  }

  text += "\nFirmware calls\n";
  // Counts firmware calls only. Notify, platform and marker lines carry no number, so the last
  // number shown is the number of calls.
  unsigned number = 0;
  for (const sim::CallRecord& record : result.calls) {
    // Two spaces and two more for each level of nesting: a call made at depth 1 is indented by 4.
    // The other kinds start with four blanks in place of the four-wide number, which keeps the
    // columns aligned.
    const std::string indent(2 + 2 * record.depth, ' ');
    char prefix[16];
    switch (record.kind) {
    case sim::RecordKind::Call:
      std::snprintf(prefix, sizeof prefix, "%4u", ++number);
      text += prefix + indent + sim::DescribeRecord(record, true) + "\n";
      break;
    case sim::RecordKind::Notify:
      text += "    " + indent + ">> notify routine of event " +
              std::to_string(record.Number("event")) + " runs\n";
      break;
    case sim::RecordKind::Platform:
      text += "    " + indent + "platform: " + sim::DescribeRecord(record, true) + "\n";
      break;
    case sim::RecordKind::Marker:
      text += "    " + indent + "-- " + record.name + "\n";
      break;
    }
  }

  text += "\nResult\n";
  // The result's fields may not have arrived, so the report ends here instead of printing defaults
  // as if they had been measured.
  if (result.lost) {
    return text + "  Simulation lost        " + FaultText(result) + "\n" +
           "  Entry status           unknown\n";
  }
  text += "  Open events            " + std::to_string(result.openEvents) + "\n";
  // Bad handles and leftover pool blocks get a line only when there are some; the JSON report
  // gives both counts even when they are 0.
  if (result.invalidEventUses != 0) {
    text += "  Bad event handles      " + std::to_string(result.invalidEventUses) +
            " (calls with a closed or never-created event)\n";
  }
  if (result.livePoolBlocks != 0) {
    text += "  Pool blocks left       " + std::to_string(result.livePoolBlocks) + "\n";
  }
  // After a fault entryStatus still has its initial value, so the report says that there is none.
  if (result.fault) {
    text += "  Stray fault            " + FaultText(result) + "\n";
    text += "  Entry status           none (the run ended at the fault)\n";
  } else {
    text += "  Entry status           " + sim::StatusName(result.entryStatus) + "\n";
  }
  if (result.variable) {
    text += "  QEV_RAID               " +
            host::BytesToHex(result.variable->data.data(), result.variable->data.size()) +
            " (attributes " + sim::VariableAttributesName(result.variable->attributes) + " (" +
            std::to_string(result.variable->attributes) + "))\n";
  } else {
    text += "  QEV_RAID               absent\n";
  }
  text += "  Configuration reads    " + std::to_string(result.configReads) + "\n";
  text += "  Controllers handed     ";
  if (result.controllers.empty()) {
    text += "none";
  }
  for (std::size_t i = 0; i < result.controllers.size(); ++i) {
    char entry[16];
    // Four digits at least; a wider entry is printed in full. The address beside it comes from the
    // low 16 bits, so 0x0200 reads "02:00.0 (entry 0x0200)".
    std::snprintf(entry, sizeof entry, "0x%04X", result.controllers[i]);
    text += (i == 0 ? "" : ", ") + FunctionText(static_cast<std::uint16_t>(result.controllers[i])) +
            " (entry " + entry + ")";
  }
  return text + "\n";
}

std::string JsonReport(const Scenario& scenario, const RunResult& result) {
  // null keeps a program from taking the initial success value of an interrupted run for the
  // driver's answer.
  std::string json = "{\"entry_status\": " +
                     (result.Interrupted() ? std::string("null")
                                           : JsonString(sim::StatusName(result.entryStatus)));
  // A lost run gives the fault, the platform and the calls received. The members for the variable,
  // the counters and the controllers are left out, so a reader of the JSON must not expect them in
  // every report.
  if (result.lost) {
    json += ", \"fault\": {\"kind\": \"simulation lost\", \"signal\": " +
            (result.lost->signal != 0 ? JsonString(sim::SignalName(result.lost->signal))
                                      : std::string("null")) +
            ", \"text\": " + JsonString(FaultText(result)) + "}";
    json += ", \"platform\": " + JsonPlatform(scenario) + JsonCalls(result.calls);
    return json;
  }
  if (result.fault) {
    // image_offset appears only when the instruction lies in a loaded image; otherwise the key is
    // absent, not null. The address is written in decimal, unlike in the fault's text.
    const bool inImage = result.image.Contains(result.fault->instruction);
    json += ", \"fault\": {\"kind\": " + JsonString(sim::FaultKindText(result.fault->kind)) +
            ", \"signal\": " +
            (result.fault->signal != 0 ? JsonString(sim::SignalName(result.fault->signal))
                                       : std::string("null")) +
            ", \"address\": " + std::to_string(result.fault->address) +
            (inImage ? ", \"image_offset\": " +
                           std::to_string(result.fault->instruction - result.image.base)
                     : std::string()) +
            ", \"text\": " + JsonString(FaultText(result)) + "}";
  }
  json += ", \"variable\": ";
  if (result.variable) {
    json +=
        "{\"attributes\": " + std::to_string(result.variable->attributes) + ", \"data\": " +
        JsonString(host::BytesToHex(result.variable->data.data(), result.variable->data.size())) +
        "}";
  } else {
    json += "null";
  }
  json += ", \"config_reads\": " + std::to_string(result.configReads);
  json += ", \"controllers\": [";
  for (std::size_t i = 0; i < result.controllers.size(); ++i) {
    // function is derived from the low 16 bits of the entry, and entry gives the full number as
    // the driver handed it over.
    json += (i == 0 ? "{\"function\": " : ", {\"function\": ") +
            JsonString(FunctionText(static_cast<std::uint16_t>(result.controllers[i]))) +
            ", \"entry\": " + std::to_string(result.controllers[i]) + "}";
  }
  json += "], \"open_events\": " + std::to_string(result.openEvents);
  json += ", \"bad_event_handles\": " + std::to_string(result.invalidEventUses);
  json += ", \"pool_blocks_left\": " + std::to_string(result.livePoolBlocks);
  // The calls go last because JsonCalls also closes the object opened at the top.
  json += ", \"platform\": " + JsonPlatform(scenario) + JsonCalls(result.calls);
  return json;
}

} // namespace raidsim
