/*
 * Exercises the simulated UEFI platform the way a driver would, calling through the function
 * pointers of its boot and runtime service tables, then comparing the returned status with the
 * state the platform object exposes. Tests act in two roles: calls through the tables stand for
 * the driver, while calls on the platform object install protocols, set values or arrange
 * failures. Event routines append to a shared trace, so the number and order of its entries show
 * when notifications ran. Each test gets a fresh fixture, so logs, counters, variables and armed
 * failures start anew.
 */
#include "sim/Platform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "uefi/Protocols.h"

namespace {

// What each notify run saw, appended by the routine itself.
struct NotifyTrace {
  // One entry per run, such as "tpl 8 event set", so a comparison checks the order, the TPL during
  // the run and whether an event handle was passed.
  std::vector<std::string> Runs;
  // The routine receives only its context pointer, so the platform it must ask for the current TPL
  // travels in here.
  sim::Platform* Platform = nullptr;
};

// Member order matters: the table pointers and the trace are initialised from the platform, so it
// has to be declared before them.
class PlatformTest : public testing::Test {
protected:
  sim::Platform platform;
  EFI_BOOT_SERVICES* bs = platform.SystemTable()->BootServices;
  EFI_RUNTIME_SERVICES* rt = platform.SystemTable()->RuntimeServices;
  NotifyTrace trace{{}, &platform};

  // Static because firmware calls it through a plain function pointer with no object. The context
  // must be the NotifyTrace given to CreateEvent, and it must outlive any run of the event.
  static VOID EFIAPI Record(EFI_EVENT event, VOID* context) {
    auto* trace = static_cast<NotifyTrace*>(context);
    trace->Runs.push_back("tpl " + std::to_string(trace->Platform->CurrentTpl()) + " event " +
                          (event == nullptr ? "null" : "set"));
  }

