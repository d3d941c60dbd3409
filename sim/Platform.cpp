#include "sim/Platform.h"

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "host/Crc32.h"
#include "host/HexText.h"
#include "lib/memory/GuidEquals.h"
#include "lib/memory/Unaligned.h"
#include "sim/FaultGuard.h"
#include "sim/UefiNames.h"
#include "uefi/Protocols.h"

namespace sim {

namespace {

// The table functions get no context argument, so this is how they find their model. A Platform
// must be alive whenever one of them is called.
Platform* activePlatform = nullptr;

constexpr UINT64 SystemTableSignature = 0x5453595320494249ULL;     // "IBI SYST"
constexpr UINT64 BootServicesSignature = 0x56524553544F4F42ULL;    // "BOOTSERV"
constexpr UINT64 RuntimeServicesSignature = 0x56524553544E5552ULL; // "RUNTSERV"
// The major version is in the upper half and the minor in the lower: 0x00020046, which UEFI reads
// as 2.7.
constexpr UINT32 TableRevision = (2 << 16) | 70;
// Longest variable name read, in CHAR16 units, so that a name without its
// terminating zero cannot run the simulation off into memory.
constexpr std::size_t MaxNameLength = 1024;
// The largest variable the platform stores, as a firmware's variable store
// limits it; a write of more is refused before any of its data is read.
constexpr UINTN MaxVariableSize = 64 * 1024;

template <typename Table>
void SealHeader(Table& table, UINT64 signature) {
  table.Hdr.Signature = signature;
  table.Hdr.Revision = TableRevision;
  table.Hdr.HeaderSize = sizeof(Table);
  table.Hdr.CRC32 = 0;
  table.Hdr.CRC32 = host::Crc32(reinterpret_cast<const std::uint8_t*>(&table), sizeof(Table));
}

// The name must not be null; callers test for that first. A name that reaches the limit is cut to
// its first 1024 units.
std::u16string ReadName(const CHAR16* name) {
  std::u16string text;
  for (std::size_t i = 0; i < MaxNameLength && name[i] != 0; ++i) {
    text += name[i];
  }
  return text;
}

// The name for the log: ASCII as it is, any other unit as '?'.
std::string NameText(const std::u16string& name) {
  std::string text;
  for (char16_t unit : name) {
    text += unit >= 0x20 && unit < 0x7F ? static_cast<char>(unit) : '?';
  }
  return text;
}

// The output flag separates what a service gave back from what the caller passed in.
CallField Number(const std::string& key, std::uint64_t value, bool output = false) {
  return {key, value, FieldStyle::Decimal, output, {}};
}

// A number shown with its name.
CallField Named(const std::string& key, std::uint64_t value, std::string name,
                FieldStyle style = FieldStyle::Decimal, bool output = false) {
  return {key, value, style, output, std::move(name)};
}

CallField Tpl(const std::string& key, EFI_TPL tpl, bool output = false) {
  return Named(key, tpl, TplName(tpl), FieldStyle::Decimal, output);
}

CallField Text(const std::string& key, std::string value, bool output = false) {
  return {key, std::move(value), FieldStyle::Text, output, {}};
}

// The attributes SetVariable accepts.
constexpr UINT32 VariableAccess =
    EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;

// A warning made to come back from a service means the work was done: the
// warning replaces success, an error of the work itself stays.
EFI_STATUS WithWarning(EFI_STATUS status, EFI_STATUS warning) {
  // With nothing injected the warning argument is EFI_SUCCESS, and the status passes through
  // unchanged.
  return status == EFI_SUCCESS ? warning : status;
}

// What CreateEvent refuses: no out-parameter, both notify kinds at once, or
// a notify kind without a routine or at a TPL other than TPL_CALLBACK or
// TPL_NOTIFY.
EFI_STATUS CheckEventRequest(UINT32 type, EFI_TPL notifyTpl, EFI_EVENT_NOTIFY notify,
                             EFI_EVENT* event) {
  // An event with neither notify kind leaves this at 0, and its routine and TPL are then accepted
  // unchecked, since they are not used.
  const UINT32 notifyKinds = type & (EVT_NOTIFY_SIGNAL | EVT_NOTIFY_WAIT);
  if (event == nullptr || notifyKinds == (EVT_NOTIFY_SIGNAL | EVT_NOTIFY_WAIT)) {
    return EFI_INVALID_PARAMETER;
  }
  // DispatchNotifies calls the routine without a null test, so it relies on this check for each
  // event that can be queued.
  if (notifyKinds != 0 &&
      (notify == nullptr || (notifyTpl != TPL_CALLBACK && notifyTpl != TPL_NOTIFY))) {
    return EFI_INVALID_PARAMETER;
  }
  return EFI_SUCCESS;
}

// A service's name as a template argument.
template <std::size_t Size>
struct SlotName {
  char text[Size];
  constexpr SlotName(const char (&name)[Size]) {
    for (std::size_t i = 0; i < Size; ++i) {
      text[i] = name[i];
    }
  }
};

// The slots of the boot and runtime services the simulation does not model.
#define QEV_BOOT_NOT_PROVIDED(X)                                                                   \
  X(AllocatePages)                                                                                 \
  X(FreePages)                                                                                     \
  X(GetMemoryMap)                                                                                  \
  X(SetTimer)                                                                                      \
  X(WaitForEvent)                                                                                  \
  X(CheckEvent)                                                                                    \
  X(ReinstallProtocolInterface)                                                                    \
  X(LocateHandle)                                                                                  \
  X(LocateDevicePath)                                                                              \
  X(InstallConfigurationTable)                                                                     \
  X(LoadImage)                                                                                     \
  X(StartImage)                                                                                    \
  X(Exit)                                                                                          \
  X(UnloadImage)                                                                                   \
  X(ExitBootServices)                                                                              \
  X(GetNextMonotonicCount)                                                                         \
  X(Stall)                                                                                         \
  X(SetWatchdogTimer)                                                                              \
  X(ConnectController)                                                                             \
  X(DisconnectController)                                                                          \
  X(OpenProtocol)                                                                                  \
  X(CloseProtocol)                                                                                 \
  X(OpenProtocolInformation)                                                                       \
  X(ProtocolsPerHandle)                                                                            \
  X(LocateHandleBuffer)                                                                            \
  X(CalculateCrc32)                                                                                \
  X(CopyMem)                                                                                       \
  X(SetMem)                                                                                        \
  X(CreateEventEx)
#define QEV_RUNTIME_NOT_PROVIDED(X)                                                                \
  X(GetTime)                                                                                       \
  X(SetTime)                                                                                       \
  X(GetWakeupTime)                                                                                 \
  X(SetWakeupTime)                                                                                 \
  X(SetVirtualAddressMap)                                                                          \
  X(ConvertPointer)                                                                                \
  X(GetNextVariableName)                                                                           \
  X(GetNextHighMonotonicCount)                                                                     \
  X(ResetSystem)                                                                                   \
  X(UpdateCapsule)                                                                                 \
  X(QueryCapsuleCapabilities)                                                                      \
  X(QueryVariableInfo)

#define QEV_SLOT_NAME(Slot) #Slot,
constexpr const char* NotProvidedNames[] = {QEV_BOOT_NOT_PROVIDED(QEV_SLOT_NAME)
                                                QEV_RUNTIME_NOT_PROVIDED(QEV_SLOT_NAME)};
#undef QEV_SLOT_NAME

// Most GUID and interface pairs one multiple-interface call takes.
constexpr std::size_t MaxInterfacePairs = 64;

// The variable arguments of a service in the firmware's calling convention.
#if defined(__x86_64__)
#define QEV_EFI_VA_LIST __builtin_ms_va_list
#define QEV_EFI_VA_START __builtin_ms_va_start
#define QEV_EFI_VA_END __builtin_ms_va_end
#else
#define QEV_EFI_VA_LIST va_list
#define QEV_EFI_VA_START va_start
#define QEV_EFI_VA_END va_end
#endif

} // namespace

// The entries of the service tables and protocol interfaces. Each one logs
// the call on the active platform and keeps the UEFI contract.
struct Platform::Services {
  // The first step of every service: a guarded run whose time is up, or
  // that made too many calls, ends here, before the service holds anything
  // that would be left behind.
  static Platform& Enter() {
    CheckGuardTime();
    // Marker, platform and notify records are in calls_ too and count towards the limit.
    if (activePlatform->calls_.size() >= MaxCalls) {
      EndGuardedRun(FaultKind::CallLimit);
    }
    return *activePlatform;
  }

