// Every format routine's text kept byte for byte: data/node-text-golden.txt
// holds nodes of every formatter row (edge values and seeded random fields,
// with the values that pick each routine's branches) and the text each gave
// when the file was written, plain with shortcuts and for display without.
// The test formats each node again and compares.
//
// The nodes come from a generator kept here; with QEV_WRITE_NODE_TEXT_GOLDEN
// set to a file name the test writes the file instead of comparing, which is
// how the file was made and how it is remade when a text is meant to change.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "devpath/format/NodeFormatterTable.h"
#include "tests/devpath/format/FormatTestSupport.h"
#include "uefi/DevicePathGuids.h"
#include "uefi/DevicePathNodes.h"

namespace fmt_test {
namespace {

// splitmix64: the same numbers on every platform and library.
struct Random {
  UINT64 State;
  UINT64 Next() {
    UINT64 z = (State += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  UINT64 Below(UINT64 n) { return Next() % n; }
};

// A value that picks a branch: bytes to put at Offset of a node of the kind.
struct BranchValue {
  UINT8 Type;
  UINT8 SubType;
  UINT16 Offset;
  std::vector<UINT8> Bytes;
  UINT16 NodeLength = 0; // the length the branch's text reads, when longer
};

std::vector<UINT8> GuidBytes(const EFI_GUID& guid) {
  const auto* bytes = reinterpret_cast<const UINT8*>(&guid);
  return {bytes, bytes + sizeof guid};
}

std::vector<UINT8> Le16(UINT16 value) {
  return {static_cast<UINT8>(value), static_cast<UINT8>(value >> 8)};
}

std::vector<UINT8> PnpId(UINT16 product) {
  return {0xD0, 0x41, static_cast<UINT8>(product), static_cast<UINT8>(product >> 8)};
}

std::vector<BranchValue> BranchValues() {
  std::vector<BranchValue> values;
  const auto add = [&values](UINT8 type, UINT8 subType, UINT16 offset,
                             const std::vector<UINT8>& bytes) {
    values.push_back({type, subType, offset, bytes});
  };
  for (const UINT16 product :
       std::initializer_list<UINT16>{0x0A03, 0x0A08, 0x0604, 0x0301, 0x0501, 0x0401, 0x0A05}) {
    add(AcpiNode::Type, AcpiNode::SubType, AcpiNode::HID.Offset, PnpId(product));
    add(AcpiExNode::Type, AcpiExNode::SubType, AcpiExNode::HID.Offset, PnpId(product));
    add(AcpiExNode::Type, AcpiExNode::SubType, AcpiExNode::CID.Offset, PnpId(product));
  }
  add(AcpiExNode::Type, AcpiExNode::SubType, AcpiExNode::HID.Offset, {0, 0, 0, 0});
  add(AcpiExNode::Type, AcpiExNode::SubType, AcpiExNode::CID.Offset, {0, 0, 0, 0});
  add(AcpiExNode::Type, AcpiExNode::SubType, AcpiExNode::UID.Offset, {0, 0, 0, 0});
  for (const EFI_GUID& guid : {PcAnsiGuid, Vt100Guid, Vt100PlusGuid, VtUtf8Guid, DebugPortGuid}) {
    add(VenMsgNode::Type, VenMsgNode::SubType, VendorNode::VendorGuid.Offset, GuidBytes(guid));
  }
  for (int i = 0; i < 2; ++i) {
    values.push_back({VenMsgNode::Type, VenMsgNode::SubType, VendorNode::VendorGuid.Offset,
                      GuidBytes(UartFlowControlGuid), UartFlowCtrlNode::Length});
    values.push_back({VenMsgNode::Type, VenMsgNode::SubType, VendorNode::VendorGuid.Offset,
                      GuidBytes(SasGuid), SASNode::Length});
  }
  for (const EFI_GUID& guid :
       {VirtualDiskGuid, VirtualCdGuid, PersistentVirtualDiskGuid, PersistentVirtualCdGuid}) {
    add(RamDiskNode::Type, RamDiskNode::SubType, RamDiskNode::DiskTypeGuid.Offset, GuidBytes(guid));
  }
  for (const UINT16 protocol : std::initializer_list<UINT16>{6, 17, 6, 17}) {
    add(IPv4Node::Type, IPv4Node::SubType, IPv4Node::Protocol.Offset, Le16(protocol));
    add(IPv6Node::Type, IPv6Node::SubType, IPv6Node::Protocol.Offset, Le16(protocol));
    // The full length, which prints the prefix length and the gateway too.
    values.push_back({IPv6Node::Type, IPv6Node::SubType, IPv6Node::Protocol.Offset, Le16(protocol),
                      IPv6Node::Length});
  }
  for (const UINT8 deviceClass :
       std::initializer_list<UINT8>{1, 2, 3, 6, 7, 8, 9, 10, 11, 14, 220, 224, 254, 254, 254}) {
    add(UsbClassNode::Type, UsbClassNode::SubType, UsbClassNode::DeviceClass.Offset, {deviceClass});
  }
  for (const UINT16 login : std::initializer_list<UINT16>{0x0002, 0x0008, 0x0800, 0x1000, 0x100A}) {
    add(iSCSINode::Type, iSCSINode::SubType, iSCSINode::LoginOption.Offset, Le16(login));
  }
  for (const UINT16 topology : std::initializer_list<UINT16>{0x0001, 0x0002, 0x0012, 0x0022, 0x0042,
                                                             0x0172, 0x0080, 0x0003}) {
    add(SasExNode::Type, SasExNode::SubType, SasExNode::DeviceTopology.Offset, Le16(topology));
  }
  return values;
}

// Small values often, so zero, one and two (which pick many branches) come up.
UINT8 FieldByte(Random& random) {
  const UINT64 r = random.Next();
  switch (r % 8) {
  case 0:
  case 1:
    return 0;
  case 2:
    return 1;
  case 3:
    return 2;
  case 4:
    return 0xFF;
  default:
    return static_cast<UINT8>(r >> 8);
  }
}

// Printable text with an occasional syntax character, ended by a zero most of
// the time: what the text fields of real nodes hold.
void FillText(Random& random, std::vector<UINT8>& node, UINTN from, bool wide) {
  constexpr char characters[] = "abcXYZ019.:-_\\/ ,()";
  const UINTN unit = wide ? 2 : 1;
  for (UINTN i = from; i + unit <= node.size(); i += unit) {
    const UINT64 r = random.Next();
    UINT8 c = static_cast<UINT8>(characters[r % (sizeof characters - 1)]);
    if ((r >> 16) % 10 == 0 || (r >> 16) % 97 < 3) {
      c = 0;
    } else if ((r >> 24) % 4 != 0 && (c == ',' || c == '(' || c == ')' || c == '/')) {
      c = 'q'; // syntax less often, so most texts print by their routine
    }
    node[i] = c;
    if (wide) {
      node[i + 1] = 0;
    }
  }
}

std::vector<UINT8> MakeNode(const NodeFormatterEntry& entry, UINTN length) {
  std::vector<UINT8> node(length, 0);
  node[0] = entry.Type;
  node[1] = entry.SubType;
  node[2] = static_cast<UINT8>(length);
  node[3] = static_cast<UINT8>(length >> 8);
  return node;
}

// The seed of a row's random nodes: its type and subtype alone, so a new row
// adds its own lines and leaves every other row's as they were.
UINT64 RowSeed(const NodeFormatterEntry& entry) {
  return 2026 + (static_cast<UINT64>(entry.Type) << 8) + entry.SubType;
}

// The nodes of every row: all bytes zero and all 0xFF at the row's minimum
// length, then random nodes of that length and somewhat longer, half of them
// with a branch value of the kind and (for kinds with text fields, as the
// layout row gives them) printable text.
std::vector<std::vector<UINT8>> GoldenNodes() {
  constexpr int RandomNodesPerRow = 48;
  const std::vector<BranchValue> branches = BranchValues();
  std::vector<std::vector<UINT8>> nodes;
  for (UINTN row = 0; row < NodeFormatterCount; ++row) {
    const NodeFormatterEntry& entry = NodeFormatterTable[row];
    Random random{RowSeed(entry)};
    const NodeLayoutEntry& shape = NodeFormatterShapes.Shape[row];
    const UINTN minimum = shape.MinimumLength;
    nodes.push_back(MakeNode(entry, minimum));
    std::vector<UINT8> high = MakeNode(entry, minimum);
    std::fill(high.begin() + 4, high.end(), 0xFF);
    nodes.push_back(high);
    std::vector<const BranchValue*> kindBranches;
    for (const BranchValue& value : branches) {
      if (value.Type == entry.Type && value.SubType == entry.SubType) {
        kindBranches.push_back(&value);
      }
    }
    const NodeTextField& text = shape.Text;
    const bool wide = text.Encoding == NodeTextEncoding::Ucs2;
    for (int i = 0; i < RandomNodesPerRow; ++i) {
      const UINT64 extra[] = {0, 0, 0, 1, 2, 3, 4, 8, 16, 20, 33, 40};
      std::vector<UINT8> node = MakeNode(entry, minimum + extra[random.Below(std::size(extra))]);
      for (UINTN b = 4; b < node.size(); ++b) {
        node[b] = FieldByte(random);
      }
      if (text.Count != 0 && i % 4 != 3 && text.Offset < node.size()) {
        FillText(random, node, text.Offset, wide);
        // Mostly ended inside the node: a zero CHAR16 at an even or an odd
        // data length, and for a field of several texts (AcpiEx's three)
        // a zero for each further one.
        const UINTN last = node.size() - 1;
        for (UINTN b = last - (wide ? 2 : 0); b <= last && i % 8 != 2; ++b) {
          node[b > text.Offset ? b : text.Offset] = 0;
        }
        for (UINTN more = 1; more < text.Count; ++more) {
          node[text.Offset + random.Below(node.size() - text.Offset)] = 0;
        }
      }
      if (!kindBranches.empty() && i % 2 == 0) {
        const BranchValue& value = *kindBranches[(i / 2) % kindBranches.size()];
        while (node.size() < value.NodeLength) {
          node.push_back(FieldByte(random));
        }
        node[2] = static_cast<UINT8>(node.size());
        for (UINTN b = 0; b < value.Bytes.size() && value.Offset + b < node.size(); ++b) {
          node[value.Offset + b] = value.Bytes[b];
        }
      }
      nodes.push_back(node);
    }
  }
  return nodes;
}

// A text as one line of the file: printable ASCII as it is (a backslash
// doubled), any other character as \uXXXX.
std::string Escaped(const CHAR16* text, UINTN length) {
  std::string out;
  for (UINTN i = 0; i < length; ++i) {
    const CHAR16 c = text[i];
    if (c == u'\\') {
      out += "\\\\";
    } else if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned>(c));
      out += escape;
    }
  }
  return out;
}

class NodeTextGolden : public PoolFixture {
protected:
  std::string Text(const std::vector<UINT8>& node, bool display, bool shortcuts) {
    const FormattedText result = FormatDevicePathNode(node.data(), node.size(), display, shortcuts);
    if (result.Status != EFI_SUCCESS) {
      return "<error>";
    }
    std::string text = Escaped(result.Text, result.TextLength);
    Free(result.Text);
    return text;
  }
  // One line: the node's bytes in hexadecimal, its plain text with shortcuts
  // and its display text without, separated by tabs.
  std::string Line(const std::vector<UINT8>& node) {
    return host::BytesToHex(node.data(), node.size()) + "\t" + Text(node, false, true) + "\t" +
           Text(node, true, false);
  }
};

TEST_F(NodeTextGolden, EveryRoutineGivesTheTextsOfTheFile) {
  const char* write = std::getenv("QEV_WRITE_NODE_TEXT_GOLDEN");
  if (write != nullptr) {
    std::ofstream out(write);
    for (const std::vector<UINT8>& node : GoldenNodes()) {
      out << Line(node) << "\n";
    }
    GTEST_SKIP() << "wrote " << write;
  }
  std::ifstream in(QEV_FORMAT_TEST_DATA "/node-text-golden.txt");
  ASSERT_TRUE(in.is_open());
  std::vector<int> rowsSeen(NodeFormatterCount, 0);
  std::string line;
  int lines = 0;
  while (std::getline(in, line)) {
    ++lines;
    SCOPED_TRACE("line " + std::to_string(lines));
    const std::vector<UINT8> node = Bytes(line.substr(0, line.find('\t')));
    ASSERT_GE(node.size(), 4u);
    EXPECT_EQ(Line(node), line);
    const UINTN row = FindNodeFormatter(node[0], node[1]);
    ASSERT_NE(row, NoNodeFormatter);
    ++rowsSeen[row];
  }
  // Every row has its nodes in the file.
  for (UINTN row = 0; row < NodeFormatterCount; ++row) {
    EXPECT_GT(rowsSeen[row], 0) << "row " << row + 1;
  }
}

// Each routine asks for room for the most its text can take before writing
// it: given a block with exactly k characters of spare room, for every k up
// to its text and zero, it writes in place or grows the block first, and the
// text is the same. (The address sanitizer sees a write past an exact block.)
TEST_F(NodeTextGolden, EveryRoutineWritesInsideTheRoomItAsks) {
  std::ifstream in(QEV_FORMAT_TEST_DATA "/node-text-golden.txt");
  ASSERT_TRUE(in.is_open());
  std::vector<std::vector<UINT8>> nodes;
  std::string line;
  while (std::getline(in, line)) {
    nodes.push_back(Bytes(line.substr(0, line.find('\t'))));
  }
  // The widest numbers: every byte 0xFF at lengths that reach each kind's
  // optional fields, and HD's most negative partition with a GPT signature.
  for (UINTN row = 0; row < NodeFormatterCount; ++row) {
    for (const UINTN extra : {0, 8, 16, 24, 41}) {
      std::vector<UINT8> node =
          MakeNode(NodeFormatterTable[row], NodeFormatterShapes.Shape[row].MinimumLength + extra);
      std::fill(node.begin() + 4, node.end(), 0xFF);
      nodes.push_back(node);
    }
  }
  nodes.push_back(
      Node(HDNode::Type, HDNode::SubType,
           "00000080 FFFFFFFFFFFFFFFF FFFFFFFFFFFFFFFF " + std::string(32, 'F') + "02 02"));
  for (const std::vector<UINT8>& node : nodes) {
    line = host::BytesToHex(node.data(), node.size());
    const auto* header = reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL*>(node.data());
    for (const BOOLEAN display : {FALSE, TRUE}) {
      const NodeFormatRoutine routine = NodeFormatterFor(header, display);
      if (routine == nullptr) {
        continue;
      }
      TextBuffer reference{};
      routine(&reference, header, display, !display);
      const std::u16string expected =
          reference.Text == nullptr ? u"" : std::u16string(reference.Text, reference.CharCount);
      if (reference.Text != nullptr) {
        Free(reference.Text);
      }
      for (UINT64 spare = 1; spare <= expected.size() + 1; ++spare) {
        TextBuffer buffer{};
        buffer.Growth = TextGrowthGeometric;
        ASSERT_EQ(ModuleBootServices->AllocatePool(EfiBootServicesData, spare * sizeof(CHAR16),
                                                   reinterpret_cast<void**>(&buffer.Text)),
                  EFI_SUCCESS);
        buffer.Text[0] = 0;
        buffer.Capacity = spare * sizeof(CHAR16);
        routine(&buffer, header, display, !display);
        ASSERT_NE(buffer.Text, nullptr);
        EXPECT_EQ(std::u16string(buffer.Text, buffer.CharCount), expected)
            << line << " with room for " << spare;
        EXPECT_EQ(buffer.Text[buffer.CharCount], 0);
        Free(buffer.Text);
      }
    }
  }
}

} // namespace
} // namespace fmt_test
