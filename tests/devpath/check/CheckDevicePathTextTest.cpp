/*
 * Tests the strict check of device path text, which reports each problem to a callback and returns
 * how many it counted. Problems() runs the check and gathers the reports through Collect, and
 * Summary() cuts them down to the kind, argument and position that the tables list. The tables
 * cover texts that must give exact problems and texts that must give none. The later tests call
 * the checker directly where its count and its reports differ, as with warnings and the report
 * limit. The last one runs the parser beside the check and demands that both find the same first
 * fatal problem.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devpath/check/StrictText.h"
#include "devpath/parse/DevicePathText.h"
#include "devpath/parse/NodeParserTable.h"
#include "sim/Pool.h"
#include "uefi/ModuleGlobals.h"

namespace {

using Kind = PathProblemKind;

// What a test expects of one problem: its kind, argument number (0 for the
// node) and 0-based character position.
struct Expected {
  Kind ProblemKind;
  UINTN Argument;
  UINTN Position;

  // Lets whole vectors of expected and found problems be compared with one EXPECT_EQ.
  bool operator==(const Expected&) const = default;
};

// Googletest finds this through argument-dependent lookup, so it must stay in the namespace of
// Expected. Without it a failed comparison would print the raw bytes.
void PrintTo(const Expected& e, std::ostream* out) {
  *out << "{kind " << static_cast<int>(e.ProblemKind) << ", argument " << e.Argument
       << ", position " << e.Position << "}";
}

struct Case {
  const char* Name;
  std::u16string Text;
  // In the order the checker reports them; the comparison is by position in the list, not as a
  // set.
  std::vector<Expected> Problems;
};

// The context must point to a vector of PathProblem, since the cast cannot check it. Reports are
// appended, so a vector used for a second check has to be cleared first.
void Collect(void* context, const PathProblem& problem) {
  static_cast<std::vector<PathProblem>*>(context)->push_back(problem);
}

// Fits only texts without warnings and with no more problems than the report limit, because it
// requires the returned count to equal the number of reports. Tests of those two cases call the
// checker themselves.
std::vector<PathProblem> Problems(const std::u16string& text, bool singleNode = false) {
  std::vector<PathProblem> problems;
  const UINTN count = singleNode ? CheckDeviceNodeText(text.c_str(), Collect, &problems)
                                 : CheckDevicePathText(text.c_str(), Collect, &problems);
  EXPECT_EQ(count, problems.size());
  return problems;
}

// Drops the values, lengths, hints and suggestions, which have tests of their own, and keeps the
// order.
std::vector<Expected> Summary(const std::vector<PathProblem>& problems) {
  std::vector<Expected> summary;
  for (const PathProblem& p : problems) {
    summary.push_back({p.Kind, p.Argument, p.Position});
  }
  return summary;
}

const std::u16string Guid = u"00112233-4455-6677-8899-AABBCCDDEEFF";

// Each list must match completely, so a needless second report fails as much as a missing one. The
// position is the start of the argument or, where one character can be blamed, that character:
// "Wi-Fi(" takes 6 characters and 32 more fit, so the overlong name is reported at 38. In "VenHw("
// with a GUID and ",123" the data starts at 43 and the unpaired digit is at 45. Checking goes on
// after a problem, as the case with text after a node shows.
TEST(StrictCheck, BadTextsGetExactlyTheirProblems) {
  const std::vector<Case> cases = {
      // Numbers.
      {"not a number", u"Pci(zz,0x2)", {{Kind::NotANumber, 1, 4}}},
      {"digits then text", u"PciRoot(0x0)/Ctrl(12ab)", {{Kind::NotANumber, 1, 18}}},
      {"minus sign", u"Sata(0,-1,0)", {{Kind::NotANumber, 2, 7}}},
      {"0x without digits", u"Scsi(0x,1)", {{Kind::NotANumber, 1, 5}}},
      {"8-bit field", u"Pci(0x100,0x2)", {{Kind::NumberTooLarge, 1, 4}}},
      {"16-bit field", u"Scsi(1,0x10000)", {{Kind::NumberTooLarge, 2, 7}}},
      {"64-bit overflow", u"Offset(0,18446744073709551616)", {{Kind::NumberTooLarge, 2, 9}}},
      {"drive bay above 256",
       u"SasEx(0,0,0,SAS,Internal,Direct,257)",
       {{Kind::NumberAboveLimit, 7, 32}}},
      {"hex-only number", u"BMC(1,0xZZ)", {{Kind::NotANumber, 2, 6}}},
      {"hex-only overflow", u"I1394(10000000000000000)", {{Kind::NumberTooLarge, 1, 6}}},
      // Keywords, with or without numbers.
      {"keyword case", u"Ata(primary,Master,0)", {{Kind::NotAKeyword, 1, 4}}},
      {"keyword or too large", u"Ata(Primary,0x100,0)", {{Kind::NumberTooLarge, 2, 12}}},
      {"number without a meaning", u"Ata(2,Slave,0)", {{Kind::NumberAboveLimit, 1, 4}}},
      {"format as a number", u"HD(1,1,0,0,0)", {{Kind::FormatNumberForKeyword, 2, 5}}},
      {"topology bits unused", u"SasEx(0,0,0,0x101,0,0,0)", {{Kind::TopologyBitsUnused, 4, 12}}},
      {"no topology with bits", u"SAS(0,0,0,0x70,0,0,0,0)", {{Kind::TopologyBitsUnused, 4, 10}}},
      {"partition format", u"HD(1,gpt,0,0,0)", {{Kind::NotAKeyword, 2, 5}}},
      {"signature after a numeric format", u"HD(1,3,0x1234,0,0)", {{Kind::ArgumentIgnored, 3, 7}}},
      {"bbs type", u"BBS(Disk,x,0)", {{Kind::NotAKeyword, 1, 4}}},
      {"parity word", u"Uart(115200,8,Even,1)", {{Kind::NotAKeyword, 3, 14}}},
      {"flow control", u"UartFlowCtrl(2)", {{Kind::NotAKeyword, 1, 13}}},
      {"ipv4 origin", u"IPv4(1.2.3.4,TCP,dhcp)", {{Kind::NotAKeyword, 3, 17}}},
      {"iscsi digest", u"iSCSI(iqn.x,1,0,CRC32,None,None,TCP)", {{Kind::NotAKeyword, 4, 16}}},
      // GUIDs.
      {"hd signature", u"HD(1,GPT,not-a-guid,0x800,0x100)", {{Kind::MalformedGuid, 3, 9}}},
      {"guid one digit short", u"VenHw(" + Guid.substr(1) + u")", {{Kind::MalformedGuid, 1, 6}}},
      {"guid with more", u"Media(" + Guid + u"0)", {{Kind::MalformedGuid, 1, 6}}},
      {"ram disk type", u"RamDisk(0,0,0,xyz)", {{Kind::MalformedGuid, 4, 14}}},
      // Addresses.
      {"ipv4 byte", u"IPv4(192.168.0.300)", {{Kind::MalformedIpv4Address, 1, 5}}},
      {"ipv4 short", u"IPv4(1.2.3.4,UDP,Static,1.2.3)", {{Kind::MalformedIpv4Address, 4, 24}}},
      {"ipv4 trailing text", u"IPv4(1.2.3.4x)", {{Kind::MalformedIpv4Address, 1, 5}}},
      {"ipv4 prefix", u"IPv4(1.2.3.4/24)", {{Kind::AddressPrefixIgnored, 1, 12}}},
      {"ipv6 two gaps", u"IPv6(fe80::1::2)", {{Kind::MalformedIpv6Address, 1, 5}}},
      {"ipv6 nine groups", u"IPv6(1:2:3:4:5:6:7:8:9)", {{Kind::MalformedIpv6Address, 1, 5}}},
      {"dns mixed families", u"Dns(1.2.3.4,::1)", {{Kind::MalformedIpv4Address, 2, 12}}},
      // Byte strings.
      {"vendor data odd", u"VenHw(" + Guid + u",123)", {{Kind::OddHexLength, 2, 45}}},
      {"raw data not hex", u"HardwarePath(1,12G4)", {{Kind::NotHexadecimal, 2, 17}}},
      {"bluetooth short", u"Bluetooth(001122)", {{Kind::WrongByteCount, 1, 10}}},
      {"bluetooth le long", u"BluetoothLE(00112233445566,0)", {{Kind::WrongByteCount, 1, 12}}},
      {"mac ethernet", u"MAC(001122,0x1)", {{Kind::WrongByteCount, 1, 4}}},
      {"mac other type", u"MAC(001122334455,0x6)", {{Kind::WrongByteCount, 1, 4}}},
      {"nvme eui", u"NVMe(1,00-11)", {{Kind::MalformedEui64, 2, 7}}},
      {"nvme eui piece", u"NVMe(1,00-11-22-33-44-55-66-777)", {{Kind::MalformedEui64, 2, 7}}},
      // EISA IDs.
      {"product too large", u"Acpi(PNP10A03,0)", {{Kind::EisaProductTooLarge, 1, 8}}},
      {"numeric hid", u"Acpi(0x0A0341D0,0)", {{Kind::MalformedEisaId, 1, 5}}},
      {"acpi ex cid", u"AcpiEx(PNP0A03,PN,0,,,)", {{Kind::MalformedEisaId, 2, 15}}},
      {"acpi exp cid with zero", u"AcpiExp(PNP0A03,0x0A08,x)", {{Kind::MalformedEisaId, 2, 16}}},
      // Free text.
      {"ssid too long",
       u"Wi-Fi(ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789)",
       {{Kind::TextTooLong, 1, 38}}},
      {"wide character in byte text", u"BBS(HD,A\u01C5,0)", {{Kind::CharacterTooWide, 2, 8}}},
      // Counts.
      {"one argument too many", u"Pci(0x1F,0x2,0x3)", {{Kind::TooManyArguments, 3, 13}}},
      {"no arguments taken", u"VenPcAnsi(1)", {{Kind::TooManyArguments, 1, 10}}},
      {"empty extra argument", u"Pci(1,2,,)", {{Kind::TooManyArguments, 3, 8}}},
      {"dns without address", u"Dns()", {{Kind::MissingAddress, 0, 0}}},
      {"adr after the list end", u"AcpiAdr(1,,3)", {{Kind::ArgumentAfterListEnd, 3, 11}}},
      // Structure.
      {"unknown name", u"PciRoot(0)/SATA(0,0,0)", {{Kind::UnknownNodeName, 0, 11}}},
      {"text after node",
       u"Pci(0,0)x/Pci(zz,0)",
       {{Kind::TextAfterNode, 0, 8}, {Kind::NotANumber, 1, 14}}},
      {"empty node", u"Pci(0,0)//Pci(1,1)", {{Kind::EmptyNode, 0, 9}}},
      {"missing parenthesis", u"Pci(0,0)/Pci(1", {{Kind::MissingCloseParenthesis, 0, 9}}},
      {"end of path", u"Path(127,255)", {{Kind::EndOfPathNode, 0, 0}}},
      // Arguments the node has no place for.
      {"gateway without mask",
       u"IPv4(1.2.3.4,TCP,Static,5.6.7.8,9.9.9.9)",
       {{Kind::ArgumentWithoutPartner, 5, 32}}},
      {"prefix without gateway",
       u"IPv6(::1,TCP,Static,::2,64)",
       {{Kind::ArgumentWithoutPartner, 5, 24}}},
      {"details without topology",
       u"SasEx(0,0,0,NoTopology,External,0,3)",
       {{Kind::ArgumentIgnored, 5, 23}, {Kind::ArgumentIgnored, 7, 34}}},
      {"details of a numeric topology",
       u"SAS(0,0,0,0x3,Internal,0,0,0)",
       {{Kind::ArgumentIgnored, 5, 14}}},
      // Several problems, in text order.
      {"several",
       u"PciRoot(0x0)/Pci(zz,0x100)/Sata(0,0,0,0)",
       {{Kind::NotANumber, 1, 17}, {Kind::NumberTooLarge, 2, 20}, {Kind::TooManyArguments, 4, 38}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Summary(Problems(c.Text)), c.Problems) << c.Name;
  }
}

// Besides its place, a problem carries the numbers and lengths a message needs. NodeRule is an
// index into NodeParserTable, which turns it back into the node's name.
TEST(StrictCheck, ProblemsCarryWhatThePartReads) {
  const std::vector<PathProblem> notNumber = Problems(u"Pci(12ab,0)");
  // Stops the test before the lines below index a vector that might be empty.
  ASSERT_EQ(notNumber.size(), 1u);
  // Only the digits before the first bad character are read, so "12ab" gives 12, while the offset
  // and length cover all four characters of the argument.
  EXPECT_EQ(notNumber[0].Value, 12u);
  EXPECT_EQ(notNumber[0].ArgumentOffset, 4u);
  EXPECT_EQ(notNumber[0].ArgumentLength, 4u);
  EXPECT_EQ(std::u16string(NodeParserTable[notNumber[0].NodeRule].Name), u"Pci");

  // 0x1FF is 511 and the field has 8 bits: Value is what the field is left with and Limit is the
  // most it can hold, both 0xFF here.
  const std::vector<PathProblem> kept = Problems(u"Pci(0x1FF,0)");
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].Value, 0xFFu);
  EXPECT_EQ(kept[0].Limit, 0xFFu);
}

// Covers names that differ only in case, lack a letter or have one too many. The closest name must
// come first in Suggestions, whose entries are indexes into NodeParserTable.
TEST(StrictCheck, UnknownNamesGetTheClosestKnownNames) {
  struct NameCase {
    std::u16string Text;
    std::u16string Best;
  };
  for (const NameCase& c : std::vector<NameCase>{{u"SATA(0)", u"Sata"},
                                                 {u"pci(0,0)", u"Pci"},
                                                 {u"PciRot(0)", u"PciRoot"},
                                                 {u"Uartt(0)", u"Uart"},
                                                 {u"ipv4(1.2.3.4)", u"IPv4"}}) {
    const std::vector<PathProblem> problems = Problems(c.Text);
    ASSERT_EQ(problems.size(), 1u);
    // Suggestions[0] means something only when at least one suggestion was given.
    ASSERT_GE(problems[0].SuggestionCount, 1u);
    EXPECT_EQ(std::u16string(NodeParserTable[problems[0].Suggestions[0]].Name), c.Best);
  }
  // A name that resembles none in the table gets no suggestion at all, rather than the least
  // distant one.
  EXPECT_EQ(Problems(u"Xyzzyplugh(0)")[0].SuggestionCount, 0u);
}

// The two modes judge the same text differently. "Path(127,255)" is a problem within a path but is
// accepted as a single node. A slash after the first node is text after the node, reported at 8,
// and the second node gets no report.
TEST(StrictCheck, NodeTextAllowsAnEndNodeButNoSeparator) {
  EXPECT_EQ(Summary(Problems(u"Path(127,255)", true)), std::vector<Expected>{});
  EXPECT_EQ(Summary(Problems(u"Pci(0,0)/Pci(1,1)", true)),
            (std::vector<Expected>{{Kind::TextAfterNode, 0, 8}}));
}

// Guards against a check that is too strict. Among the texts are an empty one, a lone comma, nodes
// with empty or left-out arguments, and numbers with and without 0x. Some sit right beside refused
// ones: a MAC address of 64 digits, 32 bytes, passes with type 0x6, while one of 6 bytes with that
// type is a problem.
TEST(StrictCheck, CanonicalTextsPass) {
  // Texts as the parse and format tests write them, and as the formatter
  // prints them.
  const std::vector<std::u16string> texts = {
      u"",
      u",",
      u"PciRoot(0x0)/Pci(0x1F,0x2)/Sata(0x0,0xFFFF,0x0)",
      u"PciRoot(0x0)/Pci(0x1D,0x0)/USB(0x1,0x0)/HD(1,GPT," + Guid + u",0x800,0x100000)",
      u"HD(1,MBR,0x12345678,0x3F,0x1000)/\\EFI\\BOOT\\BOOTX64.EFI",
      u"HD(2,3,0,0x0,0x0)",
      u"Path(1,1,0002)",
      u"HardwarePath(1,12)",
      u"Pci(0x1F,0x7)",
      u"Pci()",
      u"PcCard(0x1)",
      u"MemoryMapped(0xB,0x1000,0x1FFF)",
      u"VenHw(" + Guid + u")",
      u"VenHw(" + Guid + u",0102)",
      u"Ctrl(0x0)",
      u"BMC(0x1,0x1000)",
      u"BMC(1,1000)",
      u"Acpi(PNP0A03,0x0)",
      u"Acpi(pnp0a03,0)",
      u"PcieRoot(0x1)",
      u"AcpiEx(PNP0A03,PNP0A08,0x5,ABC,DE,F)",
      u"AcpiEx(@@@0000,@@@0000,0x0,,,)",
      u"AcpiExp(PNP0A03,0,ABC)",
      u"AcpiAdr(0x1,0x2,0x3)",
      u"Ata(Primary,Master,0x3)",
      u"Ata(1,0,0x10)",
      u"Scsi(0x1,0x2)",
      u"Fibre(0x102,0x1)",
      u"FibreEx(0x0000000000000102,0x00000000000000AB)",
      u"I1394(0000000000001234)",
      u"USB(0x3,0x1)",
      u"I2O(0x7)",
      u"Infiniband(0x1," + Guid + u",0x2,0x3,0x4)",
      u"VenMsg(" + Guid + u",AB)",
      u"VenPcAnsi()",
      u"VenUtf8()",
      u"UartFlowCtrl(XonXoff)",
      u"UartFlowCtrl(None)",
      u"SAS(0x5000000000000001,0x0,0x2,SAS,External,Direct,0x3,0x0)",
      u"SasEx(0x5000000000000001,0x0000000000000000,0x2,SATA,Internal,Direct,0)",
      u"SasEx(0x1,0x0,0x0,NoTopology,0,0,0)",
      u"SasEx(0x1,0x0,0x0,0x83,0,0,0)",
      u"NVMe(0x1,08-07-06-05-04-03-02-01)",
      u"UFS(0x1,0x2)",
      u"SD(0x3)",
      u"eMMC(0x4)",
      u"DebugPort()",
      u"MAC(001122334455,0x1)",
      u"MAC(" + std::u16string(64, u'a') + u",0x6)",
      u"IPv4(192.168.0.1)",
      u"IPv4(192.168.0.1,TCP,Static,192.168.0.2,192.168.0.254,255.255.255.0)",
      u"IPv4(10.0.0.1,0x11,DHCP,0.0.0.0)",
      u"IPv6(fe80::1)",
      u"IPv6(fe80:0000:0000:0000:0000:0000:0000:0001,UDP,StatefulAutoConfigure,::,0x40,::1)",
      u"Uart(115200,8,N,1)",
      u"Uart(DEFAULT,DEFAULT,D,1.5)",
      u"UsbClass(0x46D,0xC52,0x3,0x1,0x2)",
      u"UsbClass(,,,,)",
      u"UsbHID(0x46D,0xC52,0x1,0x2)",
      u"UsbTestAndMeasurement(0x1,0x2,0x3)",
      u"UsbWwid(0x1,0x2,0x3,\"SN 01\")",
      u"Unit(0x5)",
      u"iSCSI(iqn.2001-04.com.example:disk,0x1,0x0000000000000000,None,CRC32C,CHAP_BI,TCP)",
      u"Vlan(100)",
      u"Dns(192.168.0.1,10.0.0.1)",
      u"Dns(fe80::1)",
      u"Uri(http://example.com/boot.efi)",
      u"Bluetooth(001122334455)",
      u"Wi-Fi(HomeNetwork)",
      u"BluetoothLE(001122334455,0x01)",
      u"MediaPath(1,)",
      u"CDROM(0x1,0x10,0x20)",
      u"VenMedia(" + Guid + u")",
      u"Media(" + Guid + u")",
      u"Fv(" + Guid + u")",
      u"FvFile(" + Guid + u")",
      u"Offset(0x0,0x1000)",
      u"RamDisk(0x1000,0x1FFF,0," + Guid + u")",
      u"VirtualDisk(0x1000,0x1FFF,0)",
      u"PersistentVirtualCD(0x0,0x0,1)",
      u"BbsPath(1)",
      u"BBS(HD,Hard disk,0x0)",
      u"BBS(0x80,,0x1)",
      u"Pci(0,0),Pci(1,1)",
      u"PciRoot(0x0)/Pci(0x1,0x0),,Path(127,1)",
  };
  for (const std::u16string& text : texts) {
    const std::vector<PathProblem> problems = Problems(text);
    // The streamed part is evaluated only when the expectation fails, so problems[0] is not read
    // from an empty vector. These texts are all ASCII, so narrowing them for the message loses
    // nothing.
    EXPECT_TRUE(problems.empty()) << std::string(text.begin(), text.end()) << ": "
                                  << problems.size() << " problem(s), the first of kind "
                                  << static_cast<int>(problems[0].Kind) << " at "
                                  << problems[0].Position;
  }
}

// A null text counts as a problem although an empty text passes, and a null callback is allowed in
// both calls.
TEST(StrictCheck, NullTextIsOneProblem) {
  EXPECT_EQ(CheckDevicePathText(nullptr, nullptr, nullptr), 1u);
  EXPECT_EQ(CheckDeviceNodeText(nullptr, nullptr, nullptr), 1u);
}

} // namespace

namespace {

// The sink hears the first StrictProblemLimit problems; the count is of all
// of them, warnings left out.
TEST(StrictCheck, ProblemsPastTheLimitAreCountedOnly) {
  std::u16string text;
  // Each piece is 10 characters long with its bad argument at offset 5. The leading slash adds one
  // empty node, so 250 pieces make 251 problems.
  for (int i = 0; i < 250; ++i) {
    text += u"/Pci(zz,0)";
  }
  std::vector<PathProblem> problems;
  EXPECT_EQ(CheckDevicePathText(text.c_str(), Collect, &problems), 251u);
  // Must hold before the first and last reports are read, and shows that the callback was not
  // called past the limit while the count went on.
  ASSERT_EQ(problems.size(), StrictProblemLimit);
  EXPECT_EQ(problems[0].Kind, Kind::EmptyNode);
  // The empty node first, then the arguments of the first 99 nodes.
  EXPECT_EQ(problems.back().Position, 98u * 10 + 5);
  // The count does not depend on there being a callback.
  EXPECT_EQ(CheckDevicePathText(text.c_str(), nullptr, nullptr), 251u);
}

// Warnings reach the callback but are not in the returned count. In the first text the slash at 26
// only separates the HD node from the file path and gives no warning; those at 30 and 37, between
// two pieces of file path, do. In "\A,\B/\C" the comma starts a new path, so only the slash at 5
// is reported.
TEST(StrictCheck, FilePathWarningsAreNotCounted) {
  const struct {
    std::u16string Text;
    bool SingleNode;
    std::vector<Expected> Problems;
  } cases[] = {
      {u"HD(1,MBR,0x1,0x800,0x1000)/EFI/debian/shimx64.efi",
       false,
       {{Kind::FilePathSlash, 0, 30}, {Kind::FilePathSlash, 0, 37}}},
      {u"\\EFI\\", false, {{Kind::FilePathTrailingBackslash, 0, 4}}},
      {u"\\EFI\\/Pci(zz,0)",
       false,
       {{Kind::FilePathTrailingBackslash, 0, 4}, {Kind::NotANumber, 1, 10}}},
      {u"\\A,\\B/\\C", false, {{Kind::FilePathSlash, 0, 5}}},
      {u"\\A", true, {}},
  };
  for (const auto& c : cases) {
    std::vector<PathProblem> problems;
    // Called directly, since Problems() would fail on a count smaller than the number of reports.
    const UINTN count = c.SingleNode ? CheckDeviceNodeText(c.Text.c_str(), Collect, &problems)
                                     : CheckDevicePathText(c.Text.c_str(), Collect, &problems);
    EXPECT_EQ(Summary(problems), c.Problems) << std::string(c.Text.begin(), c.Text.end());
    // Counts again without the warnings: "\EFI\/Pci(zz,0)" gives two reports, one of them a
    // warning, so the checker must return 1.
    UINTN refusing = 0;
    for (const PathProblem& p : problems) {
      refusing += IsPathProblemWarning(p.Kind) ? 0 : 1;
    }
    EXPECT_EQ(count, refusing);
  }
}

// A file path is written bare, without a node name around it, so "File(...)" gets a hint of its
// own. "Fil" shows that a name merely close to it does not.
TEST(StrictCheck, FileGetsTheBareFilePathHint) {
  std::vector<PathProblem> problems;
  CheckDevicePathText(u"File(\\EFI\\BOOT\\BOOTX64.EFI)", Collect, &problems);
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_EQ(problems[0].Hint, StrictNameHint::BareFilePath);
  // Collect appends, so the report of the first text has to go before the size is checked again.
  problems.clear();
  CheckDevicePathText(u"Fil(0)", Collect, &problems);
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_EQ(problems[0].Hint, StrictNameHint::None);
}

} // namespace

namespace {

// The kinds of problem that stop a parse and that the strict check also finds.
bool StopsAParse(PathProblemKind kind) {
  // Any other kind, such as NotANumber, is a finding of the strict check alone, and the parser
  // reads on past it. A kind that the parser starts to stop at has to be added here, or the
  // comparison below fails for texts that have it.
  switch (kind) {
  case Kind::EmptyNode:
  case Kind::UnknownNodeName:
  case Kind::MissingCloseParenthesis:
  case Kind::TextAfterNode:
  case Kind::EndOfPathNode:
  case Kind::MissingAddress:
    return true;
  default:
    return false;
  }
}

// One vocabulary: the error a parse stops at is the first problem of the
// strict check that stops a parse, the same kind at the same place with the
// same node name, and a text the parser takes has none.
TEST(StrictCheck, AParseErrorIsTheFirstProblemThatStopsAParse) {
  // The services are built on the pool and declared after it, so they are destroyed first.
  sim::Pool pool;
  sim::ScopedPoolServices services{pool};
  const std::u16string texts[] = {
      u"Pci(0,0)//Pci(1,1)",
      u"/Pci(0,0)",
      u"Pci(0,0)/",
      u"Pci(zz,0)/NoSuchNode(1)",
      u"Pci(0,0)x/Pci(1,1)",
      u"Pci(zz,0)/Pci(1",
      u"Pci(0,0)/Dns()",
      u"Dns(),Pci(0,0)x",
      u"Pci(0,0),Path(127,255)/Pci(1,1)",
      u"\\EFI\\BOOT/,/x",
      u"PciRoot(0)/SATA(0,0,0)",
      u"Pci(0x1F,0x2,0x3)/Pci(1,1)x",
      u"Pci(0,0)/HD(1,GPT,x,0,0)",
      u"File(a)",
      u"a/b\\,c",
  };
  for (const std::u16string& text : texts) {
    // Most texts give different results in the two modes: "Pci(0,0)//Pci(1,1)" has an empty node
    // as a path, but as a single node it has text after the node.
    for (const bool singleNode : {false, true}) {
      SCOPED_TRACE(testing::Message()
                   << std::string(text.begin(), text.end()) << " one node " << singleNode);
      DevicePathTextResult result{};
      const EFI_STATUS status = singleNode ? ParseDeviceNodeText(text.c_str(), &result)
                                           : ParseDevicePathText(text.c_str(), &result);
      // Stays null if no problem stops a parse. It points into the vector below, so it is set only
      // after the check has finished adding to that vector.
      const PathProblem* first = nullptr;
      std::vector<PathProblem> problems;
      if (singleNode) {
        CheckDeviceNodeText(text.c_str(), Collect, &problems);
      } else {
        CheckDevicePathText(text.c_str(), Collect, &problems);
      }
      for (const PathProblem& problem : problems) {
        // Problems come in text order, and the first match is kept. In "Pci(zz,0)/Pci(1" the bad
        // number comes first but is passed over, which leaves the missing parenthesis to compare
        // with the parser's error.
        if (first == nullptr && StopsAParse(problem.Kind)) {
          first = &problem;
        }
      }
      if (status == EFI_SUCCESS) {
        EXPECT_EQ(first, nullptr);
        EXPECT_EQ(result.Error, Kind::None);
        // A successful parse hands over an allocated path that the caller must free through the
        // boot services; this has to happen before going on to the next text.
        ModuleBootServices->FreePool(result.Path);
        continue;
      }
      // The comparisons below go through the pointer, so a null one must end the test here.
      ASSERT_NE(first, nullptr);
      EXPECT_EQ(result.Error, first->Kind);
      // Both sides count characters from the start of the whole text, not of the node, so the
      // offsets can be compared directly.
      EXPECT_EQ(result.ErrorOffset, first->Position);
      EXPECT_EQ(result.NameOffset, first->NameOffset);
      EXPECT_EQ(result.NameLength, first->NameLength);
    }
  }
}

} // namespace