  // The old TPL is returned even when the request is refused. At TPL 16 a request for 8 is counted
  // as an error and the TPL stays 16; a request for 16 is allowed.
  static EFI_TPL EFIAPI RaiseTPL(EFI_TPL newTpl) {
    Platform& p = Enter();
    const std::size_t call = p.BeginCall("RaiseTPL", {Tpl("tpl", newTpl)});
    const EFI_TPL old = p.tpl_;
    if (newTpl < old || newTpl > TPL_HIGH_LEVEL) {
      ++p.tplErrors_;
    } else {
      p.tpl_ = newTpl;
    }
    p.AddOutput(call, Tpl("old", old, true));
    return old;
  }

  // Lowers the TPL first and dispatches afterwards, because an event is due only when its notify
  // TPL is above the current one. With an event of notify TPL 8 pending, restoring from 16 to 8
  // leaves it waiting, while restoring to 4 runs it inside this call.
  static VOID EFIAPI RestoreTPL(EFI_TPL oldTpl) {
    Platform& p = Enter();
    p.BeginCall("RestoreTPL", {Tpl("tpl", oldTpl)});
    // A restore to a higher TPL than the current one is only counted; neither the TPL nor the
    // queue changes.
    if (oldTpl > p.tpl_) {
      ++p.tplErrors_;
      return;
    }
    p.tpl_ = oldTpl;
    p.DispatchNotifies();
  }

  static EFI_STATUS EFIAPI AllocatePool(EFI_MEMORY_TYPE type, UINTN size, VOID** buffer) {
    Platform& p = Enter();
    const std::size_t call = p.BeginCall(
        "AllocatePool", {Named("type", type, MemoryTypeName(type)), Number("size", size)});
    // The pool decides the outcome; this entry adds only the log record, which does not show the
    // buffer's address.
    const EFI_STATUS status = p.pool_.Allocate(type, size, buffer);
    return p.EndCall(call, status);
  }

  static EFI_STATUS EFIAPI FreePool(VOID* buffer) {
    Platform& p = Enter();
    const std::size_t call = p.BeginCall("FreePool", {});
    const EFI_STATUS status = p.pool_.Free(buffer);
    return p.EndCall(call, status);
  }

