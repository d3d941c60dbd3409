// Test-only platform driver for the QEMU scenario. It installs the two
// platform protocols that the firmware under test does not provide:
//   - the PCD protocol, whose Get8(119) returns QEV_TEST_RAID_SETTING;
//   - the RAID service protocol, which checks and prints every command it
//     receives and answers a query with a capacity of
//     QEV_TEST_SERVICE_CAPACITY controllers (32 unless the build says other).
// A build with QEV_TEST_STORED_ATTRIBUTES first stores "QEV_RAID" as 0 with
// those attributes, as a firmware that set the variable up itself would.
// A build with QEV_TEST_TRACE_VARIABLES prints every GetVariable and
// SetVariable call for "QEV_RAID" (the runtime-services table points at
// tracing wrappers until ExitBootServices, which puts the firmware's own
// services back before an OS can call them).
// It is a boot-service driver, so it stays resident after its entry returns
// and the interfaces below stay valid. Every line it prints starts with
// "platform:" so the scenario can pick them out of the console log.

#include "tests/qemu/TestConsole.h"
#include "uefi/Protocols.h"
#include "uefi/Uefi.h"

#ifndef QEV_TEST_RAID_SETTING
#error "QEV_TEST_RAID_SETTING must give the byte that PCD token 119 reads"
#endif
#ifndef QEV_TEST_SERVICE_CAPACITY
#define QEV_TEST_SERVICE_CAPACITY 32
#endif