  // Uses EXPECT rather than ASSERT because a fatal assertion needs a function returning void. A
  // failed creation is therefore reported, but the test goes on with whatever handle the call
  // left.
  EFI_EVENT Create(EFI_TPL tpl) {
    EFI_EVENT event = nullptr;
    EXPECT_EQ(bs->CreateEvent(EVT_NOTIFY_SIGNAL, tpl, Record, &trace, &event), EFI_SUCCESS);
    return event;
  }
};

// A UEFI signature is eight ASCII characters stored as a little-endian number, so the lowest byte
// is the first letter: 0x42, 0x4F, 0x4F, 0x54 begin BOOTSERV.
TEST_F(PlatformTest, TablesCarryTheirSignatures) {
  EXPECT_EQ(platform.SystemTable()->Hdr.Signature, 0x5453595320494249ULL);
  EXPECT_EQ(bs->Hdr.Signature, 0x56524553544F4F42ULL);
  EXPECT_EQ(rt->Hdr.Signature, 0x56524553544E5552ULL);
}

// A signal from TPL_APPLICATION runs the routine at once, at its TPL, with
// the event; at or above that TPL it waits until the TPL drops, runs once
// however often it was signalled, and higher notify TPLs run first.
TEST_F(PlatformTest, NotifyRunsAtItsTplAndWaitsWhileTheTplIsHigher) {
  EFI_EVENT callback = Create(TPL_CALLBACK);
  ASSERT_EQ(bs->SignalEvent(callback), EFI_SUCCESS);
  EXPECT_EQ(trace.Runs, std::vector<std::string>{"tpl 8 event set"});

  EFI_EVENT notify = Create(TPL_NOTIFY);
  // RaiseTPL returns the level it replaced, which is what a caller later hands to RestoreTPL.
  EXPECT_EQ(bs->RaiseTPL(TPL_NOTIFY), TPL_APPLICATION);
  bs->SignalEvent(callback);
  bs->SignalEvent(callback);
  bs->SignalEvent(notify);
  // Still only the first run: at TPL 16 neither the routine at 8 nor the one at 16 is above the
  // current level, so all three signals leave their events pending.
  EXPECT_EQ(trace.Runs.size(), 1u);
  // Dropping from 16 to 8 releases only the routine at 16. The callback's own level equals the
  // current one, so it stays pending until the drop to 4.
  bs->RestoreTPL(TPL_CALLBACK);
  EXPECT_EQ(trace.Runs.size(), 2u) << "the TPL_NOTIFY routine runs above TPL_CALLBACK";
  bs->RestoreTPL(TPL_APPLICATION);
  // Three signals at the raised TPL add two runs, because the callback's two signals merged into
  // one.
  EXPECT_EQ(trace.Runs,
            (std::vector<std::string>{"tpl 8 event set", "tpl 16 event set", "tpl 8 event set"}));
  EXPECT_EQ(platform.CurrentTpl(), TPL_APPLICATION);
  EXPECT_EQ(platform.TplErrors(), 0u);
}

// A closed event never runs again, not even when it was pending, and every
// use of it, or of a handle no CreateEvent returned, fails and is counted.
TEST_F(PlatformTest, ClosedAndUnknownEventsAreRefusedAndCounted) {
  EFI_EVENT event = Create(TPL_CALLBACK);
  VOID* key = nullptr;
  ASSERT_EQ(bs->RegisterProtocolNotify(&RaidServiceProtocolGuid, event, &key), EFI_SUCCESS);
  // Raising to the event's own TPL keeps the signal pending, so the close happens between the
  // signal and the run it would have caused.
  bs->RaiseTPL(TPL_CALLBACK);
  bs->SignalEvent(event);
  ASSERT_EQ(bs->CloseEvent(event), EFI_SUCCESS);
  // This drop would run the event if closing had left it pending; the install after it would
  // signal it if closing had left its registration in place.
  bs->RestoreTPL(TPL_APPLICATION);
  platform.InstallProtocol(RaidServiceProtocolGuid, platform.RaidInterface());
  EXPECT_EQ(trace.Runs.size(), 0u);

  int local = 0;
  EXPECT_EQ(bs->SignalEvent(event), EFI_INVALID_PARAMETER);
  EXPECT_EQ(bs->CloseEvent(event), EFI_INVALID_PARAMETER);
  // The address is readable and not null, yet no event lives there, so a plain null check would
  // not be enough to refuse it.
  EXPECT_EQ(bs->SignalEvent(&local), EFI_INVALID_PARAMETER);
  EXPECT_EQ(bs->RegisterProtocolNotify(&RaidServiceProtocolGuid, sim::PoisonEvent, &key),
            EFI_INVALID_PARAMETER);
  // Four refused uses: the signal and the close of the closed event, the signal of the local
  // address, and the registration with the poison handle. The valid calls above add nothing.
  EXPECT_EQ(platform.InvalidEventUses(), 4u);
}

// The second argument picks which call fails, counted from 1: the first succeeds, the second
// returns the chosen status. The third is refused for its own reason, a notify-signal event
// without a routine, and so has a different status. A failed call overwrites the handle, so a
// driver that ignores the status holds a recognisable poison value.
TEST_F(PlatformTest, FailingCreateEventLeavesPoison) {
  EFI_EVENT event = nullptr;
  platform.FailCreateEvent(EFI_OUT_OF_RESOURCES, 2);
  EXPECT_EQ(bs->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, Record, &trace, &event), EFI_SUCCESS);
  EXPECT_EQ(bs->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, Record, &trace, &event),
            EFI_OUT_OF_RESOURCES);
  EXPECT_EQ(event, sim::PoisonEvent);
  EXPECT_EQ(bs->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, nullptr, nullptr, &event),
            EFI_INVALID_PARAMETER);
  EXPECT_EQ(event, sim::PoisonEvent);
  EXPECT_EQ(platform.EventsCreated(), 1u);
}

