// Fuzzes the RAID-mode driver against a scripted firmware: the stored
// variable's bytes and the statuses of the variable calls, the PCD byte, which
// protocols are installed and when, the event calls, the RAID service's
// replies and the contents of PCI Express configuration space.
//
// Input (missing bytes read as zero):
//   byte 0      GetVariable: 0-1 stored (the data is bytes 2-17, its size byte
//               1 mod 17; more than 8 bytes gives EFI_BUFFER_TOO_SMALL),
//               2 EFI_NOT_FOUND, 3 EFI_DEVICE_ERROR, 4 EFI_SECURITY_VIOLATION
//   bytes 18-19 the statuses of the first and second SetVariable (see
//               Statuses)
//   byte 20     the PCD byte (token 119)
//   byte 21     bit 0 PCD protocol missing, bit 1 PCD interface null, bit 2
//               CreateEvent fails, bit 3 enumeration complete installed at
//               the first signal, bit 4 installed afterwards, bit 5 RAID
//               service missing until then, bit 6 RAID interface null
//   bytes 22-45 the reply block of every query (byte 24 is the capacity)
//   byte 46     status of the RAID commands (ignored by the driver)
//   byte 47     a run of that many NVM Express functions (at most 63) from
//               bus byte 48, device/function byte 49, revision byte 50
//   then        entries of 10 bytes: bus, device/function, register 0,
//               register 8 (buses are taken mod 64; bus 0 is never mapped)
//
// The configuration-space window is ordinary memory at the compile-time
// QEV_PCIE_CONFIG_BASE: buses 1 to 63 readable, every other bus's region
// inaccessible, so a read outside the scanned buses faults.
//
// Checks: every call's arguments, the variable writes and the entry's status
// against the driver's rules, no event used after CloseEvent or when
// CreateEvent failed, and the exact sequence of RAID commands for the
// controllers that the scan must find.
//
// Why a scripted firmware of its own rather than the simulation (sim/): the
// simulation keeps each service's UEFI contract and logs every call, which
// costs allocations and strings per call, and it serves configuration reads
// through page faults, which libFuzzer's own signal handling and speed do not
// suit. The fuzzer needs the opposite: services that misbehave on purpose
// (null interfaces, protocols that appear late, any status), a plain
// memory window at a base of its own, and nothing but the checks above per
// call. What is shared is the driver and its headers (the command codes, the
// block size, the variable's name and GUID), so both check the same driver.

#include <sys/mman.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "driver/RaidModeDriver.h"
#include "fuzz/FuzzSupport.h"
#include "host/ModuleGlobalsReset.h"
#include "lib/memory/GuidEquals.h"
#include "uefi/ModuleGlobals.h"
#include "uefi/PcieConfig.h"

namespace {

using qevfuzz::ByteReader;

constexpr EFI_STATUS Statuses[] = {EFI_SUCCESS,      EFI_WRITE_PROTECTED,   EFI_OUT_OF_RESOURCES,
                                   EFI_DEVICE_ERROR, EFI_INVALID_PARAMETER, EFI_SECURITY_VIOLATION,
                                   EFI_NOT_FOUND};
constexpr UINTN BusWindow = 1 << 20;
constexpr UINTN ScannedWindow = 64 * BusWindow;
constexpr UINTN WholeWindow = 256 * BusWindow;

struct Command {
  UINT32 Code;
  UINT32 Entry;
};

// What one input scripts, and what the driver did with it.
struct Script {
  UINT8 readMode = 0;
  UINT8 stored[16] = {};
  UINTN storedSize = 0;
  EFI_STATUS setStatus[2] = {};
  UINT8 pcdByte = 0;
  bool pcdMissing = false, pcdNull = false, createEventFails = false;
  bool enumerationNow = false, enumerationLater = false, raidLate = false, raidNull = false;
  UINT8 reply[RaidCommandBlockSize] = {};
  EFI_STATUS raidStatus = EFI_SUCCESS;

