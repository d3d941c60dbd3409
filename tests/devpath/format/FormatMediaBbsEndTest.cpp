/*
 * Pins the text of media, BIOS boot specification and end-of-instance nodes. The two table tests
 * pass payload hex through CheckCases. The malformed-name test runs each node twice, once straight
 * through its routine and once inside a path closed by an end node, because the walker may reject
 * a name that the routine prints as it stands. The last test covers a file name that starts at an
 * odd address.
 */
#include <gtest/gtest.h>

#include <memory>

#include "devpath/format/FormatMediaBbsEnd.h"
#include "devpath/format/NodeFormatterTable.h"
#include "tests/devpath/format/FormatTestSupport.h"

namespace fmt_test {
namespace {

const std::string G = GlobalGuidText;
// HD: partition 1, start 0x800, size 0x100000, then signature, format, type.
std::string HdData(const std::string& signature, const char* formatAndType) {
  // The signature must be 16 bytes (32 hex digits) or the two bytes after it shift. In
  // formatAndType the partition format comes first and the signature type second.
  return "01000000"
         "0008000000000000"
         "0000100000000000" +
         signature + formatAndType;
}
// Pads a 4-byte MBR signature to the 16-byte signature field.
const std::string Zeros12 = "000000000000000000000000";
// RAM disk 0x1000..0x1FFF, then the disk type GUID and instance 1.
std::string RamDiskData(const std::string& guid) {
  return "0010000000000000"
         "FF1F000000000000" +
         guid + "0100";
}

class MediaBbsEndFormat : public PoolFixture {};

TEST_F(MediaBbsEndFormat, MediaNodes) {
  // In the HD rows the last byte alone picks the signature form: "0201" has format 2 but type 1,
  // so it prints MBR and the first four signature bytes. Types other than 1 and 2 print the type
  // number and a signature of 0, even when the field is all FF. The partition number is signed, so
  // FFFFFFFF gives -1, while the RAM disk instance FFFF gives 65535. A RAM disk GUID without a
  // name of its own is appended to the text.
  CheckCases({
      {"mbr signature zero-filled", 4, 1, HdData("AB000000" + Zeros12, "0101"), Plain,
       "HD(1,MBR,0x000000AB,0x800,0x100000)"},
      {"gpt signature as guid", 4, 1, HdData(GlobalGuidHex, "0202"), Plain,
       "HD(1,GPT," + G + ",0x800,0x100000)"},
      {"signature type 0", 4, 1, HdData(std::string(32, '0'), "0000"), Plain,
       "HD(1,0,0,0x800,0x100000)"},
      {"signature type 3", 4, 1, HdData(std::string(32, 'F'), "0003"), Plain,
       "HD(1,3,0,0x800,0x100000)"},
      {"signed partition number; the type, not the format, decides", 4, 1,
       "FFFFFFFF"
       "0008000000000000"
       "0000100000000000"
       "AB000000" +
           Zeros12 + "0201",
       Plain, "HD(-1,MBR,0x000000AB,0x800,0x100000)"},
      {"cdrom", 4, 2,
       "01000000"
       "1000000000000000"
       "2000000000000000",
       Plain, "CDROM(0x1,0x10,0x20)"},
      {"cdrom display", 4, 2,
       "01000000"
       "1000000000000000"
       "2000000000000000",
       Display, "CDROM(0x1)"},
      {"media protocol", 4, 5, GlobalGuidHex, Plain, "Media(" + G + ")"},
      {"firmware file", 4, 6, GlobalGuidHex, Plain, "FvFile(" + G + ")"},
      {"firmware volume", 4, 7, GlobalGuidHex, Plain, "Fv(" + G + ")"},
      {"offset", 4, 8,
       "00000000"
       "1000000000000000"
       "2000000000000000",
       Plain, "Offset(0x10,0x20)"},
      {"file path", 4, 4, WideHex("\\EFI\\BOOT\\BOOTX64.EFI"), Plain, "\\EFI\\BOOT\\BOOTX64.EFI"},
      {"virtual disk", 4, 9, RamDiskData("5A53AB77FC454B625560F7B281D1F96E"), Plain,
       "VirtualDisk(0x1000,0x1FFF,1)"},
      {"virtual cd", 4, 9, RamDiskData("30BD5A3D7541CE876D64D2ADE523C4BB"), Plain,
       "VirtualCD(0x1000,0x1FFF,1)"},
      {"persistent virtual disk", 4, 9, RamDiskData("C902EA5C074DD369269F4496FBE096F9"), Plain,
       "PersistentVirtualDisk(0x1000,0x1FFF,1)"},
      {"persistent virtual cd", 4, 9, RamDiskData("88810108CD4248BB100F5387D53DED3D"), Plain,
       "PersistentVirtualCD(0x1000,0x1FFF,1)"},
      {"other ram disk", 4, 9, RamDiskData(GlobalGuidHex), Plain,
       "RamDisk(0x1000,0x1FFF,1," + G + ")"},
      {"disk instance unsigned", 4, 9,
       "0010000000000000"
       "FF1F000000000000"
       "5A53AB77FC454B625560F7B281D1F96E"
       "FFFF",
       Plain, "VirtualDisk(0x1000,0x1FFF,65535)"},
  });
}

TEST_F(MediaBbsEndFormat, BbsAndEndInstance) {
  // The payload is a 16-bit device type, a 16-bit status flag and the description; the text puts
  // the flag last, and Display drops it. Types 1 to 6 have names and 7 shows the hex fallback.
  CheckCases({
      {"bbs hard disk", 5, 1,
       "0200"
       "0100" +
           AsciiHex("boot"),
       Plain, "BBS(HD,boot,0x1)"},
      {"bbs network display", 5, 1,
       "0600"
       "0100" +
           AsciiHex("pxe"),
       Display, "BBS(Network,pxe)"},
      {"bbs floppy", 5, 1,
       "0100"
       "0000" +
           AsciiHex(""),
       Plain, "BBS(Floppy,,0x0)"},
      {"bbs cdrom", 5, 1,
       "0300"
       "0000" +
           AsciiHex("c"),
       Plain, "BBS(CDROM,c,0x0)"},
      {"bbs pcmcia", 5, 1,
       "0400"
       "0000" +
           AsciiHex("p"),
       Plain, "BBS(PCMCIA,p,0x0)"},
      {"bbs usb", 5, 1,
       "0500"
       "0000" +
           AsciiHex("u"),
       Plain, "BBS(USB,u,0x0)"},
      {"bbs other type", 5, 1,
       "0700"
       "0100" +
           AsciiHex("boot"),
       Plain, "BBS(0x7,boot,0x1)"},
      {"bbs other type display", 5, 1,
       "0700"
       "0100" +
           AsciiHex("boot"),
       Display, "BBS(0x7,boot)"},
      {"end of instance", 0x7F, 1, "", Plain, ","},
  });
}

// Called directly, a routine prints its text fields as they stand. In a path,
// a node whose name does not end inside it, or holds a character the parser
// reads as syntax, goes to the generic form; a bare file name may hold ")".
TEST_F(MediaBbsEndFormat, UnendedNamesStayInsideTheNode) {
  struct Case {
    const char* What;
    std::vector<UINT8> Node;
    NodeFormatRoutine Routine;
    // Text from the direct call; InPath is what the walker prints for the same node.
    std::string Expected;
    std::string InPath;
  };
  // In the stray byte row the name ends at the last whole 16-bit character, but the generic form
  // still prints all five payload bytes. A name such as "Pci(1" would read back as the start of
  // another node, and a comma in a BBS description as one more argument, so both go to hex in a
  // path.
  const Case cases[] = {
      {"file path without terminator", Node(4, 4, WideHex("\\EF", false)), FormatFilePath, "\\EF",
       "MediaPath(4,5C0045004600)"},
      {"file path with odd stray byte", Node(4, 4, WideHex("\\E", false) + "41"), FormatFilePath,
       "\\E", "MediaPath(4,5C00450041)"},
      {"file path header only", Bytes("0404 0400"), FormatFilePath, "", "MediaPath(4)"},
      {"file path with a slash", Node(4, 4, WideHex("\\a/b")), FormatFilePath, "\\a/b",
       "MediaPath(4,5C0061002F0062000000)"},
      {"file path with a comma", Node(4, 4, WideHex("a,b")), FormatFilePath, "a,b",
       "MediaPath(4,61002C0062000000)"},
      {"file path with an open parenthesis", Node(4, 4, WideHex("Pci(1")), FormatFilePath, "Pci(1",
       "MediaPath(4,500063006900280031000000)"},
      {"file path with a close parenthesis", Node(4, 4, WideHex("a)b")), FormatFilePath, "a)b",
       "a)b"},
      {"bbs description runs to the end", Node(5, 1, "0200 0000 414243"), FormatBBS,
       "BBS(HD,ABC,0x0)", "BbsPath(1,02000000414243)"},
      {"bbs description with a comma", Node(5, 1, "0200 0000" + AsciiHex("x,y")), FormatBBS,
       "BBS(HD,x,y,0x0)", "BbsPath(1,02000000782C7900)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    std::unique_ptr<UINT8[]> exact(new UINT8[c.Node.size()]);
    std::copy(c.Node.begin(), c.Node.end(), exact.get());
    TextBuffer buffer{};
    c.Routine(&buffer, reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL*>(exact.get()), FALSE,
              FALSE);
    // This holds for the header-only file path as well: an empty name must still give an
    // allocated, empty string rather than a null Text.
    ASSERT_NE(buffer.Text, nullptr);
    EXPECT_EQ(host::AsciiText(buffer.Text), c.Expected);
    Free(buffer.Text);
    EXPECT_EQ(FormatPath(Join({c.Node, EndNode()})), c.InPath);
  }
}

// A file path right after an odd-length node sits at an odd address; its name
// is handed to the print engine only through an aligned copy.
TEST_F(MediaBbsEndFormat, FilePathAtAnOddAddress) {
  // The first node is a 4-byte header plus one byte, so the file path starts at offset 5 and its
  // 16-bit characters at offset 9.
  const auto path = Join({Node(3, 17, "00"), Node(4, 4, WideHex("\\A")), EndNode()});
  EXPECT_EQ(FormatPath(path), "Unit(0x0)/\\A");
}

} // namespace
} // namespace fmt_test
