// Test-only application for the QEMU device-path check. In one run it finds
// our device-path provider (the handle with the provider's marker protocol)
// and the firmware's own to-text protocol, then prints, one line per result:
// for every handle with a device path, what DevicePathReport.h reports
// through our protocols and the firmware's own text of the same path and of
// each node; the text corpus, the format fuzzer's byte corpus and the
// utility cases through our protocols; the
// pool blocks the test allocated and did not free; and the outcome of
// unloading the provider. tests/qemu/CompareDevicePaths checks the lines
// against the host build of the same library.
//
// Every line starts with "dp ", "corpus ", "bytes ", "util ", "firmware ", "pool ",
// "unload " or "devpath-app: ".

#include "tests/qemu/DevicePathByteCorpus.h"
#include "tests/qemu/DevicePathReport.h"
#include "uefi/Protocols.h"
#include "uefi/Uefi.h"

namespace {

EFI_SYSTEM_TABLE* System = nullptr;

// Writes a line to the console in pieces of a fixed buffer; a line of any
// length goes out whole, ended by CR LF.
class ConsoleSink {
public:
  void Put(const char* text) {
    while (*text != '\0') {
      Unit(static_cast<CHAR16>(*text++));
    }
  }
  void PutText(const CHAR16* text) {
    if (text == nullptr) {
      Put("null");
      return;
    }
    for (; *text != 0; ++text) {
      if (*text < u' ' || *text > u'~' || *text == u'`') {
        Unit(u'`');
        Hex(*text, 4);
      } else {
        Unit(*text);
      }
    }
  }
  void PutHex(const void* bytes, UINTN count) {
    const UINT8* at = static_cast<const UINT8*>(bytes);
    for (UINTN i = 0; i < count; ++i) {
      Hex(at[i], 2);
    }
  }
  void PutDecimal(UINT64 value) {
    char digits[21];
    UINTN count = 0;
    do {
      digits[count++] = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value != 0);
    while (count != 0) {
      Unit(static_cast<CHAR16>(digits[--count]));
    }
  }
  void EndLine() {
    Unit(u'\r');
    Unit(u'\n');
    Flush();
  }

private:
  static constexpr UINTN Capacity = 256;

  void Hex(UINT64 value, UINTN digits) {
    for (UINTN shift = digits * 4; shift != 0; shift -= 4) {
      Unit(static_cast<CHAR16>("0123456789abcdef"[(value >> (shift - 4)) & 0xF]));
    }
  }
  void Unit(CHAR16 unit) {
    if (length_ == Capacity) {
      Flush();
    }
    buffer_[length_++] = unit;
  }
  void Flush() {
    buffer_[length_] = 0;
    System->ConOut->OutputString(System->ConOut, buffer_);
    length_ = 0;
  }