  // Observed.
  int getCalls = 0;
  std::vector<UINT64> writes;
  int createCalls = 0;
  bool eventOpen = false, eventClosed = false;
  int notifyRuns = 0;
  std::vector<Command> commands;
  bool enumerationInstalled = false, raidInstalled = false;
};

Script* script = nullptr;
int eventObject; // the address is the event handle
EFI_EVENT_NOTIFY notifyFunction = nullptr;
VOID* notifyContext = nullptr;

EFI_STATUS EFIAPI GetVariable(const CHAR16* name, const EFI_GUID* guid, UINT32* attributes,
                              UINTN* dataSize, VOID* data) {
  QEV_FUZZ_CHECK(name != nullptr &&
                 std::memcmp(name, RaidModeVariableName, sizeof RaidModeVariableName) == 0);
  QEV_FUZZ_CHECK(guid != nullptr && GuidEquals(*guid, RaidModeVariableGuid));
  QEV_FUZZ_CHECK(dataSize != nullptr && *dataSize == RaidModeVariableSize && data != nullptr);
  ++script->getCalls;
  switch (script->readMode) {
  case 2:
    return EFI_NOT_FOUND;
  case 3:
    return EFI_DEVICE_ERROR;
  case 4:
    return EFI_SECURITY_VIOLATION;
  default:
    break;
  }
  if (script->storedSize > *dataSize) {
    *dataSize = script->storedSize;
    return EFI_BUFFER_TOO_SMALL;
  }
  std::memcpy(data, script->stored, script->storedSize); // the driver's buffer must hold it
  *dataSize = script->storedSize;
  if (attributes != nullptr) {
    *attributes = RaidModeVariableAttributes;
  }
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI SetVariable(const CHAR16* name, const EFI_GUID* guid, UINT32 attributes,
                              UINTN dataSize, const VOID* data) {
  QEV_FUZZ_CHECK(name != nullptr &&
                 std::memcmp(name, RaidModeVariableName, sizeof RaidModeVariableName) == 0);
  QEV_FUZZ_CHECK(guid != nullptr && GuidEquals(*guid, RaidModeVariableGuid));
  QEV_FUZZ_CHECK(attributes == RaidModeVariableAttributes);
  QEV_FUZZ_CHECK(dataSize == RaidModeVariableSize && data != nullptr);
  QEV_FUZZ_CHECK(script->writes.size() < 2);
  UINT64 value;
  std::memcpy(&value, data, sizeof value);
  QEV_FUZZ_CHECK(value == RaidModeOff || value == RaidModeOn);
  EFI_STATUS status = script->setStatus[script->writes.size()];
  script->writes.push_back(value);
  return status;
}

UINT8 EFIAPI PcdGet8(UINTN token) {
  QEV_FUZZ_CHECK(token == RaidModePcdToken);
  return script->pcdByte;
}

PCD_PROTOCOL pcdProtocol = {nullptr, PcdGet8};

EFI_STATUS EFIAPI RaidServiceCommand(RAID_SERVICE_PROTOCOL* self, UINTN reserved, UINT32 command,
                                     VOID* input, VOID* output);
RAID_SERVICE_PROTOCOL raidProtocol = {nullptr, nullptr, nullptr, RaidServiceCommand};

EFI_STATUS EFIAPI RaidServiceCommand(RAID_SERVICE_PROTOCOL* self, UINTN reserved, UINT32 command,
                                     VOID* input, VOID* output) {
  QEV_FUZZ_CHECK(self == &raidProtocol && reserved == 0);
  QEV_FUZZ_CHECK(input != nullptr && input == output);
  UINT8* block = static_cast<UINT8*>(input);
  UINT8 copy[RaidCommandBlockSize];
  std::memcpy(copy, block, sizeof copy); // the whole block must be readable
  QEV_FUZZ_CHECK(command == RaidCommandQuery || command == RaidCommandAddController);
  std::size_t zeroFrom = command == RaidCommandQuery ? 0 : 4;
  for (std::size_t i = zeroFrom; i < sizeof copy; ++i) {
    QEV_FUZZ_CHECK(copy[i] == 0);
  }
  UINT32 entry = static_cast<UINT32>(copy[0] | copy[1] << 8 | copy[2] << 16 | copy[3] << 24);
  script->commands.push_back({command, command == RaidCommandAddController ? entry : 0});
  if (command == RaidCommandQuery) {
    std::memcpy(block, script->reply, sizeof script->reply);
  }
  return script->raidStatus;
}

EFI_STATUS EFIAPI LocateProtocol(const EFI_GUID* protocol, VOID* registration, VOID** interface) {
  QEV_FUZZ_CHECK(protocol != nullptr && interface != nullptr && registration == nullptr);
  if (GuidEquals(*protocol, PcdProtocolGuid)) {
    if (script->pcdMissing) {
      return EFI_NOT_FOUND;
    }
    *interface = script->pcdNull ? nullptr : &pcdProtocol;
    return EFI_SUCCESS;
  }
  if (GuidEquals(*protocol, PciEnumerationCompleteProtocolGuid)) {
    if (!script->enumerationInstalled) {
      return EFI_NOT_FOUND;
    }
    *interface = nullptr; // the protocol has no members
    return EFI_SUCCESS;
  }
  if (GuidEquals(*protocol, RaidServiceProtocolGuid)) {
    if (!script->raidInstalled) {
      return EFI_NOT_FOUND;
    }
    *interface = script->raidNull ? nullptr : &raidProtocol;
    return EFI_SUCCESS;
  }
  qevfuzz::Fail(__FILE__, __LINE__, "LocateProtocol for an unknown protocol");
}

void RunNotify() {
  QEV_FUZZ_CHECK(notifyFunction != nullptr);
  ++script->notifyRuns;
  notifyFunction(&eventObject, notifyContext);
}

EFI_STATUS EFIAPI CreateEvent(UINT32 type, EFI_TPL tpl, EFI_EVENT_NOTIFY notify, VOID* context,
                              EFI_EVENT* event) {
  QEV_FUZZ_CHECK(script->createCalls++ == 0);
  QEV_FUZZ_CHECK(type == EVT_NOTIFY_SIGNAL && tpl == TPL_CALLBACK);
  QEV_FUZZ_CHECK(notify != nullptr && event != nullptr);
  if (script->createEventFails) {
    return EFI_OUT_OF_RESOURCES;
  }
  notifyFunction = notify;
  notifyContext = context;
  script->eventOpen = true;
  *event = &eventObject;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI RegisterProtocolNotify(const EFI_GUID* protocol, EFI_EVENT event,
                                         VOID** registration) {
  QEV_FUZZ_CHECK(protocol != nullptr && GuidEquals(*protocol, PciEnumerationCompleteProtocolGuid));
  QEV_FUZZ_CHECK(script->eventOpen && event == &eventObject && registration != nullptr);
  *registration = &eventObject;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI SignalEvent(EFI_EVENT event) {
  QEV_FUZZ_CHECK(script->eventOpen && event == &eventObject);
  RunNotify(); // the entry runs below TPL_CALLBACK, so the notify runs at once
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI CloseEvent(EFI_EVENT event) {
  QEV_FUZZ_CHECK(script->eventOpen && event == &eventObject);
  script->eventOpen = false;
  script->eventClosed = true;
  return EFI_SUCCESS;
}

sim::Pool* activePool = nullptr;
EFI_STATUS EFIAPI AllocatePool(EFI_MEMORY_TYPE type, UINTN size, VOID** block) {
  return activePool->Allocate(type, size, block);
}
EFI_STATUS EFIAPI FreePool(VOID* block) {
  return activePool->Free(block);
}

// Configuration space.
UINT8* window = nullptr;
std::vector<UINT32*> touched;

UINT32* Register(UINT32 bus, UINT32 devfn, UINT32 reg) {
  return reinterpret_cast<UINT32*>(window + bus * BusWindow + (devfn >> 3) * 0x8000 +
                                   (devfn & 7) * 0x1000 + reg);
}

void SetRegister(UINT32 bus, UINT32 devfn, UINT32 reg, UINT32 value) {
  UINT32* address = Register(bus, devfn, reg);
  *address = value;
  touched.push_back(address);
}

// The controllers the scan must report, by the walk's order and its limit.
std::vector<UINT32> ExpectedControllers() {
  std::vector<UINT32> found;
  for (UINT32 bus = 1; bus <= 63; ++bus) {
    for (UINT32 devfn = 0; devfn < 256; ++devfn) {
      if (*Register(bus, devfn, 0) == 0xFFFFFFFF) {
        continue;
      }
      if ((*Register(bus, devfn, PcieClassCodeRegister) & PcieClassCodeMask) ==
          NvmExpressClassCode) {
        found.push_back(bus << 8 | devfn);
        if (found.size() == MaxNvmeControllers) {
          return found;
        }
      }
    }
  }
  return found;
}

void MapWindow() {
  void* base = reinterpret_cast<void*>(static_cast<UINTN>(PcieConfigBase));
  void* mapped = mmap(base, WholeWindow, PROT_NONE,
                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED_NOREPLACE, -1, 0);
  if (mapped != base) {
    std::perror("fuzz_driver: mapping the configuration-space window");
    std::abort();
  }
  window = static_cast<UINT8*>(mapped);
  if (mprotect(window + BusWindow, ScannedWindow - BusWindow, PROT_READ | PROT_WRITE) != 0) {
    std::perror("fuzz_driver: mprotect");
    std::abort();
  }
  std::memset(window + BusWindow, 0xFF, ScannedWindow - BusWindow);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  MapWindow();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ByteReader reader(data, size);
  Script s;
  s.readMode = reader.U8() % 5;
  s.storedSize = reader.U8() % 17;
  for (UINT8& byte : s.stored) {
    byte = reader.U8();
  }
  s.setStatus[0] = Statuses[reader.U8() % (sizeof Statuses / sizeof Statuses[0])];
  s.setStatus[1] = Statuses[reader.U8() % (sizeof Statuses / sizeof Statuses[0])];
  s.pcdByte = reader.U8();
  UINT8 options = reader.U8();
  s.pcdMissing = options & 1;
  s.pcdNull = options & 2;
  s.createEventFails = options & 4;
  s.enumerationNow = options & 8;
  s.enumerationLater = options & 16;
  s.raidLate = options & 32;
  s.raidNull = options & 64;
  for (UINT8& byte : s.reply) {
    byte = reader.U8();
  }
  s.raidStatus = Statuses[reader.U8() % (sizeof Statuses / sizeof Statuses[0])];

  UINT32 run = reader.U8() % 64;
  UINT32 runBus = reader.U8() % 64;
  UINT32 runDevfn = reader.U8();
  UINT8 revision = reader.U8();
  for (UINT32 i = 0; i < run; ++i) {
    UINT32 linear = (runBus << 8 | runDevfn) + i;
    UINT32 bus = (linear >> 8) % 64;
    if (bus != 0) {
      SetRegister(bus, linear & 0xFF, 0, 0xA8088086);
      SetRegister(bus, linear & 0xFF, PcieClassCodeRegister, NvmExpressClassCode | revision);
    }
  }
  while (reader.Remaining() >= 10) {
    UINT32 bus = reader.U8() % 64;
    UINT32 devfn = reader.U8();
    UINT32 reg0 = reader.U32();
    UINT32 reg8 = reader.U32();
    if (bus != 0) {
      SetRegister(bus, devfn, 0, reg0);
      SetRegister(bus, devfn, PcieClassCodeRegister, reg8);
    }
  }
  std::vector<UINT32> controllers = ExpectedControllers();

  qevfuzz::PoolScope poolScope;
  activePool = &poolScope.Pool();
  EFI_BOOT_SERVICES boot{};
  boot.AllocatePool = AllocatePool;
  boot.FreePool = FreePool;
  boot.CreateEvent = CreateEvent;
  boot.RegisterProtocolNotify = RegisterProtocolNotify;
  boot.SignalEvent = SignalEvent;
  boot.CloseEvent = CloseEvent;
  boot.LocateProtocol = LocateProtocol;
  EFI_RUNTIME_SERVICES runtime{};
  runtime.GetVariable = GetVariable;
  runtime.SetVariable = SetVariable;
  EFI_SYSTEM_TABLE system{};
  system.BootServices = &boot;
  system.RuntimeServices = &runtime;

  script = &s;
  notifyFunction = nullptr;
  EFI_BOOT_SERVICES* poolServices = ModuleBootServices;
  host::ResetModuleGlobals(); // a fresh load of the driver
  s.enumerationInstalled = s.enumerationNow;
  s.raidInstalled = !s.raidLate;
  EFI_STATUS status = RaidModeDriverEntry(reinterpret_cast<EFI_HANDLE>(&system), &system);
  QEV_FUZZ_CHECK(ModuleSystemTable == &system && ModuleBootServices == &boot &&
                 ModuleRuntimeServices == &runtime);
  std::size_t notifyAtEntry = s.notifyRuns;
  std::vector<Command> commandsAtEntry = s.commands;
  if (s.eventOpen && s.enumerationLater) {
    // The protocol (and a late RAID service) is installed after the entry.
    s.enumerationInstalled = true;
    s.raidInstalled = true;
    RunNotify();
  }
  if (s.eventOpen && s.enumerationLater) {
    RunNotify(); // a second instance is installed; the event is closed now or stays armed
  }
  ModuleBootServices = poolServices;

  // The expected variable flow.
  QEV_FUZZ_CHECK(s.getCalls == 1);
  std::vector<UINT64> expectedWrites;
  EFI_STATUS expectedStatus = EFI_SUCCESS;
  bool armed = false;
  bool decided = true; // false where the outcome is the implementer's choice
  bool stop = false;
  bool known = true;
  UINT64 stored = 0;
  if (s.readMode == 2) {
    expectedWrites.push_back(RaidModeOff);
    expectedStatus = s.setStatus[0];
    stop = EFI_ERROR(expectedStatus);
  } else if (s.readMode >= 3 || s.storedSize > 8) {
    known = false;
    expectedStatus = s.readMode == 3   ? EFI_DEVICE_ERROR
                     : s.readMode == 4 ? EFI_SECURITY_VIOLATION
                                       : EFI_BUFFER_TOO_SMALL;
  } else {
    std::memcpy(&stored, s.stored, s.storedSize);
    decided = s.storedSize == 8; // the bytes past a short read are the implementer's choice
  }
  if (!stop && (s.pcdMissing || s.pcdNull)) {
    expectedStatus = EFI_NOT_FOUND;
    stop = true;
  }
  if (!stop) {
    UINT64 desired = s.pcdByte == RaidModePcdOn ? RaidModeOn : RaidModeOff;
    if (!known || stored != desired) {
      expectedWrites.push_back(desired);
      expectedStatus = s.setStatus[expectedWrites.size() - 1];
      stop = EFI_ERROR(expectedStatus);
    }
    armed = !stop && (desired & RaidModeHandOffBit) != 0;
  }
  if (decided) {
    QEV_FUZZ_CHECK(s.writes == expectedWrites);
    QEV_FUZZ_CHECK(status == expectedStatus);
    QEV_FUZZ_CHECK(s.createCalls == (armed ? 1 : 0));
  } else {
    // Whatever the choice, a write carries the desired value and its status
    // is returned; RAID mode arms the hand-off unless a write failed.
    QEV_FUZZ_CHECK(s.writes.size() <= 1);
    UINT64 desired = s.pcdByte == RaidModePcdOn ? RaidModeOn : RaidModeOff;
    if (!s.pcdMissing && !s.pcdNull) {
      QEV_FUZZ_CHECK(s.writes.empty() || s.writes[0] == desired);
      bool failed = !s.writes.empty() && EFI_ERROR(s.setStatus[0]);
      QEV_FUZZ_CHECK(status == (s.writes.empty() ? EFI_SUCCESS : s.setStatus[0]));
      armed = !failed && (desired & RaidModeHandOffBit) != 0;
      QEV_FUZZ_CHECK(s.createCalls == (armed ? 1 : 0));
    } else {
      QEV_FUZZ_CHECK(s.writes.empty() && status == EFI_NOT_FOUND && s.createCalls == 0);
      armed = false;
    }
  }

  // The hand-off: it happens at the first notify run that finds both protocols.
  bool created = armed && !s.createEventFails;
  QEV_FUZZ_CHECK(notifyAtEntry == (created ? 1u : 0u));
  bool readyAtSignal = s.enumerationNow && !s.raidLate && !s.raidNull;
  bool readyLater = s.enumerationLater && !s.raidNull;
  bool handedOff = created && (readyAtSignal || readyLater);
  QEV_FUZZ_CHECK(s.eventClosed == handedOff);
  QEV_FUZZ_CHECK(s.eventOpen == (created && !handedOff));
  if (created && !readyAtSignal) {
    QEV_FUZZ_CHECK(commandsAtEntry.empty());
  }
  std::vector<Command> expected;
  if (handedOff && !controllers.empty()) {
    expected.push_back({RaidCommandQuery, 0});
    if (s.reply[RaidQueryCapacityOffset] >= controllers.size()) {
      for (UINT32 entry : controllers) {
        expected.push_back({RaidCommandAddController, entry});
      }
      expected.push_back({RaidCommandQuery, 0});
    }
  }
  QEV_FUZZ_CHECK(s.commands.size() == expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    QEV_FUZZ_CHECK(s.commands[i].Code == expected[i].Code);
    QEV_FUZZ_CHECK(s.commands[i].Entry == expected[i].Entry);
  }

  for (UINT32* address : touched) {
    *address = 0xFFFFFFFF;
  }
  touched.clear();
  script = nullptr;
  return 0;
}