namespace {

constexpr UINTN RaidSettingToken = 119;
constexpr UINT8 RaidSetting = QEV_TEST_RAID_SETTING;
constexpr UINTN AddressBytes = 4;
constexpr UINT8 ServiceCapacity = QEV_TEST_SERVICE_CAPACITY;
// The driver talks to the service from its notify routine.
constexpr EFI_TPL ExpectedTpl = TPL_CALLBACK;

EFI_SYSTEM_TABLE* PlatformSystemTable;

VOID EFIAPI SetSku(UINTN) {}

// Token 119 reads the build's setting; every other token reads 0.
UINT8 EFIAPI Get8(UINTN TokenNumber) {
  const UINT8 value = TokenNumber == RaidSettingToken ? RaidSetting : 0;
  qemutest::ConsoleLine(PlatformSystemTable)
      .Text("platform: PCD Get8(")
      .Decimal(TokenNumber)
      .Text(") = ")
      .Decimal(value)
      .Print();
  return value;
}

// The TPL the caller runs at: raising to the highest level returns it.
EFI_TPL CurrentTpl() {
  EFI_BOOT_SERVICES* bootServices = PlatformSystemTable->BootServices;
  const EFI_TPL tpl = bootServices->RaiseTPL(TPL_HIGH_LEVEL);
  bootServices->RestoreTPL(tpl);
  return tpl;
}

const char* CommandName(UINT32 Command) {
  if (Command == RaidCommandQuery) {
    return "query";
  }
  return Command == RaidCommandAddController ? "add" : "unknown";
}

// True when every byte of the block past the controller address is zero.
bool BlockTailIsZero(const UINT8* block) {
  for (UINTN i = AddressBytes; i < RaidCommandBlockSize; ++i) {
    if (block[i] != 0) {
      return false;
    }
  }
  return true;
}

EFI_STATUS EFIAPI RaidServiceCommand(RAID_SERVICE_PROTOCOL* This, UINTN Reserved, UINT32 Command,
                                     VOID* InputBlock, VOID* OutputBlock);

RAID_SERVICE_PROTOCOL RaidServiceInterface = {nullptr, nullptr, nullptr, RaidServiceCommand};

// Prints two lines per call:
//   "platform: RAID command 0xCC NAME tpl N block <24 bytes>"
//   "platform: RAID call check ok", or each rule the call broke
// and, for a query, puts the capacity into byte 2 of the output block. The
// driver must pass this service's own interface, a zero reserved argument,
// one buffer as input and output, and a block whose bytes past the
// controller address are zero, at TPL_CALLBACK.
EFI_STATUS EFIAPI RaidServiceCommand(RAID_SERVICE_PROTOCOL* This, UINTN Reserved, UINT32 Command,
                                     VOID* InputBlock, VOID* OutputBlock) {
  const EFI_TPL tpl = CurrentTpl();
  const UINT8* input = static_cast<const UINT8*>(InputBlock);
  qemutest::ConsoleLine line(PlatformSystemTable);
  line.Text("platform: RAID command 0x")
      .Hex(Command, 2)
      .Text(" ")
      .Text(CommandName(Command))
      .Text(" tpl ")
      .Decimal(tpl)
      .Text(" block ");
  for (UINTN i = 0; input != nullptr && i < RaidCommandBlockSize; ++i) {
    line.Hex(input[i], 2);
  }
  line.Print();

  const bool thisOk = This == &RaidServiceInterface;
  const bool reservedOk = Reserved == 0;
  const bool buffersOk = input != nullptr && InputBlock == OutputBlock;
  const bool blockOk = input != nullptr && BlockTailIsZero(input);
  const bool tplOk = tpl == ExpectedTpl;
  qemutest::ConsoleLine check(PlatformSystemTable);
  check.Text("platform: RAID call check");
  if (thisOk && reservedOk && buffersOk && blockOk && tplOk) {
    check.Text(" ok");
  }
  if (!thisOk) {
    check.Text(" FAIL:this");
  }
  if (!reservedOk) {
    check.Text(" FAIL:reserved");
  }
  if (!buffersOk) {
    check.Text(" FAIL:buffers");
  }
  if (!blockOk) {
    check.Text(" FAIL:block");
  }
  if (!tplOk) {
    check.Text(" FAIL:tpl");
  }
  check.Print();

  if (Command == RaidCommandQuery && OutputBlock != nullptr) {
    static_cast<UINT8*>(OutputBlock)[RaidQueryCapacityOffset] = ServiceCapacity;
  }
  return EFI_SUCCESS;
}

PCD_PROTOCOL PcdInterface = {SetSku, Get8};

#ifdef QEV_TEST_TRACE_VARIABLES
EFI_GET_VARIABLE FirmwareGetVariable;
EFI_SET_VARIABLE FirmwareSetVariable;

bool IsRaidModeVariable(const CHAR16* name) {
  const CHAR16 expected[] = u"QEV_RAID";
  for (UINTN i = 0; i < sizeof(expected) / sizeof(expected[0]); ++i) {
    if (name == nullptr || name[i] != expected[i]) {
      return false;
    }
  }
  return true;
}

// The first eight bytes of a variable's data as a little-endian number.
UINT64 ValueOf(const VOID* data, UINTN size) {
  UINT64 value = 0;
  for (UINTN i = 0; data != nullptr && i < size && i < 8; ++i) {
    value |= static_cast<UINT64>(static_cast<const UINT8*>(data)[i]) << (8 * i);
  }
  return value;
}

EFI_STATUS EFIAPI TraceGetVariable(const CHAR16* name, const EFI_GUID* guid, UINT32* attributes,
                                   UINTN* size, VOID* data) {
  const EFI_STATUS status = FirmwareGetVariable(name, guid, attributes, size, data);
  if (IsRaidModeVariable(name)) {
    qemutest::ConsoleLine line(PlatformSystemTable);
    line.Text("platform: GetVariable QEV_RAID status ").Hex(status, 16);
    if (!EFI_ERROR(status)) {
      line.Text(" size ").Decimal(*size).Text(" value ").Decimal(ValueOf(data, *size));
    }
    line.Print();
  }
  return status;
}

EFI_STATUS EFIAPI TraceSetVariable(const CHAR16* name, const EFI_GUID* guid, UINT32 attributes,
                                   UINTN size, const VOID* data) {
  const EFI_STATUS status = FirmwareSetVariable(name, guid, attributes, size, data);
  if (IsRaidModeVariable(name)) {
    qemutest::ConsoleLine(PlatformSystemTable)
        .Text("platform: SetVariable QEV_RAID attributes ")
        .Decimal(attributes)
        .Text(" size ")
        .Decimal(size)
        .Text(" value ")
        .Decimal(ValueOf(data, size))
        .Text(" status ")
        .Hex(status, 16)
        .Print();
  }
  return status;
}

// Points the runtime-services table at the given services and brings its
// CRC32 up to date.
void SetVariableServices(EFI_GET_VARIABLE get, EFI_SET_VARIABLE set) {
  EFI_RUNTIME_SERVICES* runtime = PlatformSystemTable->RuntimeServices;
  runtime->GetVariable = get;
  runtime->SetVariable = set;
  runtime->Hdr.CRC32 = 0;
  UINT32 crc = 0;
  PlatformSystemTable->BootServices->CalculateCrc32(runtime, runtime->Hdr.HeaderSize, &crc);
  runtime->Hdr.CRC32 = crc;
}

VOID EFIAPI RestoreVariableServices(EFI_EVENT, VOID*) {
  SetVariableServices(FirmwareGetVariable, FirmwareSetVariable);
}

EFI_STATUS TraceVariables(EFI_SYSTEM_TABLE* SystemTable) {
  EFI_EVENT event = nullptr;
  const EFI_STATUS status = SystemTable->BootServices->CreateEvent(
      EVT_SIGNAL_EXIT_BOOT_SERVICES, TPL_CALLBACK, RestoreVariableServices, nullptr, &event);
  if (!EFI_ERROR(status)) {
    FirmwareGetVariable = SystemTable->RuntimeServices->GetVariable;
    FirmwareSetVariable = SystemTable->RuntimeServices->SetVariable;
    SetVariableServices(TraceGetVariable, TraceSetVariable);
  }
  return status;
}
#endif

#ifdef QEV_TEST_STORED_ATTRIBUTES
// Stores "QEV_RAID" as eight zero bytes with the build's attributes.
EFI_STATUS StoreVariable(EFI_SYSTEM_TABLE* SystemTable) {
  UINT8 value[8] = {};
  CHAR16 name[] = u"QEV_RAID";
  EFI_GUID guid = RaidModeVariableGuid;
  const EFI_STATUS status = SystemTable->RuntimeServices->SetVariable(
      name, &guid, QEV_TEST_STORED_ATTRIBUTES, sizeof(value), value);
  qemutest::ConsoleLine(SystemTable)
      .Text("platform: stored QEV_RAID with attributes ")
      .Decimal(QEV_TEST_STORED_ATTRIBUTES)
      .Text(", status ")
      .Hex(status, 16)
      .Print();
  return status;
}
#endif

} // namespace