  // An injected error comes before the argument check and creates nothing. An injected warning
  // lets the event be created and replaces only the final success.
  static EFI_STATUS EFIAPI CreateEvent(UINT32 type, EFI_TPL notifyTpl, EFI_EVENT_NOTIFY notify,
                                       VOID* context, EFI_EVENT* event) {
    Platform& p = Enter();
    const std::size_t call =
        p.BeginCall("CreateEvent", {Named("type", type, EventTypeName(type), FieldStyle::Hex),
                                    Tpl("tpl", notifyTpl)});
    EFI_STATUS injected = EFI_SUCCESS;
    const bool failed =
        p.Faulted(p.createEventFault_, p.createEventCalls_, &injected) && EFI_ERROR(injected);
    const EFI_STATUS status = failed ? injected : CheckEventRequest(type, notifyTpl, notify, event);
    if (status != EFI_SUCCESS) {
      // The caller gets a recognisable bad handle, so that a driver which ignores the status and
      // uses it shows up in the log as "poison".
      if (event != nullptr) {
        *event = PoisonEvent;
      }
      return p.EndCall(call, status);
    }
    Event& created = p.events_.emplace_back();
    // The size is taken after the insertion, so the first event is number 1. Closed events stay in
    // the list, which keeps numbers from being given twice.
    created.id = static_cast<unsigned>(p.events_.size());
    created.type = type;
    created.notifyTpl = notifyTpl;
    created.notify = notify;
    created.context = context;
    *event = &created;
    p.AddOutput(call, p.EventField(&created, true));
    return p.EndCall(call, WithWarning(EFI_SUCCESS, injected));
  }

  static EFI_STATUS EFIAPI SignalEvent(EFI_EVENT handle) {
    Platform& p = Enter();
    const std::size_t call = p.BeginCall("SignalEvent", {p.EventField(handle)});
    Event* event = p.FindEvent(handle);
    if (event == nullptr) {
      return p.EndCall(call, EFI_INVALID_PARAMETER);
    }
    // The notify routines that the signal makes due run inside the call, as
    // they do when a firmware's SignalEvent restores the caller's TPL.
    p.Signal(event);
    return p.EndCall(call, EFI_SUCCESS);
  }

  // The event is marked, not removed. Its address stays valid for code that still holds the
  // pointer, the log can still show its number, and a later use of the handle is recognised as
  // invalid.
  static EFI_STATUS EFIAPI CloseEvent(EFI_EVENT handle) {
    Platform& p = Enter();
    const std::size_t call = p.BeginCall("CloseEvent", {p.EventField(handle)});
    Event* event = p.FindEvent(handle);
    if (event == nullptr) {
      return p.EndCall(call, EFI_INVALID_PARAMETER);
    }
    event->closed = true;
    // The flag and the queue entry must go together: pending is true exactly while the event is in
    // queue_. After this no notify of the event can start.
    event->pending = false;
    std::erase(p.queue_, event);
    std::erase_if(p.registrations_, [&](const Registration& r) { return r.event == event; });
    return p.EndCall(call, EFI_SUCCESS);
  }

  static EFI_STATUS EFIAPI InstallProtocolInterface(EFI_HANDLE* handle, const EFI_GUID* protocol,
                                                    EFI_INTERFACE_TYPE type, VOID* interface) {
    Platform& p = Enter();
    const std::size_t call =
        p.BeginCall("InstallProtocolInterface",
                    {Text("protocol", protocol == nullptr ? "null" : ProtocolName(*protocol))});
    if (handle == nullptr || protocol == nullptr || type != EFI_NATIVE_INTERFACE) {
      return p.EndCall(call, EFI_INVALID_PARAMETER);
    }
    // The status goes into the log before the registered notifies run.
    const EFI_STATUS status = p.Install(handle, *protocol, interface, true);
    return p.EndCall(call, status);
  }

  // A service the simulation does not model.
  template <typename Slot>
  struct NotProvided;
  template <typename R, typename... Arguments>
  struct NotProvided<R(EFIAPI*)(Arguments...)> {
    template <SlotName Name>
    static R EFIAPI Call(Arguments...) {
      Platform& p = Enter();
      p.EndCall(p.BeginCall(Name.text, {}), EFI_UNSUPPORTED);
      if constexpr (!std::is_void_v<R>) {
        return static_cast<R>(EFI_UNSUPPORTED);
      }
    }
  };

  static EFI_STATUS EFIAPI HandleProtocol(EFI_HANDLE handle, const EFI_GUID* protocol,
                                          VOID** interface) {
    Platform& p = Enter();
    const std::size_t call =
        p.BeginCall("HandleProtocol",
                    {p.HandleField(handle),
                     Text("protocol", protocol == nullptr ? "null" : ProtocolName(*protocol))});
    Handle* target = p.FindHandle(handle);
    if (target == nullptr || protocol == nullptr || interface == nullptr) {
      return p.EndCall(call, EFI_INVALID_PARAMETER);
    }
    for (const auto& [guid, installed] : target->protocols) {
      if (GuidEquals(guid, *protocol)) {
        *interface = installed;
        return p.EndCall(call, EFI_SUCCESS);
      }
    }
    *interface = nullptr;
    return p.EndCall(call, EFI_UNSUPPORTED);
  }

  static EFI_STATUS EFIAPI UninstallProtocolInterface(EFI_HANDLE handle, const EFI_GUID* protocol,
                                                      VOID* interface) {
    Platform& p = Enter();
    const std::size_t call =
        p.BeginCall("UninstallProtocolInterface",
                    {p.HandleField(handle),
                     Text("protocol", protocol == nullptr ? "null" : ProtocolName(*protocol))});
    if (protocol == nullptr) {
      return p.EndCall(call, EFI_INVALID_PARAMETER);
    }
    return p.EndCall(call, p.Uninstall(handle, *protocol, interface));
  }

