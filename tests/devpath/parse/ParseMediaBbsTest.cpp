/*
 * Checks the bytes of media and BBS nodes: how named formats and device types become numbers,
 * which GUID ends up in the node, and where fields are stored in another order than the text gives
 * them. The cases run through ExpectNodes, and the BBS description is also tried around the
 * longest node that a 16-bit length can describe.
 */
#include <gtest/gtest.h>

#include "tests/devpath/parse/NodeTestSupport.h"

namespace devpath_test {
namespace {

using MediaBbsTest = NodeParseTest;

const std::u16string Guid = u"00112233-4455-6677-8899-AABBCCDDEEFF";
const std::string GuidHex = "33221100 5544 7766 8899aabbccddeeff";

// The length is fixed at 42 (0x2a): header 4, partition number 4, start 8, size 8, signature 16
// and two closing bytes for format and signature type. MBR and GPT must be in capitals; other text
// is read as a number, so gpt gives 00 00 and 3 gives 00 03, both with a zero signature.
TEST_F(MediaBbsTest, HardDrivePartitionFormats) {
  const std::string startAndSize = "0008000000000000 0000100000000000";
  ExpectNodes({
      {u"HD(1,MBR,0x12345678,0x800,0x100000)",
       "0401 2a00 01000000" + startAndSize + "78563412" + Zeros(12) + "01 01"},
      // An MBR signature keeps its low 32 bits; bytes 28 to 39 stay zero.
      {u"HD(1,MBR,0x123456789,0x800,0x100000)",
       "0401 2a00 01000000" + startAndSize + "89674523" + Zeros(12) + "01 01"},
      {u"HD(1,GPT," + Guid + u",0x800,0x100000)",
       "0401 2a00 01000000" + startAndSize + GuidHex + "02 02"},
      {u"HD(1,GPT,{bad},0x800,0x100000)",
       "0401 2a00 01000000" + startAndSize + Zeros(16) + "02 02"},
      {u"HD(1,gpt," + Guid + u",0x800,0x100000)",
       "0401 2a00 01000000" + startAndSize + Zeros(16) + "00 00"},
      {u"HD(1,mbr,0x12345678,0x800,0x100000)",
       "0401 2a00 01000000" + startAndSize + Zeros(16) + "00 00"},
      {u"HD(2,3,0x1234,0x800,0x100000)", "0401 2a00 02000000" + startAndSize + Zeros(16) + "00 03"},
      {u"HD()", "0401 2a00" + Zeros(38)},
  });
}

// Offset stores four zero bytes ahead of its range, hence 4 + 4 + 8 + 8 = 24 (0x18). A GUID that
// cannot be read becomes 16 zero bytes and the node is still built.
TEST_F(MediaBbsTest, MediaNodesWithGuidsAndRanges) {
  ExpectNodes({
      {u"CDROM(1,0x10,0x20)", "0402 1800 01000000 1000000000000000 2000000000000000"},
      {u"VenMedia(" + Guid + u",0a0b)", "0403 1600" + GuidHex + "0a0b"},
      {u"Media(" + Guid + u")", "0405 1400" + GuidHex},
      {u"FvFile(" + Guid + u")", "0406 1400" + GuidHex},
      {u"Fv(" + Guid + u")", "0407 1400" + GuidHex},
      {u"Fv(not-a-guid)", "0407 1400" + Zeros(16)},
      {u"Offset(0x10,0x20)", "0408 1800 00000000 1000000000000000 2000000000000000"},
  });
}

// The GUID is stored before the instance number, although the text gives it last. The four virtual
// names each bring their own GUID, so the one passed to VirtualCD is ignored. The instance keeps
// 16 bits: 65537 becomes 1.
TEST_F(MediaBbsTest, RamDiskNodes) {
  const std::string range = "0010000000000000 ff1f000000000000";
  ExpectNodes({
      {u"RamDisk(0x1000,0x1FFF,1," + Guid + u")", "0409 2600" + range + GuidHex + "0100"},
      {u"RamDisk(0x1000,0x1FFF,1,bad)", "0409 2600" + range + Zeros(16) + "0100"},
      {u"VirtualDisk(0x1000,0x1FFF,1)",
       "0409 2600" + range + "5a53ab77 fc45 4b62 5560f7b281d1f96e 0100"},
      {u"VirtualCD(0x1000,0x1FFF,65537," + Guid + u")",
       "0409 2600" + range + "30bd5a3d 7541 ce87 6d64d2ade523c4bb 0100"},
      {u"PersistentVirtualDisk(0x1000,0x1FFF,1)",
       "0409 2600" + range + "c902ea5c 074d d369 269f4496fbe096f9 0100"},
      {u"PersistentVirtualCD(0x1000,0x1FFF,1)",
       "0409 2600" + range + "88810108 cd42 48bb 100f5387d53ded3d 0100"},
  });
}

// Flags come last in the text but are stored before the description. Type names are matched by
// case: HD is 2, while hd is read as a number and gives 0.
TEST_F(MediaBbsTest, BbsDeviceTypeAndDescription) {
  ExpectNodes({
      {u"BBS(HD,Boot,0)", "0501 0d00 0200 0000 426f6f74 00"},
      {u"BBS(hd,Boot,0)", "0501 0d00 0000 0000 426f6f74 00"},
      {u"BBS(0x80,X,1)", "0501 0a00 8000 0100 58 00"},
      {u"BBS(Network)", "0501 0900 0600 0000 00"},
      {u"BBS(Floppy,,0x10002)", "0501 0900 0100 0200 00"},
      {u"BBS(USB)", "0501 0900 0500 0000 00"},
  });
  // The node takes 9 bytes besides the description, so 65,526 characters just fit; 65,531 would
  // make 65,540 bytes, which wraps to 4.
  EXPECT_EQ(NodeLength(u"BBS(HD," + Repeat(u"d", 65526) + u")"), 65535u);
  EXPECT_EQ(NodeLength(u"BBS(HD," + Repeat(u"d", 65527) + u")"), 0u);
  EXPECT_EQ(NodeLength(u"BBS(HD," + Repeat(u"d", 65531) + u")"), 0u);
}

} // namespace
} // namespace devpath_test