extern "C" EFI_STATUS EFIAPI TestPlatformEntry(EFI_HANDLE, EFI_SYSTEM_TABLE* SystemTable) {
  PlatformSystemTable = SystemTable;
  EFI_BOOT_SERVICES* bootServices = SystemTable->BootServices;
  EFI_STATUS status = EFI_SUCCESS;
#ifdef QEV_TEST_STORED_ATTRIBUTES
  status = StoreVariable(SystemTable);
#endif
#ifdef QEV_TEST_TRACE_VARIABLES
  if (!EFI_ERROR(status)) {
    status = TraceVariables(SystemTable);
  }
#endif
  EFI_HANDLE handle = nullptr;
  if (!EFI_ERROR(status)) {
    status = bootServices->InstallProtocolInterface(&handle, &PcdProtocolGuid, EFI_NATIVE_INTERFACE,
                                                    &PcdInterface);
  }
  if (!EFI_ERROR(status)) {
    status = bootServices->InstallProtocolInterface(&handle, &RaidServiceProtocolGuid,
                                                    EFI_NATIVE_INTERFACE, &RaidServiceInterface);
  }
  qemutest::ConsoleLine(SystemTable)
      .Text("platform: PCD token 119 reads ")
      .Decimal(RaidSetting)
      .Text(", service capacity ")
      .Decimal(ServiceCapacity)
      .Text("; protocols installed, status ")
      .Hex(status, 16)
      .Print();
  return status;
}
