// A simulated UEFI platform: a system table whose boot and runtime services
// keep the contracts a real firmware keeps for this driver, the PCD and RAID
// service protocols, and the PCI Express configuration space. Every call
// made through its tables or protocols is recorded in order.
//
// The services have no context argument, so one Platform is active at a
// time: the most recently constructed one that still exists.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sim/CallLog.h"
#include "sim/PcieConfigSpace.h"
#include "sim/Pool.h"
#include "uefi/Protocols.h"
#include "uefi/Uefi.h"

namespace sim {

using ByteString = std::vector<std::uint8_t>;

// More firmware calls than any real boot makes (the default one makes 15): a
// driver past it is calling in a loop, and its run ends there.
inline constexpr std::size_t MaxCalls = 100000;
// How much variable data (as hex text) the log records in full; past it, a
// SetVariable record gives the data's size only, so that a driver writing
// variables in a loop cannot grow the log without bound.
inline constexpr std::uint64_t MaxLoggedData = std::uint64_t{4} << 20;

// What a failing CreateEvent leaves in its out-parameter: not a handle of any
// event, and not an address, so a caller that uses it anyway is caught.
inline const EFI_EVENT PoisonEvent = reinterpret_cast<EFI_EVENT>(0xDEADBEEFBAD0E7E0ULL);

// A service made to fail: with status, at its n-th call from when the fault
// was set (1 = the next), or at every call when n is 0. A warning status
// fails nothing: the service does its work and returns the warning in place
// of EFI_SUCCESS.
struct ServiceFault {
  EFI_STATUS status = EFI_SUCCESS;
  std::uint64_t nth = 0;
  std::uint64_t base = 0;
};

struct StoredVariable {
  UINT32 attributes = 0;
  ByteString data;
};

// One command the RAID service received: the block as passed in, and what
// the caller passed besides it.
struct RaidCommandRecord {
  UINT32 command = 0;
  ByteString block;
  UINTN reserved = 0;
  bool sameInputAndOutput = false;
};

class Platform {
public:
  Platform();
  Platform(const Platform&) = delete;
  Platform& operator=(const Platform&) = delete;
  ~Platform();

  EFI_SYSTEM_TABLE* SystemTable() { return &systemTable_; }
  EFI_HANDLE ImageHandle() const { return imageHandle_; }

  // The log of calls, notify runs, platform actions and runner marks.
  const CallLog& Calls() const { return calls_; }
  // Adds a text-only mark (not a call) to the log.
  void Mark(const std::string& text);
  // Called with a record's index and content each time the log gains a
  // record or one of its records changes (a status, an output), so that a
  // reader elsewhere can follow the log as it is written. One observer at a
  // time; an empty one ends the observation.
  using CallObserver = std::function<void(std::size_t, const CallRecord&)>;
  void ObserveCalls(CallObserver observer);

  // The services of the tables the simulation does not model: each records
  // the call and returns EFI_UNSUPPORTED (or nothing). True for their names.
  static bool NotProvided(const std::string& service);

  // The protocols the code under test installed through the boot services
  // and did not uninstall, by name, in the order installed.
  std::vector<std::string> InstalledByDriver() const;
  // The first interface installed for protocol, found without a call (for
  // the simulation's own use); null when there is none.
  VOID* InstalledInterface(const EFI_GUID& protocol) const;
  // Empties the log, so that the call limit counts from here; only while no
  // call is in progress and nothing observes the log.
  void ForgetCalls() { calls_.clear(); }
  // The image handle's loaded-image protocol, as a loader fills it in.
  EFI_LOADED_IMAGE_PROTOCOL* LoadedImage() { return &loadedImage_; }

  // Protocols. InstallProtocol is the platform's own install on a new handle;
  // it is logged as a platform action and signals every event registered for
  // the protocol.
  void InstallProtocol(const EFI_GUID& protocol, VOID* interface);
  PCD_PROTOCOL* PcdInterface() { return &pcd_; }
  RAID_SERVICE_PROTOCOL* RaidInterface() { return &raid_; }
  // An interface to install for the enumeration-complete protocol.
  VOID* EnumerationCompleteInterface() { return &enumerationComplete_; }

  void SetPcdToken(UINTN token, UINT8 value) { pcdTokens_[token] = value; }
  // Byte 2 of every query's reply.
  void SetRaidCapacity(UINT8 capacity) { raidCapacity_ = capacity; }
  void SetRaidStatus(EFI_STATUS status) { raidStatus_ = status; }
  const std::vector<RaidCommandRecord>& RaidCommands() const { return raidCommands_; }
  // Entries of the add commands received, in order.
  std::vector<UINT32> AddedControllers() const;

  // Variables, kept with UEFI semantics.
  void StoreVariable(const std::u16string& name, const EFI_GUID& guid, UINT32 attributes,
                     ByteString data);
  std::optional<StoredVariable> FindVariable(const std::u16string& name,
                                             const EFI_GUID& guid) const;
  void FailGetVariable(EFI_STATUS status, std::uint64_t nth = 0);
  void FailSetVariable(EFI_STATUS status, std::uint64_t nth = 0);
  void FailCreateEvent(EFI_STATUS status, std::uint64_t nth = 0);

