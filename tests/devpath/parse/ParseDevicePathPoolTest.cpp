// The whole-path parser's pool traffic and the shortcuts it takes: a fixed
// number of pool blocks for a path of any length, the nodes built in the
// path's block and the name index giving what the table and the routines
// give.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devpath/parse/DevicePathText.h"
#include "devpath/parse/NodeParserTable.h"
#include "devpath/parse/ParseGenericHardwareAcpi.h"
#include "devpath/parse/ParseMessagingNetwork.h"
#include "lib/text/NumberParse.h"
#include "tests/devpath/parse/NodeTestSupport.h"
#include "uefi/ModuleGlobals.h"

namespace devpath_test {
namespace {

class ParseDevicePathPoolTest : public NodeParseTest {
protected:
  // Pool allocations of one whole-path parse of text, which must succeed.
  std::uint64_t ParseAllocations(const std::u16string& text) {
    const std::uint64_t before = pool.Allocations();
    DevicePathTextResult result;
    EXPECT_EQ(ParseDevicePathText(text.c_str(), &result), EFI_SUCCESS) << host::AsciiText(text);
    const std::uint64_t made = pool.Allocations() - before;
    if (result.Path != nullptr) {
      ModuleBootServices->FreePool(result.Path);
    }
    return made;
  }