// Each install signals the events registered for that protocol, and a
// registration key locates each new instance once.
TEST_F(PlatformTest, InstallSignalsRegisteredEvents) {
  EFI_EVENT event = Create(TPL_CALLBACK);
  VOID* key = nullptr;
  ASSERT_EQ(bs->RegisterProtocolNotify(&PciEnumerationCompleteProtocolGuid, event, &key),
            EFI_SUCCESS);
  // Starts out non-null so that the null seen after the failed lookup proves the call wrote it.
  VOID* found = &found;
  EXPECT_EQ(bs->LocateProtocol(&PciEnumerationCompleteProtocolGuid, nullptr, &found),
            EFI_NOT_FOUND);
  EXPECT_EQ(found, nullptr);

  platform.InstallProtocol(RaidServiceProtocolGuid, platform.RaidInterface());
  EXPECT_EQ(trace.Runs.size(), 0u);
  // A null handle asks the install to create one. The second install then names that same handle,
  // and a handle takes a given protocol only once.
  EFI_HANDLE handle = nullptr;
  int first = 0;
  ASSERT_EQ(bs->InstallProtocolInterface(&handle, &PciEnumerationCompleteProtocolGuid,
                                         EFI_NATIVE_INTERFACE, &first),
            EFI_SUCCESS);
  EXPECT_EQ(bs->InstallProtocolInterface(&handle, &PciEnumerationCompleteProtocolGuid,
                                         EFI_NATIVE_INTERFACE, &first),
            EFI_INVALID_PARAMETER);
  platform.InstallProtocol(PciEnumerationCompleteProtocolGuid, nullptr);
  // Two runs for the two successful installs; the refused duplicate and the install of another
  // protocol signal nothing.
  EXPECT_EQ(trace.Runs.size(), 2u);

  EXPECT_EQ(bs->LocateProtocol(&PciEnumerationCompleteProtocolGuid, key, &found), EFI_SUCCESS);
  EXPECT_EQ(found, &first);
  EXPECT_EQ(bs->LocateProtocol(&PciEnumerationCompleteProtocolGuid, key, &found), EFI_SUCCESS);
  // The platform's install above gave a null interface, which is a valid instance. Only the status
  // tells it from a failed lookup, which also yields null.
  EXPECT_EQ(found, nullptr);
  EXPECT_EQ(bs->LocateProtocol(&PciEnumerationCompleteProtocolGuid, key, &found), EFI_NOT_FOUND);
  // Without a key the search starts from the first instance again, whatever the key has already
  // used up.
  EXPECT_EQ(bs->LocateProtocol(&PciEnumerationCompleteProtocolGuid, nullptr, &found), EFI_SUCCESS);
  EXPECT_EQ(found, &first);
}

// Closing one registered event leaves the registration keys of the others
// valid: each still locates the instance installed after it.
TEST_F(PlatformTest, ClosingAnEventKeepsOtherRegistrationKeys) {
  EFI_EVENT events[3];
  VOID* keys[3];
  for (int i = 0; i < 3; ++i) {
    events[i] = Create(TPL_CALLBACK);
    ASSERT_EQ(bs->RegisterProtocolNotify(&PciEnumerationCompleteProtocolGuid, events[i], &keys[i]),
              EFI_SUCCESS);
  }
  // The middle one is closed on purpose: a key that was a position in a list would then be wrong
  // for the third event, while the first would still work.
  ASSERT_EQ(bs->CloseEvent(events[1]), EFI_SUCCESS);
  int instance = 0;
  platform.InstallProtocol(PciEnumerationCompleteProtocolGuid, &instance);
  EXPECT_EQ(trace.Runs.size(), 2u);
  for (int i : {0, 2}) {
    VOID* found = nullptr;
    EXPECT_EQ(bs->LocateProtocol(&PciEnumerationCompleteProtocolGuid, keys[i], &found), EFI_SUCCESS)
        << "key " << i;
    EXPECT_EQ(found, &instance) << "key " << i;
  }
}

// A variable is identified by name and vendor GUID together, so the same name under another GUID
// is a different variable.
constexpr EFI_GUID Vendor = {0x12345678, 0x1234, 0x5678, {1, 2, 3, 4, 5, 6, 7, 8}};

