// The three protocol interfaces as a firmware caller sees them, and the
// provider's entry point and Unload against a boot-services table that
// records what is installed.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "devpath/protocols/DevicePathProtocols.h"
#include "devpath/protocols/DevicePathProvider.h"
#include "devpath/utilities/DevicePathUtilities.h"
#include "host/AsciiText.h"
#include "host/HexText.h"
#include "host/ModuleGlobalsReset.h"
#include "lib/memory/Pool.h"
#include "sim/Pool.h"
#include "uefi/ModuleGlobals.h"

namespace {

using Bytes = std::vector<UINT8>;

// PciRoot(0x0)/Pci(0x1F,0x2), and the same path cut short of its end node.
const Bytes SataPath = {0x02, 0x01, 0x0C, 0x00, 0xD0, 0x41, 0x03, 0x0A, 0x00, 0x00, 0x00,
                        0x00, 0x01, 0x01, 0x06, 0x00, 0x02, 0x1F, 0x7F, 0xFF, 0x04, 0x00};
// The first node claims length 0, so a walk that steps by the length field would never get past
// it.
const Bytes ZeroLengthPath = {0x01, 0x01, 0x00, 0x00, 0x7F, 0xFF, 0x04, 0x00};

// Gives a view into the vector, not a copy, so the bytes must outlive every use of the pointer.
const EFI_DEVICE_PATH_PROTOCOL* P(const Bytes& bytes) {
  return reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL*>(bytes.data());
}

// Runs the published protocol tables against a simulated pool. Tests hand each returned block to
// TakeText or TakePath, or free it themselves, since TearDown fails on whatever is left.
class DevicePathProtocolsTest : public testing::Test {
protected:
  // Runs while the pool member still exists. It catches both leaked blocks and frees the pool did
  // not accept.
  void TearDown() override {
    EXPECT_EQ(pool.LiveBlocks(), 0u);
    EXPECT_EQ(pool.BadFrees(), 0u);
  }

  // A null result becomes the text "null", so refusals and real results can share one expected
  // column.
  static std::string TakeText(CHAR16* text) {
    if (text == nullptr) {
      return "null";
    }
    // The text is copied before its block goes back to the pool.
    const std::string ascii = host::AsciiText(text);
    PoolFree(text);
    return ascii;
  }
  // Reads exactly size bytes without looking at the path's own lengths, so size must not be larger
  // than the returned block.
  static std::string TakePath(EFI_DEVICE_PATH_PROTOCOL* path, UINTN size) {
    if (path == nullptr) {
      return "null";
    }
    const std::string hex = host::BytesToHex(path, size);
    PoolFree(path);
    return hex;
  }

