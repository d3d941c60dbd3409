#include "devpath/parse/DevicePathText.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/devpath/parse/NodeTestSupport.h"
#include "uefi/ModuleGlobals.h"

namespace devpath_test {
namespace {

using Error = PathProblemKind;

// UTF-16LE hex of text and its terminating zero, as a file-path node holds it.
std::string FilePathHex(std::u16string_view text) {
  std::string hex;
  for (char16_t c : text) {
    hex += host::BytesToHex(&c, 2);
  }
  return hex + "0000";
}

class DevicePathTextTest : public NodeParseTest {
protected:
  // The path's bytes as hex, or the error kind as text.
  std::string PathHex(const std::u16string& text, bool singleNode = false) {
    DevicePathTextResult result;
    const EFI_STATUS status = singleNode ? ParseDeviceNodeText(text.c_str(), &result)
                                         : ParseDevicePathText(text.c_str(), &result);
    if (EFI_ERROR(status)) {
      EXPECT_EQ(result.Path, nullptr);
      return "error " + std::to_string(static_cast<int>(result.Error));
    }
    EXPECT_EQ(result.Error, Error::None);
    std::string hex = host::BytesToHex(result.Path, result.Size);
    ModuleBootServices->FreePool(result.Path);
    return hex;
  }
};

const std::string End = "7fff0400";

TEST_F(DevicePathTextTest, NodesInstancesAndFilePaths) {
  const std::u16string bootFile = u"\\EFI\\BOOT\\BOOTX64.EFI";
  const struct {
    std::u16string text;
    std::string hex;
  } cases[] = {
      {u"PciRoot(0x0)/Pci(0x1F,0x2)", "02010c00d041030a00000000 01010600021f" + End},
      {u"", End},
      // 4 + 2 x 22 bytes: the 21 characters and a zero character.
      {bootFile, "04043000" + FilePathHex(bootFile) + End},
      {u"Pci(0,0)/a b", "010106000000 04040c00" + FilePathHex(u"a b") + End},
      {u"Pci(0,0)/Pcie", "010106000000 04040e00" + FilePathHex(u"Pcie") + End},
      {u"Pci(0,0),Pci(1,1)", "010106000000 7f010400 010106000101" + End},
      {u"Pci(0,0),Pci(1,1),\\x",
       "010106000000 7f010400 010106000101 7f010400 04040a00" + FilePathHex(u"\\x") + End},
      // Separators inside parentheses, nested ones included, are argument text.
      {u"Uri(http://a/(b))/Pci(0,0)", "03181000 687474703a2f2f612f286229 010106000000" + End},
      {u"Pci(1,2,3,4)", "010106000201" + End},
      // An empty instance adds no node, only its end-of-instance node.
      {u",", "7f010400" + End},
      {u",,", "7f010400 7f010400" + End},
      {u",Pci(0,0)", "7f010400 010106000000" + End},
      {u"Pci(0,0),", "010106000000 7f010400" + End},
      {u"Pci(0,0),,Pci(0,1)", "010106000000 7f010400 7f010400 010106000100" + End},
      // An end-of-instance node written as a node is an instance separator.
      {u"Path(127,1)/Pci(0,0)", "7f010400 010106000000" + End},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PathHex(c.text), WithoutSpaces(c.hex)) << host::AsciiText(c.text);
  }
}

TEST_F(DevicePathTextTest, ErrorsNameTheNodeAndWhereTheProblemIs) {
  const struct {
    std::u16string text;
    Error error;
    EFI_STATUS status;
    size_t offset;
    std::u16string name;
  } cases[] = {
      {u"PciRoot(0x0)/Pcie(0)", Error::UnknownNodeName, EFI_NOT_FOUND, 13, u"Pcie"},
      {u"pci(0,0)", Error::UnknownNodeName, EFI_NOT_FOUND, 0, u"pci"},
      {u" Pci(0,0)", Error::UnknownNodeName, EFI_NOT_FOUND, 0, u" Pci"},
      {u"Pci(0,0)/(1)", Error::UnknownNodeName, EFI_NOT_FOUND, 9, u""},
      {u"Pci(0,0)//Pci(1,1)", Error::EmptyNode, EFI_INVALID_PARAMETER, 9, u""},
      {u"/Pci(0,0)", Error::EmptyNode, EFI_INVALID_PARAMETER, 0, u""},
      {u"Pci(0,0)/", Error::EmptyNode, EFI_INVALID_PARAMETER, 9, u""},
      {u"Pci(0,0)/,Pci(1,1)", Error::EmptyNode, EFI_INVALID_PARAMETER, 9, u""},
      {u"Pci(0,0),/Pci(1,1)", Error::EmptyNode, EFI_INVALID_PARAMETER, 9, u""},
      {u",/", Error::EmptyNode, EFI_INVALID_PARAMETER, 1, u""},
      {u"Path(127,255)/Pci(0,0)", Error::EndOfPathNode, EFI_INVALID_PARAMETER, 0, u"Path"},
      {u"Pci(0,0),,Path(0x7F,0xFF,0102)", Error::EndOfPathNode, EFI_INVALID_PARAMETER, 10, u"Path"},
      {u"Pci(0,0)/Pci(1,1", Error::MissingCloseParenthesis, EFI_INVALID_PARAMETER, 9, u"Pci"},
      {u"Uri(a(b)", Error::MissingCloseParenthesis, EFI_INVALID_PARAMETER, 0, u"Uri"},
      {u"Pci(0,0)x/Pci(1,1)", Error::TextAfterNode, EFI_INVALID_PARAMETER, 8, u"Pci"},
      {u"Pci(0,0) /Pci(1,1)", Error::TextAfterNode, EFI_INVALID_PARAMETER, 8, u"Pci"},
      {u"Pci(0,0)/Dns()", Error::MissingAddress, EFI_INVALID_PARAMETER, 9, u"Dns"},
      {u"Pci(0,0)/iSCSI(" + Repeat(u"n", 65517) + u")", Error::NodeNotBuilt, EFI_OUT_OF_RESOURCES,
       9, u"iSCSI"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(host::AsciiText(c.text.substr(0, 40)));
    DevicePathTextResult result;
    EXPECT_EQ(ParseDevicePathText(c.text.c_str(), &result), c.status);
    EXPECT_EQ(result.Path, nullptr);
    EXPECT_EQ(result.Error, c.error);
    EXPECT_EQ(result.ErrorOffset, c.offset);
    EXPECT_EQ(c.text.substr(result.NameOffset, result.NameLength), c.name);
    EXPECT_FALSE(result.FilePathNode);
    EXPECT_EQ(pool.LiveBlocks(), 0u);
  }
}

TEST_F(DevicePathTextTest, FilePathNodesStopAt65535Bytes) {
  // 4 + 2 x (32,764 + 1) = 65,534 bytes; one character more passes the limit.
  EXPECT_EQ(PathHex(Repeat(u"f", 32764)).size(), 2u * (65534 + 4));
  const std::u16string text = u"Pci(0,0)/" + Repeat(u"f", 32765);
  DevicePathTextResult result;
  EXPECT_EQ(ParseDevicePathText(text.c_str(), &result), EFI_OUT_OF_RESOURCES);
  EXPECT_EQ(result.Error, Error::NodeNotBuilt);
  EXPECT_EQ(result.ErrorOffset, 9u);
  EXPECT_TRUE(result.FilePathNode);
  EXPECT_EQ(result.NameLength, 32765u);
}

// A node its routine sizes from the text is refused past 65,535 bytes in a
// whole path too, where it would be built in the path's own block, also when
// the block (grown for the long file path before it) has room for it: never
// with its 16-bit length wrapped.
TEST_F(DevicePathTextTest, NodesInThePathBlockStopAt65535Bytes) {
  const std::u16string texts[] = {
      u"HardwarePath(1," + Repeat(u"0", 131072) + u")", // 65,540 bytes would wrap to 4
      u"AcpiEx(PNP0A03,0,0," + Repeat(u"A", 65530) + u"," + Repeat(u"B", 10) + u")",
      u"BBS(1," + Repeat(u"A", 65530) + u",0)",
  };
  for (const std::u16string& node : texts) {
    const std::u16string text = Repeat(u"f", 20000) + u"/" + node;
    DevicePathTextResult result;
    EXPECT_EQ(ParseDevicePathText(text.c_str(), &result), EFI_OUT_OF_RESOURCES) << node.size();
    EXPECT_EQ(result.Error, Error::NodeNotBuilt);
    EXPECT_EQ(result.ErrorOffset, 20001u);
  }
}

TEST_F(DevicePathTextTest, NullArgumentsAreRefused) {
  DevicePathTextResult result;
  EXPECT_EQ(ParseDevicePathText(nullptr, &result), EFI_INVALID_PARAMETER);
  EXPECT_EQ(result.Error, Error::InvalidParameter);
  EXPECT_EQ(ParseDeviceNodeText(u"Pci(0,0)", nullptr), EFI_INVALID_PARAMETER);
}

TEST_F(DevicePathTextTest, SingleNodeHasNoEndNodeAndNoSeparators) {
  EXPECT_EQ(PathHex(u"Pci(0x1F,0x7)", true), "01010600071f");
  EXPECT_EQ(PathHex(u"\\x", true), "04040a00" + FilePathHex(u"\\x"));
  EXPECT_EQ(PathHex(u"Pci(0,0)/Pci(1,1)", true),
            "error " + std::to_string(static_cast<int>(Error::TextAfterNode)));
  EXPECT_EQ(PathHex(u"a,b", true),
            "error " + std::to_string(static_cast<int>(Error::TextAfterNode)));
  EXPECT_EQ(PathHex(u"", true), "error " + std::to_string(static_cast<int>(Error::EmptyNode)));
  // One node text may name an end-of-path node: nothing follows it to lose.
  EXPECT_EQ(PathHex(u"Path(127,255)", true), "7fff0400");

  DevicePathTextResult result;
  EXPECT_EQ(ParseDeviceNodeText(u"Pci(0,0),", &result), EFI_INVALID_PARAMETER);
  EXPECT_EQ(result.ErrorOffset, 8u);
}

TEST_F(DevicePathTextTest, LongPathsGrowWithoutLimit) {
  const std::string hex = PathHex(Repeat(u"Pci(0,0)/", 999) + u"Pci(0,0)");
  EXPECT_EQ(hex, Times("010106000000", 1000) + End);
}

// Every allocation the parser makes is failed in turn: each failure is
// reported, returns no path and leaves nothing allocated.
TEST_F(DevicePathTextTest, AllocationFailuresAreReportedWithoutLeaks) {
  const std::u16string text = u"PciRoot(0x0)/Pci(0x1D,0x0)/USB(0x1,0x0)/"
                              u"HD(1,GPT,00112233-4455-6677-8899-AABBCCDDEEFF,0x800,0x100000)/"
                              u"\\EFI\\BOOT\\BOOTX64.EFI,AcpiAdr(1,2,3)/" +
                              Repeat(u"Pci(0,0)/", 40) + u"Dns(1.2.3.4),,";
  const std::string expected = PathHex(text);
  ASSERT_EQ(expected.substr(0, 2), "02");
  int failures = 0;
  for (int n = 1;; ++n) {
    pool.FailNthAllocation(n);
    DevicePathTextResult result;
    const EFI_STATUS status = ParseDevicePathText(text.c_str(), &result);
    pool.FailNthAllocation(0);
    if (!EFI_ERROR(status)) {
      EXPECT_EQ(host::BytesToHex(result.Path, result.Size), expected);
      ModuleBootServices->FreePool(result.Path);
      break;
    }
    ++failures;
    EXPECT_EQ(status, EFI_OUT_OF_RESOURCES) << n;
    EXPECT_TRUE(result.Error == Error::OutOfMemory || result.Error == Error::NodeNotBuilt) << n;
    EXPECT_EQ(result.Path, nullptr) << n;
    ASSERT_EQ(pool.LiveBlocks(), 0u) << n;
  }
  // Every allocation of the call failed once: the copy of the text and the
  // path block (every node, AcpiAdr's too, is built in the path block).
  EXPECT_EQ(failures, 2);
}

} // namespace
} // namespace devpath_test