  // The GUID and interface pairs after the first argument, up to the null
  // that ends them; false when there are more than MaxInterfacePairs.
  static bool ReadPairs(QEV_EFI_VA_LIST& arguments,
                        std::vector<std::pair<const EFI_GUID*, VOID*>>& pairs) {
    for (;;) {
      const auto* guid = __builtin_va_arg(arguments, const EFI_GUID*);
      if (guid == nullptr) {
        return true;
      }
      if (pairs.size() == MaxInterfacePairs) {
        return false;
      }
      pairs.emplace_back(guid, __builtin_va_arg(arguments, VOID*));
    }
  }

  static std::string PairNames(const std::vector<std::pair<const EFI_GUID*, VOID*>>& pairs) {
    std::string names;
    for (const auto& [guid, interface] : pairs) {
      names += (names.empty() ? "" : ", ") + ProtocolName(*guid);
    }
    return names;
  }

  static EFI_STATUS EFIAPI InstallMultipleProtocolInterfaces(EFI_HANDLE* handle, ...) {
    Platform& p = Enter();
    std::vector<std::pair<const EFI_GUID*, VOID*>> pairs;
    QEV_EFI_VA_LIST arguments;
    QEV_EFI_VA_START(arguments, handle);
    const bool bounded = ReadPairs(arguments, pairs);
    QEV_EFI_VA_END(arguments);
    const std::size_t call =
        p.BeginCall("InstallMultipleProtocolInterfaces", {Text("protocols", PairNames(pairs))});
    if (handle == nullptr || !bounded || pairs.empty()) {
      return p.EndCall(call, EFI_INVALID_PARAMETER);
    }
    // All or nothing: a pair that cannot be installed takes back the ones
    // before it.
    const EFI_HANDLE given = *handle;
    EFI_HANDLE target = given;
    for (std::size_t index = 0; index < pairs.size(); ++index) {
      const EFI_STATUS status = p.Install(&target, *pairs[index].first, pairs[index].second, true);
      if (status != EFI_SUCCESS) {
        for (std::size_t undo = 0; undo < index; ++undo) {
          p.Uninstall(target, *pairs[undo].first, pairs[undo].second);
        }
        return p.EndCall(call, status);
      }
    }
    *handle = target;
    p.AddOutput(call, p.HandleField(target));
    p.calls_[call].fields.back().output = true;
    return p.EndCall(call, EFI_SUCCESS);
  }

  static EFI_STATUS EFIAPI UninstallMultipleProtocolInterfaces(EFI_HANDLE handle, ...) {
    Platform& p = Enter();
    std::vector<std::pair<const EFI_GUID*, VOID*>> pairs;
    QEV_EFI_VA_LIST arguments;
    QEV_EFI_VA_START(arguments, handle);
    const bool bounded = ReadPairs(arguments, pairs);
    QEV_EFI_VA_END(arguments);
    const std::size_t call =
        p.BeginCall("UninstallMultipleProtocolInterfaces",
                    {p.HandleField(handle), Text("protocols", PairNames(pairs))});
    if (!bounded || pairs.empty()) {
      return p.EndCall(call, EFI_INVALID_PARAMETER);
    }
    for (std::size_t index = 0; index < pairs.size(); ++index) {
      if (p.Uninstall(handle, *pairs[index].first, pairs[index].second) != EFI_SUCCESS) {
        for (std::size_t undo = 0; undo < index; ++undo) {
          p.Install(&handle, *pairs[undo].first, pairs[undo].second, true);
        }
        return p.EndCall(call, EFI_INVALID_PARAMETER);
      }
    }
    return p.EndCall(call, EFI_SUCCESS);
  }

  // The address of the new registration is the key the driver later passes to LocateProtocol.
  // Instances installed earlier are not reported through it, because only Install fills its unseen
  // list.
  static EFI_STATUS EFIAPI RegisterProtocolNotify(const EFI_GUID* protocol, EFI_EVENT handle,
                                                  VOID** registration) {
    Platform& p = Enter();
    const std::size_t call =
        p.BeginCall("RegisterProtocolNotify",
                    {Text("protocol", protocol == nullptr ? "null" : ProtocolName(*protocol)),
                     p.EventField(handle)});
    // Looked up before the other arguments are tested, so a bad event handle is counted whatever
    // else is wrong.
    Event* event = p.FindEvent(handle);
    if (protocol == nullptr || event == nullptr || registration == nullptr) {
      return p.EndCall(call, EFI_INVALID_PARAMETER);
    }
    Registration& added = p.registrations_.emplace_back();
    added.protocol = *protocol;
    added.event = event;
    *registration = &added;
    return p.EndCall(call, EFI_SUCCESS);
  }

  static EFI_STATUS EFIAPI LocateProtocol(const EFI_GUID* protocol, VOID* registration,
                                          VOID** interface) {
    Platform& p = Enter();
    const std::size_t call =
        p.BeginCall("LocateProtocol",
                    {Text("protocol", protocol == nullptr ? "null" : ProtocolName(*protocol))});
    if (protocol == nullptr || interface == nullptr) {
      return p.EndCall(call, EFI_INVALID_PARAMETER);
    }
    *interface = nullptr;
    EFI_STATUS status = EFI_NOT_FOUND;
    if (registration != nullptr) {
      // With a registration key: the next instance installed since the
      // registration that was not located through the key yet.
      for (Registration& r : p.registrations_) {
        // The key is compared by address only and must belong to the same protocol; an unknown key
        // simply finds nothing.
        if (&r == registration && GuidEquals(r.protocol, *protocol) && !r.unseen.empty()) {
          *interface = r.unseen.front();
          // Each instance is handed out once per key. After two installations, two calls return
          // them in order and a third returns EFI_NOT_FOUND, which lets a notify routine loop
          // until then.
          r.unseen.pop_front();
          status = EFI_SUCCESS;
        }
      }
    } else {
      // The list is in installation order, so without a key the oldest instance is returned every
      // time.
      for (const Installed& entry : p.installed_) {
        if (GuidEquals(entry.protocol, *protocol)) {
          *interface = entry.interface;
          status = EFI_SUCCESS;
          break;
        }
      }
    }
    return p.EndCall(call, status);
  }