  // Must be declared before services, which refers to it: members are built in this order and
  // destroyed in reverse, so the pool outlives the services that use it.
  sim::Pool pool;
  sim::ScopedPoolServices services{pool};
  const EFI_DEVICE_PATH_TO_TEXT_PROTOCOL& toText = DevicePathToTextInterface;
  const EFI_DEVICE_PATH_FROM_TEXT_PROTOCOL& fromText = DevicePathFromTextInterface;
  const EFI_DEVICE_PATH_UTILITIES_PROTOCOL& utilities = DevicePathUtilitiesInterface;
};

// The node calls format just the first node: the whole SataPath passed as a node gives only
// "PciRoot(0x0)". Malformed input yields null rather than text for the part before the bad node.
TEST_F(DevicePathProtocolsTest, ToTextFormatsNodesAndPathsAndRefusesMalformedOnes) {
  // Length 3 is less than the 4-byte node header.
  const Bytes shortNode = {0x01, 0x01, 0x03, 0x00};
  // A Sata node with port 1, port multiplier 0xFFFF and LUN 0.
  const Bytes displayOnlyNode = {0x03, 0x12, 0x0A, 0x00, 0x01, 0x00, 0xFF, 0xFF, 0x00, 0x00};
  const struct {
    const char* Name;
    // A captureless lambda converts to this pointer type, which lets each row pick the path or the
    // node member of the same protocol.
    CHAR16* (*Call)(const EFI_DEVICE_PATH_TO_TEXT_PROTOCOL&, const EFI_DEVICE_PATH_PROTOCOL*,
                    BOOLEAN);
    const EFI_DEVICE_PATH_PROTOCOL* Input;
    BOOLEAN DisplayOnly;
    const char* Expected;
  } cases[] = {
      {"path", [](auto& p, auto* in, BOOLEAN d) { return p.ConvertDevicePathToText(in, d, 0); },
       P(SataPath), FALSE, "PciRoot(0x0)/Pci(0x1F,0x2)"},
      {"node", [](auto& p, auto* in, BOOLEAN d) { return p.ConvertDeviceNodeToText(in, d, 0); },
       P(SataPath), FALSE, "PciRoot(0x0)"},
      // Any non-zero BOOLEAN counts as TRUE.
      {"node, display-only 2",
       [](auto& p, auto* in, BOOLEAN d) { return p.ConvertDeviceNodeToText(in, d, 0); },
       P(displayOnlyNode), 2, "Sata(0x1,0xFFFF,0x0)"},
      {"null path",
       [](auto& p, auto* in, BOOLEAN d) { return p.ConvertDevicePathToText(in, d, 0); }, nullptr,
       FALSE, "null"},
      {"null node",
       [](auto& p, auto* in, BOOLEAN d) { return p.ConvertDeviceNodeToText(in, d, 0); }, nullptr,
       FALSE, "null"},
      {"zero-length node in a path",
       [](auto& p, auto* in, BOOLEAN d) { return p.ConvertDevicePathToText(in, d, 0); },
       P(ZeroLengthPath), FALSE, "null"},
      {"node of length 3",
       [](auto& p, auto* in, BOOLEAN d) { return p.ConvertDeviceNodeToText(in, d, 0); },
       P(shortNode), FALSE, "null"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(TakeText(c.Call(toText, c.Input, c.DisplayOnly)), c.Expected);
  }
}

TEST_F(DevicePathProtocolsTest, FromTextBuildsNodesAndPathsAndRefusesBadText) {
  EXPECT_EQ(
      TakePath(fromText.ConvertTextToDevicePath(u"PciRoot(0x0)/Pci(0x1F,0x2)"), SataPath.size()),
      host::BytesToHex(SataPath.data(), SataPath.size()));
  // A single node comes back without an end node, so 6 bytes are the whole result. Function 2 is
  // stored ahead of device 0x1F.
  EXPECT_EQ(TakePath(fromText.ConvertTextToDeviceNode(u"Pci(0x1F,0x2)"), 6), "0101060002"
                                                                             "1f");
  // Each text is given to both calls, and both must refuse it. One bad node refuses the whole
  // path, even when a good node comes before it.
  const struct {
    const char* Name;
    const CHAR16* Text;
  } refused[] = {
      {"null", nullptr},
      {"unknown name", u"PciRoot(0x0)/Pcie(0x1)"},
      {"missing parenthesis", u"Pci(0x1F,0x2"},
      {"empty node", u"PciRoot(0x0)//Pci(0x0,0x0)"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(fromText.ConvertTextToDevicePath(c.Text), nullptr);
    EXPECT_EQ(fromText.ConvertTextToDeviceNode(c.Text), nullptr);
  }
}

// A path the utilities would call malformed is never handed out: text for
// more than the utilities' bound gives null.
TEST_F(DevicePathProtocolsTest, FromTextRefusesAPathPastTheBound) {
  std::u16string text = u"Pci(0x0,0x0)";
  // The first node takes 12 characters and each later one 13, so size() / 13 is one less than the
  // number of nodes: 25 characters are two nodes but count as 1. At 6 bytes a node, the finished
  // path is thus sure to be past the bound when the loop ends.
  while (text.size() / 13 * 6 <= MaxDevicePathSize) {
    text += u"/Pci(0x0,0x0)";
  }
  EXPECT_EQ(fromText.ConvertTextToDevicePath(text.c_str()), nullptr);
}

// Runs each call twice, first with allocation failing and then with it working. The second run
// shows that the null came from the pool and not from the input.
TEST_F(DevicePathProtocolsTest, FailedAllocationsGiveNull) {
  const struct {
    const char* Name;
    // void* lets text and path results share one table. The lambdas cannot capture the fixture, so
    // they name the global interfaces directly.
    void* (*Call)();
  } cases[] = {
      {"path to text",
       []() -> void* {
         return DevicePathToTextInterface.ConvertDevicePathToText(P(SataPath), 0, 0);
       }},
      {"node to text",
       []() -> void* {
         return DevicePathToTextInterface.ConvertDeviceNodeToText(P(SataPath), 1, 1);
       }},
      {"text to path",
       []() -> void* {
         return DevicePathFromTextInterface.ConvertTextToDevicePath(u"Pci(0x0,0x0)");
       }},
      {"text to node",
       []() -> void* {
         return DevicePathFromTextInterface.ConvertTextToDeviceNode(u"Pci(0x0,0x0)");
       }},
      {"duplicate",
       []() -> void* { return DevicePathUtilitiesInterface.DuplicateDevicePath(P(SataPath)); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // With 1, the call's very first allocation already fails; the 0 further down must lift this
    // again before the retry.
    pool.FailFromNthAllocation(1);
    EXPECT_EQ(c.Call(), nullptr);
    // A failed call must also have given back any working buffer it held.
    EXPECT_EQ(pool.LiveBlocks(), 0u);
    pool.FailFromNthAllocation(0);
    void* built = c.Call();
    EXPECT_NE(built, nullptr);
    PoolFree(built);
  }
}

// Follows a few paths through the table's members, each result feeding the next call. Since
// results are inputs again, the order of the frees matters.
TEST_F(DevicePathProtocolsTest, UtilitiesMembersAreTheLibraryCalls) {
  EXPECT_EQ(utilities.GetDevicePathSize(P(SataPath)), SataPath.size());
  EXPECT_EQ(utilities.GetDevicePathSize(P(ZeroLengthPath)), 0u);
  EXPECT_EQ(utilities.IsDevicePathMultiInstance(P(SataPath)), FALSE);
  // Type 0x7F, subtype 0xFF and length 4 make an end node, which on its own is a valid empty path.
  // Appending SataPath to it therefore gives a plain copy.
  EFI_DEVICE_PATH_PROTOCOL* node = utilities.CreateDeviceNode(0x7F, 0xFF, 4);
  EFI_DEVICE_PATH_PROTOCOL* joined = utilities.AppendDevicePath(node, P(SataPath));
  EFI_DEVICE_PATH_PROTOCOL* instances = utilities.AppendDevicePathInstance(joined, joined);
  // Only the first node of SataPath is taken here, because the call reads a single node's length.
  EFI_DEVICE_PATH_PROTOCOL* appended = utilities.AppendDeviceNode(node, P(SataPath));
  // Frees joined, so this has to come after the call above that reads it twice.
  EXPECT_EQ(TakePath(joined, SataPath.size()), host::BytesToHex(SataPath.data(), SataPath.size()));
  EXPECT_EQ(utilities.IsDevicePathMultiInstance(instances), TRUE);
  // The call below moves the cursor forward, so instances keeps the start of the block for the
  // later free.
  EFI_DEVICE_PATH_PROTOCOL* cursor = instances;
  UINTN size = 0;
  // The copy ends in a full end node in place of the end-of-instance node, which is why it equals
  // SataPath and has the same size.
  EXPECT_EQ(TakePath(utilities.GetNextDevicePathInstance(&cursor, &size), SataPath.size()),
            host::BytesToHex(SataPath.data(), SataPath.size()));
  EXPECT_EQ(size, SataPath.size());
  // 16 bytes are the 12-byte PciRoot node and a 4-byte end node.
  EXPECT_EQ(TakePath(appended, 16), "02010c00d041030a000000007fff0400");
  PoolFree(instances);
  PoolFree(node);
}

// What the fake boot services saw.
struct InstallRecord {
  int HandleProtocolCalls = 0;
  int InstallCalls = 0;
  int UninstallCalls = 0;
  // What the fakes return. A test sets these before the call that should fail.
  EFI_STATUS InstallStatus = EFI_SUCCESS;
  EFI_STATUS UninstallStatus = EFI_SUCCESS;
  EFI_HANDLE UninstalledFrom = nullptr;
  std::vector<std::pair<EFI_GUID, void*>> Installed;
  std::vector<std::pair<EFI_GUID, void*>> Uninstalled;
  // Handed out by FakeHandleProtocol, so a test can read the Unload pointer that the entry point
  // writes here.
  EFI_LOADED_IMAGE_PROTOCOL LoadedImage{};
};
// The boot services are plain function pointers with no room for a fixture, so the fakes reach the
// running test's record through this pointer. It is null outside a DevicePathProviderTest.
InstallRecord* Record = nullptr;
// Only its address is used, as a handle value that tests can recognise.
int NewHandle = 0;

// Collects GUID and interface pairs up to the null that ends the list; a caller that leaves out
// the null would make it read past its arguments. The Microsoft form of va_list is needed because
// EFIAPI functions use that calling convention on x64.
std::vector<std::pair<EFI_GUID, void*>> Pairs(__builtin_ms_va_list args) {
  std::vector<std::pair<EFI_GUID, void*>> pairs;
  // The GUID is read first and alone, since no interface follows the closing null.
  while (const EFI_GUID* guid = __builtin_va_arg(args, const EFI_GUID*)) {
    pairs.emplace_back(*guid, __builtin_va_arg(args, void*));
  }
  return pairs;
}

// Answers any request with the record's loaded image, and fails the test if the GUID asked for is
// another one.
EFI_STATUS EFIAPI FakeHandleProtocol(EFI_HANDLE, const EFI_GUID* guid, VOID** interface) {
  ++Record->HandleProtocolCalls;
  EXPECT_EQ(std::memcmp(guid, &LoadedImageProtocolGuid, sizeof *guid), 0);
  *interface = &Record->LoadedImage;
  return EFI_SUCCESS;
}

// Records the pairs whatever status it returns, but sets the handle only on success, so a failed
// install leaves the caller's handle null.
EFI_STATUS EFIAPI FakeInstall(EFI_HANDLE* handle, ...) {
  ++Record->InstallCalls;
  EXPECT_EQ(*handle, nullptr) << "the protocols go on a new handle";
  __builtin_ms_va_list args;
  __builtin_ms_va_start(args, handle);
  Record->Installed = Pairs(args);
  __builtin_ms_va_end(args);
  if (!EFI_ERROR(Record->InstallStatus)) {
    *handle = &NewHandle;
  }
  return Record->InstallStatus;
}

// Notes handle and pairs even when it refuses, so a test can count refused attempts as well.
EFI_STATUS EFIAPI FakeUninstall(EFI_HANDLE handle, ...) {
  ++Record->UninstallCalls;
  Record->UninstalledFrom = handle;
  __builtin_ms_va_list args;
  __builtin_ms_va_start(args, handle);
  Record->Uninstalled = Pairs(args);
  __builtin_ms_va_end(args);
  return Record->UninstallStatus;
}

// Builds a system table whose boot services offer just the three calls the provider is expected to
// make. Any other service is a null pointer, so using one would crash the test instead of passing
// unseen.
class DevicePathProviderTest : public testing::Test {
protected:
  void SetUp() override {
    // The fakes dereference this pointer, so it must be set before the entry point runs.
    Record = &record;
    bootServices.HandleProtocol = FakeHandleProtocol;
    bootServices.InstallMultipleProtocolInterfaces = FakeInstall;
    bootServices.UninstallMultipleProtocolInterfaces = FakeUninstall;
    systemTable.BootServices = &bootServices;
  }
  void TearDown() override {
    Record = nullptr;
    // The entry point leaves ModuleBootServices pointing at this fixture's table, which is about
    // to be destroyed, so the globals must not carry over to the next test.
    host::ResetModuleGlobals();
  }

  InstallRecord record;
  EFI_BOOT_SERVICES bootServices{};
  EFI_SYSTEM_TABLE systemTable{};
  int imageHandle = 0;
};

// A bytewise comparison is enough, as EFI_GUID has no padding.
bool SameGuid(const EFI_GUID& a, const EFI_GUID& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// Goes through the provider's whole life in one test, as Unload depends on what the entry point
// installed: install, refused unload, successful unload, and one more unload with nothing left.
TEST_F(DevicePathProviderTest, EntryInstallsTheThreeProtocolsAndTheMarkerAtOnce) {
  ASSERT_EQ(DevicePathProviderEntry(&imageHandle, &systemTable), EFI_SUCCESS);
  EXPECT_EQ(ModuleBootServices, &bootServices);
  ASSERT_EQ(record.InstallCalls, 1);
  // Must stop the test on failure, because the entries are indexed below.
  ASSERT_EQ(record.Installed.size(), 4u);
  const EFI_GUID* guids[] = {&DevicePathToTextProtocolGuid, &DevicePathFromTextProtocolGuid,
                             &DevicePathUtilitiesProtocolGuid, &DevicePathProviderProtocolGuid};
  // Has one entry fewer than guids: the marker's interface has no public name here, so it is
  // checked through its fields instead.
  const void* interfaces[] = {&DevicePathToTextInterface, &DevicePathFromTextInterface,
                              &DevicePathUtilitiesInterface};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_TRUE(SameGuid(record.Installed[i].first, *guids[i])) << i;
    if (i < 3) {
      EXPECT_EQ(record.Installed[i].second, interfaces[i]) << i;
    }
  }
  const auto* marker =
      static_cast<const QEV_DEVICE_PATH_PROVIDER_PROTOCOL*>(record.Installed[3].second);
  EXPECT_EQ(marker->Revision, DevicePathProviderRevision);
  EXPECT_EQ(marker->ImageHandle, &imageHandle);
  // The calls below go through this pointer, so a wrong value has to end the test here.
  ASSERT_EQ(record.LoadedImage.Unload, DevicePathProviderUnload);

  // Unload takes the same four off the same handle; a refused uninstall is
  // reported and can be tried again.
  record.UninstallStatus = EFI_ACCESS_DENIED;
  EXPECT_EQ(record.LoadedImage.Unload(&imageHandle), EFI_ACCESS_DENIED);
  record.UninstallStatus = EFI_SUCCESS;
  EXPECT_EQ(record.LoadedImage.Unload(&imageHandle), EFI_SUCCESS);
  // One refused and one successful attempt; the refusal must not have made the provider forget its
  // handle.
  EXPECT_EQ(record.UninstallCalls, 2);
  EXPECT_EQ(record.UninstalledFrom, &NewHandle);
  EXPECT_EQ(record.Uninstalled.size(), record.Installed.size());
  for (size_t i = 0; i < record.Uninstalled.size(); ++i) {
    EXPECT_TRUE(SameGuid(record.Uninstalled[i].first, record.Installed[i].first)) << i;
    EXPECT_EQ(record.Uninstalled[i].second, record.Installed[i].second) << i;
  }
  // Nothing is left to uninstall.
  EXPECT_EQ(record.LoadedImage.Unload(&imageHandle), EFI_SUCCESS);
  // Still 2: after a successful unload, another one reports success without calling the boot
  // services.
  EXPECT_EQ(record.UninstallCalls, 2);
}

// The install status is passed on unchanged. Unload keeps its initial null, since there would be
// nothing to take off.
TEST_F(DevicePathProviderTest, AFailedInstallIsReportedAndLeavesNoUnload) {
  record.InstallStatus = EFI_OUT_OF_RESOURCES;
  EXPECT_EQ(DevicePathProviderEntry(&imageHandle, &systemTable), EFI_OUT_OF_RESOURCES);
  EXPECT_EQ(record.LoadedImage.Unload, nullptr);
}

} // namespace