// Attributes are bit flags: 1 non-volatile, 2 boot-service access, 4 runtime access. So 3 is the
// first two, 7 adds runtime access, and 4 alone is runtime access without the boot-service access
// UEFI requires with it.
TEST_F(PlatformTest, VariablesKeepUefiSemantics) {
  UINT8 buffer[4] = {0xEE, 0xEE, 0xEE, 0xEE};
  UINTN size = sizeof buffer;
  UINT32 attributes = 0;
  EXPECT_EQ(rt->GetVariable(u"Var", &Vendor, &attributes, &size, buffer), EFI_NOT_FOUND);

  const UINT8 data[6] = {1, 2, 3, 4, 5, 6};
  ASSERT_EQ(rt->SetVariable(u"Var", &Vendor, 3, sizeof data, data), EFI_SUCCESS);
  EXPECT_EQ(rt->GetVariable(u"Var", &Vendor, &attributes, &size, buffer), EFI_BUFFER_TOO_SMALL);
  // The size goes in as the buffer's capacity, 4, and comes out as the length needed, 6. It has to
  // be set again before the next read.
  EXPECT_EQ(size, 6u);
  EXPECT_EQ(attributes, 3u) << "the attributes come back with EFI_BUFFER_TOO_SMALL";
  EXPECT_EQ(buffer[0], 0xEE) << "a refused read writes no data";
  attributes = 0;
  UINT8 large[8] = {};
  size = sizeof large;
  EXPECT_EQ(rt->GetVariable(u"Var", &Vendor, &attributes, &size, large), EFI_SUCCESS);
  EXPECT_EQ(size, 6u);
  EXPECT_EQ(std::memcmp(large, data, 6), 0);
  EXPECT_EQ(attributes, 3u);
  EXPECT_EQ(rt->GetVariable(u"Var", &RaidModeVariableGuid, nullptr, &size, large), EFI_NOT_FOUND);

  EXPECT_EQ(rt->SetVariable(u"Var", &Vendor, 7, sizeof data, data), EFI_INVALID_PARAMETER)
      << "the attributes of an existing variable are kept";
  EXPECT_EQ(rt->SetVariable(u"Var", &Vendor, 4, sizeof data, data), EFI_INVALID_PARAMETER);
  // A size of zero deletes the variable; deleting it once more finds nothing and reports
  // EFI_NOT_FOUND.
  EXPECT_EQ(rt->SetVariable(u"Var", &Vendor, 3, 0, nullptr), EFI_SUCCESS);
  EXPECT_FALSE(platform.FindVariable(u"Var", Vendor).has_value());
  EXPECT_EQ(rt->SetVariable(u"Var", &Vendor, 3, 0, nullptr), EFI_NOT_FOUND);
  ASSERT_EQ(rt->SetVariable(u"Var", &Vendor, 3, sizeof data, data), EFI_SUCCESS);
  EXPECT_EQ(rt->SetVariable(u"Var", &Vendor, EFI_VARIABLE_NON_VOLATILE, sizeof data, data),
            EFI_SUCCESS)
      << "a write without an access attribute deletes";
  EXPECT_FALSE(platform.FindVariable(u"Var", Vendor).has_value());
}

// The log records variable data in full up to its budget, then the size
// only: the write itself is done either way.
TEST_F(PlatformTest, LoggedVariableDataIsBounded) {
  const std::vector<UINT8> block(64 * 1024, 0x5A);
  // Each data byte counts twice against the budget, so one 64 KiB write uses 131072 of it. With a
  // budget of 1 MiB, for example, 8 writes would be logged in full, and the loop adds two beyond
  // that.
  const std::size_t full = sim::MaxLoggedData / (2 * block.size());
  for (std::size_t index = 0; index < full + 2; ++index) {
    ASSERT_EQ(rt->SetVariable(u"Big", &Vendor, 3, block.size(), block.data()), EFI_SUCCESS);
  }
  ASSERT_EQ(platform.Calls().size(), full + 2);
  for (std::size_t index = 0; index < full + 2; ++index) {
    const sim::CallRecord& record = platform.Calls()[index];
    const bool hasData = std::any_of(record.fields.begin(), record.fields.end(),
                                     [](const sim::CallField& f) { return f.key == "data"; });
    EXPECT_EQ(hasData, index < full) << index;
    // Past the budget the record drops its data field but keeps the size, so a report can still
    // tell how much was written.
    if (!hasData) {
      EXPECT_EQ(record.Number("size"), block.size());
    }
  }
  EXPECT_EQ(platform.FindVariable(u"Big", Vendor)->data.size(), block.size());
}