  static EFI_STATUS EFIAPI GetVariable(const CHAR16* name, const EFI_GUID* guid, UINT32* attributes,
                                       UINTN* dataSize, VOID* data) {
    Platform& p = Enter();
    // The name is read before the arguments are checked so that refused calls are logged with it
    // too; a null name is logged as empty.
    const std::u16string text = name == nullptr ? u"" : ReadName(name);
    const std::size_t call = p.BeginCall("GetVariable", {Text("name", NameText(text))});
    EFI_STATUS injected = EFI_SUCCESS;
    // An injected error ends the call here with the caller's attributes, size and buffer
    // untouched.
    if (p.Faulted(p.getVariableFault_, p.getVariableCalls_, &injected) && EFI_ERROR(injected)) {
      return p.EndCall(call, injected);
    }
    if (name == nullptr || guid == nullptr || dataSize == nullptr) {
      return p.EndCall(call, EFI_INVALID_PARAMETER);
    }
    return p.EndCall(
        call, WithWarning(p.ReadVariable(text, *guid, attributes, dataSize, data), injected));
  }

  static EFI_STATUS EFIAPI SetVariable(const CHAR16* name, const EFI_GUID* guid, UINT32 attributes,
                                       UINTN dataSize, const VOID* data) {
    Platform& p = Enter();
    const std::u16string text = name == nullptr ? u"" : ReadName(name);
    std::vector<CallField> fields = {
        Text("name", NameText(text)),
        Named("attributes", attributes, VariableAttributesName(attributes))};
    if (data != nullptr && dataSize <= MaxVariableSize && p.loggedData_ < MaxLoggedData) {
      fields.push_back(Text("data", host::BytesToHex(data, dataSize)));
      p.loggedData_ += 2 * dataSize;
    } else if (data != nullptr) {
      fields.push_back(Number("size", dataSize));
    }
    const std::size_t call = p.BeginCall("SetVariable", std::move(fields));
    EFI_STATUS injected = EFI_SUCCESS;
    if (p.Faulted(p.setVariableFault_, p.setVariableCalls_, &injected) && EFI_ERROR(injected)) {
      return p.EndCall(call, injected);
    }
    if (name == nullptr || guid == nullptr || text.empty() || (dataSize != 0 && data == nullptr) ||
        dataSize > MaxVariableSize || (attributes & ~VariableAccess) != 0 ||
        ((attributes & EFI_VARIABLE_RUNTIME_ACCESS) != 0 &&
         (attributes & EFI_VARIABLE_BOOTSERVICE_ACCESS) == 0)) {
      return p.EndCall(call, EFI_INVALID_PARAMETER);
    }
    return p.EndCall(call, WithWarning(p.WriteVariable(text, *guid, attributes, dataSize,
                                                       static_cast<const UINT8*>(data)),
                                       injected));
  }

  // The SKU is logged and nothing else: it does not change the values Get8 returns.
  static VOID EFIAPI SetSku(UINTN sku) { Enter().BeginCall("SetSku", {Number("sku", sku)}); }

  // A token with no value set reads as 0. The lookup comes first so that the record is complete
  // when it is appended.
  static UINT8 EFIAPI Get8(UINTN token) {
    Platform& p = Enter();
    auto found = p.pcdTokens_.find(token);
    const UINT8 value = found == p.pcdTokens_.end() ? 0 : found->second;
    p.BeginCall("Get8", {Number("token", token), Number("value", value, true)});
    return value;
  }