  // Events and task priority.
  EFI_TPL CurrentTpl() const { return tpl_; }
  // Calls that named a closed or never-created event (each one failed with
  // EFI_INVALID_PARAMETER), and TPL changes in the wrong direction.
  std::uint64_t InvalidEventUses() const { return invalidEventUses_; }
  std::uint64_t TplErrors() const { return tplErrors_; }
  std::uint64_t EventsCreated() const { return events_.size(); }
  std::uint64_t OpenEvents() const;
  std::uint64_t NotifyRuns() const { return notifyRuns_; }

  Pool& PoolMemory() { return pool_; }
  PcieConfigSpace& ConfigSpace() { return config_; }

  // The service entries, exposed for the tables; they act on the active
  // platform.
  struct Services;

private:
  struct Event {
    unsigned id = 0;
    UINT32 type = 0;
    EFI_TPL notifyTpl = 0;
    EFI_EVENT_NOTIFY notify = nullptr;
    VOID* context = nullptr;
    bool closed = false;
    bool pending = false;
  };
  struct Registration {
    EFI_GUID protocol{};
    Event* event = nullptr;
    // Interfaces installed since the registration and not yet located
    // through its key.
    std::deque<VOID*> unseen;
  };
  struct Handle {
    std::vector<std::pair<EFI_GUID, VOID*>> protocols;
  };
  struct Installed {
    EFI_GUID protocol{};
    VOID* interface = nullptr;
    // Installed through the boot services, not by the platform itself.
    bool byDriver = false;
  };
  using VariableKey = std::pair<std::u16string, std::string>;

  // Adds a record to the log and tells the observer; returns its index.
  std::size_t Append(CallRecord record);
  void Changed(std::size_t record);
  std::size_t BeginCall(const std::string& name, std::vector<CallField> fields);
  // Adds what the service hands back to the call's record.
  void AddOutput(std::size_t record, CallField field);
  // Records the call's status and returns it.
  EFI_STATUS EndCall(std::size_t record, EFI_STATUS status);
  Event* FindEvent(EFI_EVENT handle);
  CallField EventField(EFI_EVENT handle, bool output = false);
  bool Faulted(ServiceFault& fault, std::uint64_t& calls, EFI_STATUS* status);
  EFI_STATUS Install(EFI_HANDLE* handle, const EFI_GUID& protocol, VOID* interface,
                     bool byDriver = false);
  EFI_STATUS Uninstall(EFI_HANDLE handle, const EFI_GUID& protocol, VOID* interface);
  Handle* FindHandle(EFI_HANDLE handle);
  CallField HandleField(EFI_HANDLE handle);
  void Signal(Event* event);
  void DispatchNotifies();
  // The variable services' work once their arguments are checked.
  EFI_STATUS ReadVariable(const std::u16string& name, const EFI_GUID& guid, UINT32* attributes,
                          UINTN* dataSize, VOID* data) const;
  EFI_STATUS WriteVariable(const std::u16string& name, const EFI_GUID& guid, UINT32 attributes,
                           UINTN dataSize, const UINT8* data);
  static VariableKey KeyOf(const std::u16string& name, const EFI_GUID& guid);

  EFI_SYSTEM_TABLE systemTable_{};
  EFI_BOOT_SERVICES bootServices_{};
  EFI_RUNTIME_SERVICES runtimeServices_{};
  PCD_PROTOCOL pcd_{};
  RAID_SERVICE_PROTOCOL raid_{};
  UINT64 enumerationComplete_ = 0;
  EFI_LOADED_IMAGE_PROTOCOL loadedImage_{};
  EFI_HANDLE imageHandle_ = nullptr;

  CallLog calls_;
  CallObserver observer_;
  unsigned depth_ = 0;

  std::deque<Handle> handles_;
  std::vector<Installed> installed_;
  // A list, so that the registration keys handed out (element addresses)
  // stay valid when CloseEvent drops another event's registration.
  std::list<Registration> registrations_;

  std::deque<Event> events_;
  std::vector<Event*> queue_;
  EFI_TPL tpl_ = TPL_APPLICATION;
  std::uint64_t invalidEventUses_ = 0;
  std::uint64_t tplErrors_ = 0;
  std::uint64_t notifyRuns_ = 0;

  std::map<VariableKey, StoredVariable> variables_;
  ServiceFault getVariableFault_;
  ServiceFault setVariableFault_;
  ServiceFault createEventFault_;
  std::uint64_t getVariableCalls_ = 0;
  std::uint64_t setVariableCalls_ = 0;
  std::uint64_t createEventCalls_ = 0;
  std::uint64_t loggedData_ = 0;

  std::map<UINTN, UINT8> pcdTokens_;
  UINT8 raidCapacity_ = 0;
  EFI_STATUS raidStatus_ = EFI_SUCCESS;
  std::vector<RaidCommandRecord> raidCommands_;

  Pool pool_;
  PcieConfigSpace config_;
  Platform* previous_ = nullptr;
};

} // namespace sim