// Every slot of the service tables holds a service; one the simulation does
// not model records its call and returns EFI_UNSUPPORTED.
TEST_F(PlatformTest, EverySlotIsFilled) {
  // Walks the table as an array of pointers from its first service to its end. This works only
  // while every member after the header is pointer-sized.
  const auto* boot = reinterpret_cast<const void* const*>(&bs->RaiseTPL);
  const auto* bootEnd = reinterpret_cast<const void* const*>(bs + 1);
  for (const void* const* slot = boot; slot != bootEnd; ++slot) {
    // The one reserved slot stays empty, as the standard has it.
    if (slot != reinterpret_cast<const void* const*>(&bs->Reserved)) {
      EXPECT_NE(*slot, nullptr) << "boot services slot " << (slot - boot);
    }
  }
  const auto* runtime = reinterpret_cast<const void* const*>(&rt->GetTime);
  const auto* runtimeEnd = reinterpret_cast<const void* const*>(rt + 1);
  for (const void* const* slot = runtime; slot != runtimeEnd; ++slot) {
    EXPECT_NE(*slot, nullptr) << "runtime services slot " << (slot - runtime);
  }
  EXPECT_EQ(bs->SetTimer(nullptr, TimerCancel, 0), EFI_UNSUPPORTED);
  EXPECT_EQ(bs->LocateHandleBuffer(AllHandles, nullptr, nullptr, nullptr, nullptr),
            EFI_UNSUPPORTED);
  EXPECT_EQ(rt->QueryVariableInfo(7, nullptr, nullptr, nullptr), EFI_UNSUPPORTED);
  ASSERT_EQ(platform.Calls().size(), 3u);
  for (const char* name : {"SetTimer", "LocateHandleBuffer", "QueryVariableInfo"}) {
    EXPECT_TRUE(sim::Platform::NotProvided(name)) << name;
  }
  EXPECT_EQ(platform.Calls()[0].name, "SetTimer");
  // The status in a record is optional, hence the dereference; a call without one, such as Get8,
  // is logged without a status.
  EXPECT_EQ(*platform.Calls()[0].status, EFI_UNSUPPORTED);
  EXPECT_FALSE(sim::Platform::NotProvided("HandleProtocol"));
}

// The multiple-interface install puts every pair on one new handle (or
// none, when one cannot go there), HandleProtocol finds them, the
// uninstall takes them off, and the image handle carries the loaded-image
// protocol.
TEST_F(PlatformTest, ProtocolsInstalledInOneCall) {
  static const EFI_GUID First = {0x11111111, 0, 0, {0, 0, 0, 0, 0, 0, 0, 1}};
  static const EFI_GUID Second = {0x22222222, 0, 0, {0, 0, 0, 0, 0, 0, 0, 2}};
  int one = 1;
  int two = 2;
  VOID* found = nullptr;
  ASSERT_EQ(bs->HandleProtocol(platform.ImageHandle(), &LoadedImageProtocolGuid, &found),
            EFI_SUCCESS);
  EXPECT_EQ(found, platform.LoadedImage());
  EXPECT_EQ(platform.LoadedImage()->SystemTable, platform.SystemTable());

  // The pairs of GUID and interface end with a null pointer, without which the variadic call would
  // read past its arguments. The null handle is replaced by the new one.
  EFI_HANDLE handle = nullptr;
  ASSERT_EQ(bs->InstallMultipleProtocolInterfaces(&handle, &First, &one, &Second, &two, nullptr),
            EFI_SUCCESS);
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(bs->HandleProtocol(handle, &Second, &found), EFI_SUCCESS);
  EXPECT_EQ(found, &two);
  EXPECT_EQ(platform.InstalledByDriver().size(), 2u);
  // Lookup goes by handle: the loaded-image protocol exists on the image handle, but not on this
  // one.
  EXPECT_EQ(bs->HandleProtocol(handle, &LoadedImageProtocolGuid, &found), EFI_UNSUPPORTED);

  // Second is on the handle already: nothing of the call stays.
  static const EFI_GUID Third = {0x33333333, 0, 0, {0, 0, 0, 0, 0, 0, 0, 3}};
  EXPECT_EQ(bs->InstallMultipleProtocolInterfaces(&handle, &Third, &one, &Second, &two, nullptr),
            EFI_INVALID_PARAMETER);
  // Third is listed before the pair that fails, so its absence shows that work already done for
  // the call is taken back.
  EXPECT_EQ(bs->HandleProtocol(handle, &Third, &found), EFI_UNSUPPORTED);
  EXPECT_EQ(platform.InstalledByDriver().size(), 2u);

  // A pair that is not there keeps the others too.
  EXPECT_EQ(bs->UninstallMultipleProtocolInterfaces(handle, &First, &one, &Second, &one, nullptr),
            EFI_INVALID_PARAMETER);
  // Second was named with the address of one instead of two, and an uninstall must match the
  // interface as well as the GUID. First, listed ahead of it, is still there.
  EXPECT_EQ(bs->HandleProtocol(handle, &First, &found), EFI_SUCCESS);
  EXPECT_EQ(bs->UninstallMultipleProtocolInterfaces(handle, &First, &one, &Second, &two, nullptr),
            EFI_SUCCESS);
  EXPECT_EQ(bs->HandleProtocol(handle, &First, &found), EFI_UNSUPPORTED);
  EXPECT_TRUE(platform.InstalledByDriver().empty());
  // Here the pointer to the handle is null, not the handle it points to, so there is nowhere to
  // return a new handle.
  EXPECT_EQ(bs->InstallMultipleProtocolInterfaces(nullptr, &First, &one, nullptr),
            EFI_INVALID_PARAMETER);
}

