// The scenario runner behind raidsim and the tests that reuse it: builds a
// simulated platform as a scenario describes it and boots a driver entry
// point on it in a child process, so that the linked driver and a loaded
// firmware image run through the same code and neither can change this
// process.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "peimage/PeImage.h"
#include "sim/CallLog.h"
#include "sim/ChildProcess.h"
#include "sim/Conversions.h"
#include "sim/FaultGuard.h"
#include "sim/Platform.h"
#include "uefi/PcieConfig.h"
#include "uefi/Uefi.h"

namespace sim {

struct PciFunction {
  std::uint16_t routingId = 0;
  std::uint32_t classCode = 0;
  std::uint32_t vendorDevice = 0;
};

inline constexpr std::uint32_t AhciClassCode = 0x01060100;

// The default deadline of a run, and the shortest and longest one taken (the
// shortest leaves the guard a second before the deadline).
inline constexpr unsigned RunSeconds = 30;
inline constexpr unsigned MinRunSeconds = 3;
inline constexpr unsigned MaxRunSeconds = 3600;
// The guard's limit in a run with a deadline of seconds: two thirds of it,
// so that the guard ends a driver that loops before the deadline loses the
// run, unless the code it runs keeps the guard from acting.
constexpr unsigned GuardSecondsOf(unsigned seconds) {
  return seconds - seconds / 3;
}

// When the platform installs the enumeration-complete protocol.
enum class Enumeration { Before, After, Never };

struct Scenario {
  // Token 119's byte; no value means no PCD protocol is installed.
  std::optional<std::uint8_t> pcd = 1;
  // "QEV_RAID" before the entry; no value means absent.
  std::optional<ByteString> variable;
  UINT32 variableAttributes = 7;
  // Services made to fail at every call.
  std::optional<EFI_STATUS> getVariableStatus;
  std::optional<EFI_STATUS> setVariableStatus;
  std::optional<EFI_STATUS> createEventStatus;
  std::vector<PciFunction> functions = DefaultFunctions();
  std::uint8_t capacity = 32;
  bool raidService = true;
  Enumeration enumeration = Enumeration::Before;
  // The deadline of the whole run, in seconds (RunSeconds by default): the
  // driver still running after two thirds of it is stopped and reported
  // (GuardSecondsOf); a run not over at the deadline itself is lost.
  unsigned seconds = RunSeconds;

  // AHCI at 01:00.0, NVM Express at 02:00.0 and 03:00.0.
  static std::vector<PciFunction> DefaultFunctions();
};

// Where a loaded image lies, so that a fault can name its place in the image;
// empty for the linked driver.
struct ImageRange {
  std::uint64_t base = 0;
  std::uint64_t size = 0;
  // The image's sections, so that a fault in the image can name the one it
  // lies in and what the section allows.
  std::vector<peimage::Section> sections;

  bool Contains(std::uint64_t address) const { return address - base < size; }
};

struct RunResult {
  // Meaningless when Interrupted(): the entry did not return.
  EFI_STATUS entryStatus = EFI_SUCCESS;
  // The stray fault that ended the run early, if one did.
  std::optional<StrayFault> fault;
  ImageRange image;
  std::optional<StoredVariable> variable;
  std::uint64_t configReads = 0;
  // The reads among them the fault handler could not complete itself and
  // single-stepped; not reported (the same reads, only slower).
  std::uint64_t steppedReads = 0;
  CallLog calls;
  std::vector<std::uint32_t> controllers;
  std::uint64_t invalidEventUses = 0;
  std::uint64_t openEvents = 0;
  std::uint64_t livePoolBlocks = 0;
  // The protocols the entry installed and left installed, by name.
  std::vector<std::string> installedProtocols;
  // Set when the process that ran the entry ended without reporting the end
  // of the run in the run's own sequence of messages (killed by a signal, an
  // exit of its own, still running at the deadline, a damaged trace, a
  // result without the entry's return before it): how it ended. The calls
  // are those it reported before; nothing else of the result is known.
  std::optional<ChildEnd> lost;
  // Records the run sent beyond what this process keeps (MaxKeptRecords,
  // MaxKeptBytes): counted, not kept.
  std::uint64_t cutRecords = 0;
  // With a conversion request: what each input gave, in order, up to a fault
  // of the protocol (conversionFault, on the input after the last one here)
  // or to the end; protocolMissing when the entry installed no protocol for
  // the request.
  std::vector<Conversion> conversions;
  std::optional<StrayFault> conversionFault;
  bool protocolMissing = false;
  // The run's deadline (Scenario::seconds), for the reports.
  unsigned seconds = RunSeconds;

  // The run did not end with the entry's return: a stray fault, or lost.
  bool Interrupted() const { return fault.has_value() || lost.has_value(); }
};

// Sets the platform up as the scenario says, short of the entry's run: the
// protocols installed before the entry, the variable, the faults, the PCI
// functions.
void PreparePlatform(Platform& platform, const Scenario& scenario);

// Calls entry with the platform's image handle and system table, then lets
// the platform act as the scenario says after the entry returned. Returns the
// entry's status.
EFI_STATUS BootDriver(Platform& platform, const Scenario& scenario, EFI_IMAGE_ENTRY_POINT entry);

// What the run left: the variable, the counts, the controllers handed over
// (not the calls, which RunScenario has as they were made).
RunResult CollectResult(Platform& platform, EFI_STATUS entryStatus);

// What the parent keeps of a run's records: as many as the call limit lets a
// run make, and at most MaxKeptBytes of their contents; the rest is counted
// (RunResult::cutRecords).
inline constexpr std::size_t MaxKeptRecords = MaxCalls;
inline constexpr std::uint64_t MaxKeptBytes = std::uint64_t{16} << 20;

// The three steps above on a fresh platform, the boot guarded so that a stray
// fault of the driver ends it with the fault in the result. The platform is
// prepared here; the boot and the collection run in a child process, which
// streams every call record as it is made and the rest of the result at the
// end, so that nothing the entry does can change this process or what it
// reports. The configuration window must be mapped
// (PcieConfigSpace::Mapped()).
// With conversions, once the entry returned EFI_SUCCESS, each of its inputs
// then goes through the protocol the entry installed, in the same child
// process and within the same deadline, each call guarded on its own (its
// calls not recorded, the call limit counted per input).
RunResult RunScenario(const Scenario& scenario, EFI_IMAGE_ENTRY_POINT entry, ImageRange image = {},
                      const ConversionRequest* conversions = nullptr);

// RunScenario with the driver linked into this program, its module globals
// cleared first, so that the child starts as a freshly loaded driver would
// (what the run sets stays in the child).
RunResult RunLinkedDriver(const Scenario& scenario);

// The messages of a run's child process, exposed for the tests that forge
// them: each carries its number in the run's sequence (from 0), then its
// content. One record message per record added or changed, then the result
// (everything of it but the calls) once the boot has ended.
// With conversions, one message per input follows the result, or a fault
// of the protocol, and then the end of the conversions.
enum class RunMessage : std::uint8_t {
  Record = 1,
  Result = 2,
  Converted = 3,
  ConversionFault = 4,
  ConversionsEnd = 5,
};
std::string EncodeResult(const RunResult& result);
// The framed message, as the child writes it to the pipe.
std::string RunMessageBytes(RunMessage tag, std::uint64_t sequence, const std::string& content);

} // namespace sim