  // The path's bytes as hex, or "error".
  std::string PathHex(const std::u16string& text) {
    DevicePathTextResult result;
    if (EFI_ERROR(ParseDevicePathText(text.c_str(), &result))) {
      return "error";
    }
    std::string hex = host::BytesToHex(result.Path, result.Size);
    ModuleBootServices->FreePool(result.Path);
    return hex;
  }
};

// n copies of node joined by "/".
std::u16string PathOf(const std::u16string& node, size_t n) {
  std::u16string text;
  for (size_t i = 0; i < n; ++i) {
    text += (i == 0 ? u"" : u"/") + node;
  }
  return text;
}

// One block for a short path; one growth to the planned block for a long
// path of common nodes; a second growth only for a text denser than two
// bytes of node per character (HD() is 42 bytes for 5 characters, a file
// path 2 bytes per character and 6). Never more, and never a block per node.
TEST_F(ParseDevicePathPoolTest, AllocationsDoNotGrowWithTheNumberOfNodes) {
  const struct {
    std::u16string Node;
    std::uint64_t Short;
    std::uint64_t Long;
  } cases[] = {
      {u"Pci(0x1F,0x2)", 1, 2},
      {u"Pci(31,2)", 1, 2},
      {u"USB(0x3,0x0)", 1, 2},
      {u"HD(1,GPT,8E2B4A3C-1D5F-4E6A-9B7C-0D1E2F3A4B5C,0x800,0x100000)", 1, 2},
      {u"IPv4(192.168.1.10,TCP,Static,192.168.1.50,192.168.1.1,255.255.255.0)", 1, 2},
      {u"\\EFI\\BOOT\\BOOTX64.EFI", 1, 3},
      {u"PciRoot(0x0)/Pci(0x1D,0x0)/NVMe(0x1,00-25-38-5A-91-B0-2C-4E)/"
       u"HD(1,GPT,8E2B4A3C-1D5F-4E6A-9B7C-0D1E2F3A4B5C,0x800,0x100000)/\\EFI\\BOOT\\BOOTX64.EFI",
       1, 2},
      {u"PciRoot(0x0),Pci(0x1,0x0)", 1, 2},
      {u"HD()", 1, 3},
      // A long argument text is read where it stands: no block for a copy.
      {u"Pci(" + std::u16string(300, u'0') + u"1,2)", 1, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(host::AsciiText(c.Node));
    EXPECT_EQ(ParseAllocations(c.Node), c.Short);
    for (const size_t n : {100, 1000, 10000}) {
      EXPECT_EQ(ParseAllocations(PathOf(c.Node, n)), c.Long) << n << " nodes";
    }
  }
}

// Every routine that builds its node in the path keeps within the planned
// block: a long path of any one node kind, each written as briefly as it can
// be, takes at most three blocks.
TEST_F(ParseDevicePathPoolTest, EveryNodeKindFitsThePlannedBlock) {
  for (size_t i = 0; i < NodeParserTableEntries; ++i) {
    const NodeParserEntry& entry = NodeParserTable[i];
    std::u16string node = std::u16string(entry.Name) + u"()";
    if ((entry.Flags & NodeParserNeedsArguments) != 0) {
      node = std::u16string(entry.Name) + u"(1,2,3,4,5,6,7,8)"; // X() builds no node
    }
    SCOPED_TRACE(host::AsciiText(node));
    EXPECT_LE(ParseAllocations(PathOf(node, 500)), 3u);
  }
}

// A node built by its routine on its own is still its own pool block, also
// after a whole-path parse that stopped in a routine.
TEST_F(ParseDevicePathPoolTest, RoutinesCalledOnTheirOwnStillReturnPoolBlocks) {
  for (const char16_t* text : {u"Pci(0,0)/Dns()", u"Pci(1,1)/Sata(0,0,0)"}) {
    DevicePathTextResult result;
    const EFI_STATUS status = ParseDevicePathText(text, &result);
    if (!EFI_ERROR(status)) {
      ModuleBootServices->FreePool(result.Path);
    }
    std::u16string arguments = u"0x1,0x2";
    EFI_DEVICE_PATH_PROTOCOL* node = ParsePci(arguments.data());
    ASSERT_NE(node, nullptr);
    EXPECT_TRUE(pool.IsLive(node)) << host::AsciiText(text);
    EXPECT_EQ(pool.BlockSize(node), 6u);
    ModuleBootServices->FreePool(node);
  }
}

// Every Pci argument text, plain or not, gives in a whole path the bytes
// ParsePci gives on its own.
TEST_F(ParseDevicePathPoolTest, PlainPciNodesAreTheNodesParsePciBuilds) {
  const char16_t* const arguments[] = {
      u"0xD,0xF",
      u"0X1f,0xa",
      u"0x0000000000000001,0x1",
      u"0xFFFFFFFFFFFFFFFF,0x1FF",
      u"0x1FFFFFFFFFFFFFFFF,0x1",
      u"0x,0x1",
      u"0x1,0x",
      u"0xG,0x1",
      u"1,2",
      u" 0x1,0x2",
      u"0x1 ,0x2",
      u"0x1,0x2,0x3",
      u"0x1",
      u"",
      u"00x10,0x0",
      u"x1,0x1",
  };
  for (const char16_t* text : arguments) {
    SCOPED_TRACE(host::AsciiText(text));
    const std::u16string path = u"Pci(" + std::u16string(text) + u")";
    EXPECT_EQ(PathHex(path), NodeHex(path) + "7fff0400");
  }
}

TEST_F(ParseDevicePathPoolTest, TheNameIndexFindsExactlyTheTableNames) {
  for (size_t i = 0; i < NodeParserTableEntries; ++i) {
    const std::u16string name = NodeParserTable[i].Name;
    SCOPED_TRACE(host::AsciiText(name));
    EXPECT_EQ(FindNodeParser(name.data(), name.size()), &NodeParserTable[i]);
    const NodeParserEntry* prefix = FindNodeParser(name.data(), name.size() - 1);
    if (prefix != nullptr) {
      EXPECT_EQ(std::u16string(prefix->Name), name.substr(0, name.size() - 1));
    }
    const std::u16string longer = name + u"x";
    EXPECT_EQ(FindNodeParser(longer.data(), longer.size()), nullptr);
  }
  for (const std::u16string name : {u"pci", u"PCI", u"Hd", u"sata", u"Pcie", u"WiFi", u""}) {
    EXPECT_EQ(FindNodeParser(name.data(), name.size()), nullptr) << host::AsciiText(name);
  }
}

} // namespace
} // namespace devpath_test