  UINTN length_ = 0;
  CHAR16 buffer_[Capacity + 1];
};

// Pool accounting: while the test runs, AllocatePool and FreePool in the
// boot-services table are ours; they count what goes through them and keep
// the blocks that are still live. A free of a block allocated elsewhere (the
// firmware's own texts and handle buffers) passes through and is counted
// apart.
constexpr UINTN MaxLiveBlocks = 4096;
EFI_ALLOCATE_POOL FirmwareAllocatePool = nullptr;
EFI_FREE_POOL FirmwareFreePool = nullptr;
VOID* LiveBlocks[MaxLiveBlocks];
UINTN LiveCount = 0;
UINT64 Allocations = 0;
UINT64 Frees = 0;
UINT64 ForeignFrees = 0;
UINT64 Untracked = 0;

EFI_STATUS EFIAPI CountingAllocatePool(EFI_MEMORY_TYPE type, UINTN size, VOID** block) {
  const EFI_STATUS status = FirmwareAllocatePool(type, size, block);
  if (!EFI_ERROR(status)) {
    ++Allocations;
    if (LiveCount < MaxLiveBlocks) {
      LiveBlocks[LiveCount++] = *block;
    } else {
      ++Untracked;
    }
  }
  return status;
}

EFI_STATUS EFIAPI CountingFreePool(VOID* block) {
  for (UINTN i = 0; i < LiveCount; ++i) {
    if (LiveBlocks[i] == block) {
      LiveBlocks[i] = LiveBlocks[--LiveCount];
      ++Frees;
      return FirmwareFreePool(block);
    }
  }
  ++ForeignFrees;
  return FirmwareFreePool(block);
}

// Room for the utility case of a path with no end node in 64 KiB.
UINT8 UnendedPath[qemutest::UnendedPathBytes];

template <class Interface>
Interface* Open(EFI_HANDLE handle, const EFI_GUID& guid) {
  VOID* interface = nullptr;
  if (EFI_ERROR(System->BootServices->HandleProtocol(handle, &guid, &interface))) {
    return nullptr;
  }
  return static_cast<Interface*>(interface);
}

// The first handle with the protocol other than skip, or null.
EFI_HANDLE FindHandle(const EFI_GUID& guid, EFI_HANDLE skip) {
  UINTN count = 0;
  EFI_HANDLE* handles = nullptr;
  if (EFI_ERROR(
          System->BootServices->LocateHandleBuffer(ByProtocol, &guid, nullptr, &count, &handles))) {
    return nullptr;
  }
  EFI_HANDLE found = nullptr;
  for (UINTN i = 0; i < count && found == nullptr; ++i) {
    if (handles[i] != skip) {
      found = handles[i];
    }
  }
  System->BootServices->FreePool(handles);
  return found;
}

// The bytes of a firmware path up to and including its end-of-path node, by
// a walk of our own (bounded like the utilities); 0 when it has none.
UINTN WalkSize(const EFI_DEVICE_PATH_PROTOCOL* path) {
  const UINT8* bytes = reinterpret_cast<const UINT8*>(path);
  for (UINTN at = 0; at + DEVICE_PATH_HEADER_LENGTH <= qemutest::UnendedPathBytes;) {
    const UINT16 length = qemutest::NodeLength(bytes + at);
    if (length < DEVICE_PATH_HEADER_LENGTH) {
      return 0;
    }
    if (bytes[at] == END_DEVICE_PATH_TYPE && bytes[at + 1] == END_ENTIRE_DEVICE_PATH_SUBTYPE) {
      return at + length;
    }
    at += length;
  }
  return 0;
}

void PutStatus(ConsoleSink& sink, EFI_STATUS status) {
  sink.Put("0x");
  char digits[17];
  for (UINTN i = 0; i < 16; ++i) {
    digits[i] = "0123456789abcdef"[(status >> (60 - 4 * i)) & 0xF];
  }
  digits[16] = '\0';
  sink.Put(digits);
}

void FreeFirmwareText(CHAR16* text) {
  if (text != nullptr) {
    System->BootServices->FreePool(text);
  }
}

// The firmware's text of each node of the size bytes at path, one
// "GROUP INDEX firmware-node N" line each.
void ReportFirmwareNodes(ConsoleSink& sink, const char* group, UINTN index,
                         const EFI_DEVICE_PATH_PROTOCOL* path, UINTN size,
                         const EFI_DEVICE_PATH_TO_TEXT_PROTOCOL* firmware) {
  qemutest::ForEachNode(path, size, [&](UINTN node, const EFI_DEVICE_PATH_PROTOCOL* at) {
    qemutest::StartLine(sink, group, index, "firmware-node ");
    sink.PutDecimal(node);
    sink.Put(" ");
    CHAR16* text = firmware->ConvertDeviceNodeToText(at, FALSE, FALSE);
    sink.PutText(text);
    sink.EndLine();
    FreeFirmwareText(text);
  });
}

// Every handle with a device path, through our protocols and the firmware's
// to-text protocol.
void ReportHandles(ConsoleSink& sink, const qemutest::DevicePathProtocols& ours,
                   const EFI_DEVICE_PATH_TO_TEXT_PROTOCOL* firmware) {
  UINTN count = 0;
  EFI_HANDLE* handles = nullptr;
  const EFI_STATUS status = System->BootServices->LocateHandleBuffer(
      ByProtocol, &DevicePathProtocolGuid, nullptr, &count, &handles);
  sink.Put("firmware device-path handles ");
  sink.PutDecimal(EFI_ERROR(status) ? 0 : count);
  sink.EndLine();
  if (EFI_ERROR(status)) {
    return;
  }
  for (UINTN i = 0; i < count; ++i) {
    const auto* path = Open<EFI_DEVICE_PATH_PROTOCOL>(handles[i], DevicePathProtocolGuid);
    const UINTN size = path == nullptr ? 0 : WalkSize(path);
    if (size == 0) {
      qemutest::StartLine(sink, "dp", i, "unreadable");
      sink.EndLine();
      continue;
    }
    qemutest::ReportPath(sink, ours, i, path, size);
    if (firmware == nullptr) {
      continue;
    }
    qemutest::StartLine(sink, "dp", i, "firmware-text ");
    CHAR16* text = firmware->ConvertDevicePathToText(path, FALSE, FALSE);
    sink.PutText(text);
    sink.EndLine();
    FreeFirmwareText(text);
    ReportFirmwareNodes(sink, "dp", i, path, size, firmware);
  }
  System->BootServices->FreePool(handles);
}

// The firmware's text of each node of every corpus path (built by our
// from-text protocol, as the firmware has none), for the list of where its
// text differs from ours.
void ReportFirmwareCorpusText(ConsoleSink& sink, const qemutest::DevicePathProtocols& ours,
                              const EFI_DEVICE_PATH_TO_TEXT_PROTOCOL* firmware) {
  UINTN index = 0;
  for (const char16_t* text : DevicePathCorpus) {
    EFI_DEVICE_PATH_PROTOCOL* path = ours.FromText->ConvertTextToDevicePath(text);
    const UINTN size = path == nullptr ? 0 : ours.Utilities->GetDevicePathSize(path);
    ReportFirmwareNodes(sink, "corpus", index, path, size, firmware);
    if (path != nullptr) {
      ours.FreePool(path);
    }
    ++index;
  }
}

// The firmware's own instance walk of a well-formed two-instance path, for
// comparison with ours (information only).
void ReportFirmwareInstances(ConsoleSink& sink,
                             const EFI_DEVICE_PATH_UTILITIES_PROTOCOL* firmware) {
  UINT8 path[sizeof qemutest::utility_input::TwoInstances];
  for (UINTN i = 0; i < sizeof path; ++i) {
    path[i] = qemutest::utility_input::TwoInstances[i];
  }
  auto* cursor = reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL*>(path);
  for (UINTN instance = 0; cursor != nullptr && instance < 4; ++instance) {
    UINTN size = 0;
    EFI_DEVICE_PATH_PROTOCOL* copy = firmware->GetNextDevicePathInstance(&cursor, &size);
    sink.Put("firmware next two-instances ");
    sink.PutDecimal(instance);
    sink.Put(" size ");
    sink.PutDecimal(size);
    sink.Put(" ");
    if (copy == nullptr) {
      sink.Put("null");
    } else {
      sink.PutHex(copy, size);
      System->BootServices->FreePool(copy);
    }
    sink.EndLine();
    if (copy == nullptr) {
      break;
    }
  }
}

void ReportPool(ConsoleSink& sink) {
  sink.Put("pool allocations ");
  sink.PutDecimal(Allocations);
  sink.Put(" frees ");
  sink.PutDecimal(Frees);
  sink.Put(" live ");
  sink.PutDecimal(LiveCount + Untracked);
  sink.Put(" foreign-frees ");
  sink.PutDecimal(ForeignFrees);
  sink.EndLine();
}

// Unloads the provider and reports whether its marker is gone.
void ReportUnload(ConsoleSink& sink, EFI_HANDLE providerImage) {
  const EFI_STATUS status = System->BootServices->UnloadImage(providerImage);
  sink.Put("unload status ");
  PutStatus(sink, status);
  sink.Put(" marker-after ");
  sink.Put(FindHandle(DevicePathProviderProtocolGuid, nullptr) == nullptr ? "absent" : "present");
  sink.EndLine();
}

} // namespace