// A write larger than the variable store takes is refused without reading
// its data (a damaged driver may pass any size).
TEST_F(PlatformTest, OversizedVariableWriteIsRefusedUnread) {
  const UINT8 data[1] = {9};
  // 2 to the power 46 is 70368744177664, the size in the log line below. The array holds one byte,
  // so copying or logging that much would run far past it.
  EXPECT_EQ(rt->SetVariable(u"Big", &Vendor, 3, UINTN{1} << 46, data), EFI_INVALID_PARAMETER);
  EXPECT_FALSE(platform.FindVariable(u"Big", Vendor).has_value());
  EXPECT_EQ(sim::DescribeRecord(platform.Calls().back()),
            "SetVariable(name=Big, attributes=3, size=70368744177664) = EFI_INVALID_PARAMETER");
}

// With a number, the failure hits just that call, here the second, so A and C are stored and B is
// not. Without a number it hits the first read and the one after it too, although A exists.
TEST_F(PlatformTest, VariableFaultsFailTheChosenCallOnly) {
  const UINT8 data[1] = {9};
  platform.FailSetVariable(EFI_WRITE_PROTECTED, 2);
  EXPECT_EQ(rt->SetVariable(u"A", &Vendor, 3, 1, data), EFI_SUCCESS);
  EXPECT_EQ(rt->SetVariable(u"B", &Vendor, 3, 1, data), EFI_WRITE_PROTECTED);
  EXPECT_EQ(rt->SetVariable(u"C", &Vendor, 3, 1, data), EFI_SUCCESS);
  EXPECT_FALSE(platform.FindVariable(u"B", Vendor).has_value());

  platform.FailGetVariable(EFI_DEVICE_ERROR);
  UINT8 buffer[1];
  UINTN size = 1;
  EXPECT_EQ(rt->GetVariable(u"A", &Vendor, nullptr, &size, buffer), EFI_DEVICE_ERROR);
  EXPECT_EQ(rt->GetVariable(u"A", &Vendor, nullptr, &size, buffer), EFI_DEVICE_ERROR);
}