  // The input block is copied before the command acts, since input and output may be the same
  // buffer and the query writes into it. A non-null input must be readable for
  // RaidCommandBlockSize bytes, even if the call is then refused.
  static EFI_STATUS EFIAPI RaidServiceCommand(RAID_SERVICE_PROTOCOL* self, UINTN reserved,
                                              UINT32 command, VOID* input, VOID* output) {
    Platform& p = Enter();
    std::vector<CallField> fields = {
        Named("command", command, RaidCommandName(command), FieldStyle::Hex)};
    RaidCommandRecord record;
    record.command = command;
    record.reserved = reserved;
    record.sameInputAndOutput = input == output;
    if (input != nullptr) {
      const auto* bytes = static_cast<const UINT8*>(input);
      record.block.assign(bytes, bytes + RaidCommandBlockSize);
      fields.push_back(Text("block", host::BytesToHex(input, RaidCommandBlockSize)));
    }
    const std::size_t call = p.BeginCall("RaidServiceCommand", std::move(fields));
    if (self != &p.raid_ || input == nullptr || output == nullptr) {
      return p.EndCall(call, EFI_INVALID_PARAMETER);
    }
    // Recorded before the command is judged, so unsupported commands and ones answered with an
    // error status are kept as well; calls with bad arguments are not.
    p.raidCommands_.push_back(std::move(record));
    if (command != RaidCommandQuery && command != RaidCommandAddController) {
      return p.EndCall(call, EFI_UNSUPPORTED);
    }
    if (command == RaidCommandQuery) {
      // The capacity is written whatever raidStatus_ is, so a query can return both a value and an
      // error.
      static_cast<UINT8*>(output)[RaidQueryCapacityOffset] = p.raidCapacity_;
      p.AddOutput(call, Number("capacity", p.raidCapacity_, true));
    }
    return p.EndCall(call, p.raidStatus_);
  }
};

Platform::Platform() : previous_(activePlatform) {
  activePlatform = this;

  bootServices_.RaiseTPL = Services::RaiseTPL;
  bootServices_.RestoreTPL = Services::RestoreTPL;
  bootServices_.AllocatePool = Services::AllocatePool;
  bootServices_.FreePool = Services::FreePool;
  bootServices_.CreateEvent = Services::CreateEvent;
  bootServices_.SignalEvent = Services::SignalEvent;
  bootServices_.CloseEvent = Services::CloseEvent;
  bootServices_.InstallProtocolInterface = Services::InstallProtocolInterface;
  bootServices_.RegisterProtocolNotify = Services::RegisterProtocolNotify;
  bootServices_.LocateProtocol = Services::LocateProtocol;
  bootServices_.HandleProtocol = Services::HandleProtocol;
  bootServices_.UninstallProtocolInterface = Services::UninstallProtocolInterface;
  bootServices_.InstallMultipleProtocolInterfaces = Services::InstallMultipleProtocolInterfaces;
  bootServices_.UninstallMultipleProtocolInterfaces = Services::UninstallMultipleProtocolInterfaces;
#define QEV_FILL_BOOT(Slot)                                                                        \
  bootServices_.Slot = Services::NotProvided<decltype(bootServices_.Slot)>::Call<#Slot>;
  QEV_BOOT_NOT_PROVIDED(QEV_FILL_BOOT)
#undef QEV_FILL_BOOT
  SealHeader(bootServices_, BootServicesSignature);

  runtimeServices_.GetVariable = Services::GetVariable;
  runtimeServices_.SetVariable = Services::SetVariable;
#define QEV_FILL_RUNTIME(Slot)                                                                     \
  runtimeServices_.Slot = Services::NotProvided<decltype(runtimeServices_.Slot)>::Call<#Slot>;
  QEV_RUNTIME_NOT_PROVIDED(QEV_FILL_RUNTIME)
#undef QEV_FILL_RUNTIME
  SealHeader(runtimeServices_, RuntimeServicesSignature);

  systemTable_.BootServices = &bootServices_;
  systemTable_.RuntimeServices = &runtimeServices_;
  SealHeader(systemTable_, SystemTableSignature);

  pcd_.SetSku = Services::SetSku;
  pcd_.Get8 = Services::Get8;
  raid_.RaidServiceCommand = Services::RaidServiceCommand;

  imageHandle_ = &handles_.emplace_back();
  // The loader's protocol on the image handle (not logged: no call made it).
  loadedImage_.Revision = 0x1000;
  loadedImage_.SystemTable = &systemTable_;
  loadedImage_.ImageCodeType = EfiBootServicesCode;
  loadedImage_.ImageDataType = EfiBootServicesData;
  handles_.front().protocols.emplace_back(LoadedImageProtocolGuid, &loadedImage_);
}

bool Platform::NotProvided(const std::string& service) {
  return std::any_of(std::begin(NotProvidedNames), std::end(NotProvidedNames),
                     [&](const char* name) { return service == name; });
}

std::vector<std::string> Platform::InstalledByDriver() const {
  std::vector<std::string> names;
  for (const Installed& entry : installed_) {
    if (entry.byDriver) {
      names.push_back(ProtocolName(entry.protocol));
    }
  }
  return names;
}

VOID* Platform::InstalledInterface(const EFI_GUID& protocol) const {
  for (const Installed& entry : installed_) {
    if (GuidEquals(entry.protocol, protocol)) {
      return entry.interface;
    }
  }
  return nullptr;
}

Platform::Handle* Platform::FindHandle(EFI_HANDLE handle) {
  for (Handle& h : handles_) {
    if (&h == handle) {
      return &h;
    }
  }
  return nullptr;
}

CallField Platform::HandleField(EFI_HANDLE handle) {
  std::uint64_t number = 1;
  for (const Handle& h : handles_) {
    if (&h == handle) {
      return Number("handle", number);
    }
    ++number;
  }
  return Text("handle", handle == nullptr ? "null" : "unknown");
}

EFI_STATUS Platform::Uninstall(EFI_HANDLE handle, const EFI_GUID& protocol, VOID* interface) {
  Handle* target = FindHandle(handle);
  if (target == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  const auto onHandle =
      std::find_if(target->protocols.begin(), target->protocols.end(), [&](const auto& pair) {
        return GuidEquals(pair.first, protocol) && pair.second == interface;
      });
  if (onHandle == target->protocols.end()) {
    return EFI_NOT_FOUND;
  }
  target->protocols.erase(onHandle);
  const auto listed = std::find_if(installed_.begin(), installed_.end(), [&](const Installed& e) {
    return GuidEquals(e.protocol, protocol) && e.interface == interface;
  });
  if (listed != installed_.end()) {
    installed_.erase(listed);
  }
  return EFI_SUCCESS;
}

// Hands the services back to the platform that was active before. Nested platforms must therefore
// end in the reverse order of their creation.
Platform::~Platform() {
  activePlatform = previous_;
}

// Puts a note among the calls, at the nesting depth of the moment, so that a reader can tell which
// calls came before and after it.
void Platform::Mark(const std::string& text) {
  CallRecord record;
  record.kind = RecordKind::Marker;
  record.name = text;
  record.depth = depth_;
  Append(std::move(record));
}

// Replaces any earlier observer; an empty one turns reporting off. Records already in the log are
// not reported again unless they change.
void Platform::ObserveCalls(CallObserver observer) {
  observer_ = std::move(observer);
}

// Returns an index, not a reference, because nested notifies append more records before the outer
// call finishes, and growth may move the existing ones.
std::size_t Platform::Append(CallRecord record) {
  calls_.push_back(std::move(record));
  Changed(calls_.size() - 1);
  return calls_.size() - 1;
}

// The observer sees the same index again whenever its record gains something. A successful
// CreateEvent is reported three times: at its start, with the event output and with the status.
void Platform::Changed(std::size_t record) {
  if (observer_) {
    observer_(record, calls_[record]);
  }
}

// The record is appended before the service does its work, so notifies that run inside the call
// are listed after it, and a call that never returns still appears.
std::size_t Platform::BeginCall(const std::string& name, std::vector<CallField> fields) {
  CallRecord record;
  record.name = name;
  record.fields = std::move(fields);
  record.depth = depth_;
  return Append(std::move(record));
}

void Platform::AddOutput(std::size_t record, CallField field) {
  calls_[record].fields.push_back(std::move(field));
  Changed(record);
}

// Returns the status it was given, so that a service can log it and return in one statement.
EFI_STATUS Platform::EndCall(std::size_t record, EFI_STATUS status) {
  calls_[record].status = status;
  Changed(record);
  return status;
}

// Compares addresses and never reads through the handle, so any value may be passed. A null,
// unknown or closed handle adds to invalidEventUses_; call this only for a real use by the driver,
// and EventField for logging.
Platform::Event* Platform::FindEvent(EFI_EVENT handle) {
  for (Event& event : events_) {
    if (&event == handle) {
      if (event.closed) {
        break;
      }
      return &event;
    }
  }
  ++invalidEventUses_;
  return nullptr;
}

// Counts nothing and still finds closed events, so the log shows the number of an event used after
// its closing.
CallField Platform::EventField(EFI_EVENT handle, bool output) {
  if (handle == nullptr) {
    return Text("event", "null", output);
  }
  for (const Event& event : events_) {
    if (&event == handle) {
      return Number("event", event.id, output);
    }
  }
  return Text("event", handle == PoisonEvent ? "poison" : "unknown", output);
}

// Decides whether this call gets the injected status, which may be a warning, so callers test
// EFI_ERROR themselves. The status is written only on a hit; callers start it at EFI_SUCCESS.
bool Platform::Faulted(ServiceFault& fault, std::uint64_t& calls, EFI_STATUS* status) {
  // Counted even with no fault set, because the base of a later fault is taken from this counter.
  ++calls;
  if (fault.status == EFI_SUCCESS) {
    return false;
  }
  // An nth of 0 hits every call. Otherwise it counts from the moment the fault was set: set after
  // 5 calls with nth 3, it hits the 8th call and no other.
  if (fault.nth != 0 && calls != fault.base + fault.nth) {
    return false;
  }
  *status = fault.status;
  return true;
}

// Replaces the earlier fault and counts nth from now, so nth 1 means the next call. EFI_SUCCESS as
// the status switches injection off.
void Platform::FailGetVariable(EFI_STATUS status, std::uint64_t nth) {
  getVariableFault_ = {status, nth, getVariableCalls_};
}

void Platform::FailSetVariable(EFI_STATUS status, std::uint64_t nth) {
  setVariableFault_ = {status, nth, setVariableCalls_};
}

void Platform::FailCreateEvent(EFI_STATUS status, std::uint64_t nth) {
  createEventFault_ = {status, nth, createEventCalls_};
}

// Counts the events created and not yet closed, which shows what a driver left behind.
std::uint64_t Platform::OpenEvents() const {
  return static_cast<std::uint64_t>(
      std::count_if(events_.begin(), events_.end(), [](const Event& e) { return !e.closed; }));
}

// An installation by the platform itself, logged as such and not as a driver call. Notifies due at
// the current TPL run before it returns, and their records follow this one.
void Platform::InstallProtocol(const EFI_GUID& protocol, VOID* interface) {
  CallRecord record;
  record.kind = RecordKind::Platform;
  record.name = "InstallProtocol";
  record.fields.push_back(Text("protocol", ProtocolName(protocol)));
  record.depth = depth_;
  Append(std::move(record));
  EFI_HANDLE handle = nullptr;
  // The status can be dropped: a null handle gets a fresh entry, and Install refuses only unknown
  // handles and duplicates on an existing one.
  Install(&handle, protocol, interface);
}

EFI_STATUS Platform::Install(EFI_HANDLE* handle, const EFI_GUID& protocol, VOID* interface,
                             bool byDriver) {
  Handle* target = nullptr;
  if (*handle == nullptr) {
    target = &handles_.emplace_back();
  } else {
    for (Handle& h : handles_) {
      if (&h == *handle) {
        target = &h;
      }
    }
    if (target == nullptr) {
      return EFI_INVALID_PARAMETER;
    }
    for (const auto& [guid, existing] : target->protocols) {
      if (GuidEquals(guid, protocol)) {
        return EFI_INVALID_PARAMETER;
      }
    }
  }
  target->protocols.emplace_back(protocol, interface);
  installed_.push_back({protocol, interface, byDriver});
  *handle = target;

  // Signal every event registered for the protocol. Collect first: a notify
  // routine may close its event and so drop its registration.
  std::vector<Event*> toSignal;
  for (Registration& r : registrations_) {
    if (GuidEquals(r.protocol, protocol)) {
      r.unseen.push_back(interface);
      toSignal.push_back(r.event);
    }
  }
  for (Event* event : toSignal) {
    if (!event->closed) {
      Signal(event);
    }
  }
  return EFI_SUCCESS;
}

// Only events of the signal kind are queued; for others the signal has no effect. An event already
// pending is not queued again, so two signals during a high TPL lead to one run.
void Platform::Signal(Event* event) {
  if ((event->type & EVT_NOTIFY_SIGNAL) == 0 || event->pending) {
    return;
  }
  event->pending = true;
  queue_.push_back(event);
  DispatchNotifies();
}

// Runs due events until none is left. The search starts afresh each round, because a routine may
// signal, close or dispatch events itself and so change the queue.
void Platform::DispatchNotifies() {
  for (;;) {
    // The pending event of highest notify TPL above the current TPL; the
    // earliest signalled among equals.
    auto next = queue_.end();
    for (auto it = queue_.begin(); it != queue_.end(); ++it) {
      // Both comparisons are strict: an event at the current TPL waits, and the earlier of two
      // equals is kept. At TPL 4 with A (8), B (16) and C (16) queued in that order, the runs are
      // B, C, A.
      if ((*it)->notifyTpl > tpl_ &&
          (next == queue_.end() || (*it)->notifyTpl > (*next)->notifyTpl)) {
        next = it;
      }
    }
    if (next == queue_.end()) {
      return;
    }
    Event* event = *next;
    queue_.erase(next);
    // Cleared before the routine runs, so that it can signal its own event again. That signal
    // waits in the queue, as the TPL is then equal to the event's, and leads to another run
    // afterwards.
    event->pending = false;

    CallRecord record;
    record.kind = RecordKind::Notify;
    record.name = "Notify";
    record.fields.push_back(Number("event", event->id));
    record.depth = depth_;
    Append(std::move(record));
    ++notifyRuns_;

    // While the routine runs at its event's TPL, only events of a higher one can interrupt it. The
    // saved value is put back even if the routine left the TPL changed.
    const EFI_TPL previous = tpl_;
    tpl_ = event->notifyTpl;
    ++depth_;
    event->notify(event, event->context);
    --depth_;
    tpl_ = previous;
  }
}

// Supports the usual two calls: for a 4-byte variable, a size of 0 with null data returns
// EFI_BUFFER_TOO_SMALL and sets the size to 4, and a second call with that size copies the data.
// The size pointer must not be null.
EFI_STATUS Platform::ReadVariable(const std::u16string& name, const EFI_GUID& guid,
                                  UINT32* attributes, UINTN* dataSize, VOID* data) const {
  auto found = variables_.find(KeyOf(name, guid));
  if (found == variables_.end()) {
    return EFI_NOT_FOUND;
  }
  const StoredVariable& variable = found->second;
  const bool tooSmall = *dataSize < variable.data.size();
  // A null buffer is an error only when the given size would have sufficed; otherwise the caller
  // is just asking for the size.
  if (!tooSmall && data == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  // The attributes and the size come back with EFI_BUFFER_TOO_SMALL too.
  if (attributes != nullptr) {
    *attributes = variable.attributes;
  }
  *dataSize = variable.data.size();
  if (tooSmall) {
    return EFI_BUFFER_TOO_SMALL;
  }
  std::memcpy(data, variable.data.data(), variable.data.size());
  return EFI_SUCCESS;
}

EFI_STATUS Platform::WriteVariable(const std::u16string& name, const EFI_GUID& guid,
                                   UINT32 attributes, UINTN dataSize, const UINT8* data) {
  const VariableKey key = KeyOf(name, guid);
  auto found = variables_.find(key);
  if (dataSize == 0 ||
      (attributes & (EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS)) == 0) {
    // A write of no data, or with no access attribute, deletes the variable.
    if (found == variables_.end()) {
      return EFI_NOT_FOUND;
    }
    variables_.erase(found);
    return EFI_SUCCESS;
  }
  // An existing variable keeps its attributes: one stored with 7 cannot be rewritten with 3 unless
  // it is deleted first. Deletion above does not compare them.
  if (found != variables_.end() && found->second.attributes != attributes) {
    return EFI_INVALID_PARAMETER;
  }
  variables_[key] = StoredVariable{attributes, ByteString(data, data + dataSize)};
  return EFI_SUCCESS;
}

// The GUID enters the key as its raw bytes with an explicit length, so zero bytes inside it do not
// cut it short. The same name under two GUIDs is two variables.
Platform::VariableKey Platform::KeyOf(const std::u16string& name, const EFI_GUID& guid) {
  return {name, std::string(reinterpret_cast<const char*>(&guid), sizeof guid)};
}

// Sets up a variable directly: it is not logged, not counted for fault injection and not held to
// SetVariable's rules, and it replaces an existing one whatever its attributes.
void Platform::StoreVariable(const std::u16string& name, const EFI_GUID& guid, UINT32 attributes,
                             ByteString data) {
  variables_[KeyOf(name, guid)] = StoredVariable{attributes, std::move(data)};
}

// Returns a copy, which stays as it is when the driver later writes or deletes the variable.
std::optional<StoredVariable> Platform::FindVariable(const std::u16string& name,
                                                     const EFI_GUID& guid) const {
  auto found = variables_.find(KeyOf(name, guid));
  if (found == variables_.end()) {
    return std::nullopt;
  }
  return found->second;
}

// Gives the first 32 bits of each add-controller block, in call order. Commands answered with an
// error status are included, since they are recorded before the answer.
std::vector<UINT32> Platform::AddedControllers() const {
  std::vector<UINT32> entries;
  for (const RaidCommandRecord& record : raidCommands_) {
    if (record.command == RaidCommandAddController) {
      // The block is a plain byte buffer, so the value is read without assuming alignment. It is
      // filled for each recorded command, as a null input is refused before recording.
      entries.push_back(ReadUnaligned32(record.block.data()));
    }
  }
  return entries;
}

} // namespace sim