extern "C" EFI_STATUS EFIAPI DevicePathAppEntry(EFI_HANDLE, EFI_SYSTEM_TABLE* systemTable) {
  System = systemTable;
  ConsoleSink sink;
  EFI_BOOT_SERVICES* bootServices = systemTable->BootServices;

  const EFI_HANDLE provider = FindHandle(DevicePathProviderProtocolGuid, nullptr);
  const auto* marker =
      provider == nullptr
          ? nullptr
          : Open<QEV_DEVICE_PATH_PROVIDER_PROTOCOL>(provider, DevicePathProviderProtocolGuid);
  qemutest::DevicePathProtocols ours = {};
  if (marker != nullptr) {
    ours.ToText = Open<EFI_DEVICE_PATH_TO_TEXT_PROTOCOL>(provider, DevicePathToTextProtocolGuid);
    ours.FromText =
        Open<EFI_DEVICE_PATH_FROM_TEXT_PROTOCOL>(provider, DevicePathFromTextProtocolGuid);
    ours.Utilities =
        Open<EFI_DEVICE_PATH_UTILITIES_PROTOCOL>(provider, DevicePathUtilitiesProtocolGuid);
  }
  sink.Put("devpath-app: provider ");
  sink.Put(marker == nullptr ? "absent" : "found");
  sink.Put(" revision ");
  sink.PutDecimal(marker == nullptr ? 0 : marker->Revision);
  sink.Put(ours.ToText != nullptr && ours.FromText != nullptr && ours.Utilities != nullptr
               ? " protocols 3"
               : " protocols missing");
  sink.EndLine();
  if (marker == nullptr || ours.ToText == nullptr || ours.FromText == nullptr ||
      ours.Utilities == nullptr) {
    return EFI_NOT_FOUND;
  }

  const EFI_HANDLE firmwareToTextHandle = FindHandle(DevicePathToTextProtocolGuid, provider);
  const auto* firmwareToText = firmwareToTextHandle == nullptr
                                   ? nullptr
                                   : Open<EFI_DEVICE_PATH_TO_TEXT_PROTOCOL>(
                                         firmwareToTextHandle, DevicePathToTextProtocolGuid);
  sink.Put("firmware to-text ");
  sink.Put(firmwareToText == nullptr ? "absent" : "present");
  sink.Put(" from-text ");
  sink.Put(FindHandle(DevicePathFromTextProtocolGuid, provider) == nullptr ? "absent" : "present");
  const EFI_HANDLE firmwareUtilitiesHandle = FindHandle(DevicePathUtilitiesProtocolGuid, provider);
  sink.Put(" utilities ");
  sink.Put(firmwareUtilitiesHandle == nullptr ? "absent" : "present");
  sink.EndLine();
  if (firmwareUtilitiesHandle != nullptr) {
    ReportFirmwareInstances(sink, Open<EFI_DEVICE_PATH_UTILITIES_PROTOCOL>(
                                      firmwareUtilitiesHandle, DevicePathUtilitiesProtocolGuid));
  }

  FirmwareAllocatePool = bootServices->AllocatePool;
  FirmwareFreePool = bootServices->FreePool;
  bootServices->AllocatePool = CountingAllocatePool;
  bootServices->FreePool = CountingFreePool;
  ours.FreePool = bootServices->FreePool;

  ReportHandles(sink, ours, firmwareToText);
  qemutest::ReportCorpus(sink, ours);
  if (firmwareToText != nullptr) {
    ReportFirmwareCorpusText(sink, ours, firmwareToText);
  }
  qemutest::ReportBytes(sink, ours, qemutest::ByteCorpus,
                        sizeof qemutest::ByteCorpus / sizeof qemutest::ByteCorpus[0], UnendedPath);
  qemutest::ReportUtilities(sink, ours, UnendedPath);

  bootServices->AllocatePool = FirmwareAllocatePool;
  bootServices->FreePool = FirmwareFreePool;
  ReportPool(sink);
  ReportUnload(sink, marker->ImageHandle);
  sink.Put("devpath-app: done");
  sink.EndLine();
  return EFI_SUCCESS;
}