// A warning made to come back means the call did its work: the variable is
// written and read as without it, an error of the work itself still shows.
TEST_F(PlatformTest, VariableWarningsCompleteTheCall) {
  const UINT8 data[2] = {9, 8};
  platform.FailSetVariable(EFI_WARN_UNKNOWN_GLYPH);
  EXPECT_EQ(rt->SetVariable(u"A", &Vendor, 3, sizeof data, data), EFI_WARN_UNKNOWN_GLYPH);
  ASSERT_TRUE(platform.FindVariable(u"A", Vendor).has_value());
  EXPECT_EQ(platform.FindVariable(u"A", Vendor)->data, (sim::ByteString{9, 8}));
  // The variable holds attributes 3, so 7 is a real error, and it takes precedence over the
  // warning that is still set.
  EXPECT_EQ(rt->SetVariable(u"A", &Vendor, 7, sizeof data, data), EFI_INVALID_PARAMETER);

  platform.FailGetVariable(EFI_WARN_STALE_DATA);
  UINT8 buffer[2] = {};
  UINTN size = sizeof buffer;
  UINT32 attributes = 0;
  EXPECT_EQ(rt->GetVariable(u"A", &Vendor, &attributes, &size, buffer), EFI_WARN_STALE_DATA);
  EXPECT_EQ(buffer[0], 9);
  EXPECT_EQ(attributes, 3u);
  // One byte is too little for the two stored, so the read reports the error and not the warning.
  size = 1;
  EXPECT_EQ(rt->GetVariable(u"A", &Vendor, &attributes, &size, buffer), EFI_BUFFER_TOO_SMALL);
  EXPECT_EQ(rt->GetVariable(u"B", &Vendor, &attributes, &size, buffer), EFI_NOT_FOUND);

  platform.FailCreateEvent(EFI_WARN_DELETE_FAILURE);
  EFI_EVENT event = nullptr;
  // An event of type 0 needs no routine, unlike a notify-signal event. Despite the warning the
  // handle is real, not poison, which the close confirms.
  EXPECT_EQ(bs->CreateEvent(0, TPL_CALLBACK, nullptr, nullptr, &event), EFI_WARN_DELETE_FAILURE);
  EXPECT_EQ(bs->CloseEvent(event), EFI_SUCCESS);
}

// The call log holds every call in order, with the arguments the reports show.
TEST_F(PlatformTest, CallLogRecordsCallsInOrder) {
  platform.InstallProtocol(PcdProtocolGuid, platform.PcdInterface());
  platform.SetPcdToken(119, 5);
  VOID* pcd = nullptr;
  bs->LocateProtocol(&PcdProtocolGuid, nullptr, &pcd);
  EXPECT_EQ(static_cast<PCD_PROTOCOL*>(pcd)->Get8(119), 5);
  VOID* block = nullptr;
  bs->AllocatePool(EfiBootServicesData, 16, &block);
  bs->FreePool(block);
  // The platform's own install is in the log but left out of this description, so four lines come
  // from five records.
  EXPECT_EQ(sim::DescribeCalls(platform.Calls()),
            (std::vector<std::string>{
                "LocateProtocol(protocol=PCD) = EFI_SUCCESS", "Get8(token=119) -> value=5",
                "AllocatePool(type=4, size=16) = EFI_SUCCESS", "FreePool() = EFI_SUCCESS"}));
  // Index 3 because the platform's install takes index 0, followed by LocateProtocol and Get8;
  // setting the PCD token leaves no record. The second argument adds enum names to the numbers.
  EXPECT_EQ(sim::DescribeRecord(platform.Calls()[3], true),
            "AllocatePool(type=EfiBootServicesData (4), size=16) = EFI_SUCCESS");
  EXPECT_EQ(platform.Calls().front().kind, sim::RecordKind::Platform);
  EXPECT_EQ(platform.PoolMemory().LiveBlocks(), 0u);
}

// One block serves as both request and reply, so the query overwrites it and the add request has
// to fill it anew. The controller's number is read from the first two bytes, low byte first: 0x29,
// 0x03 gives 0x0329. The unknown command 0x99 adds no controller.
TEST_F(PlatformTest, RaidServiceRepliesWithTheCapacity) {
  platform.SetRaidCapacity(7);
  UINT8 block[24] = {};
  RAID_SERVICE_PROTOCOL* raid = platform.RaidInterface();
  EXPECT_EQ(raid->RaidServiceCommand(raid, 0, RaidCommandQuery, block, block), EFI_SUCCESS);
  EXPECT_EQ(block[2], 7);
  const UINT8 add[24] = {0x29, 0x03};
  std::memcpy(block, add, sizeof block);
  EXPECT_EQ(raid->RaidServiceCommand(raid, 0, RaidCommandAddController, block, block), EFI_SUCCESS);
  EXPECT_EQ(raid->RaidServiceCommand(raid, 0, 0x99, block, block), EFI_UNSUPPORTED);
  EXPECT_EQ(platform.AddedControllers(), std::vector<UINT32>{0x0329});
}

} // namespace
