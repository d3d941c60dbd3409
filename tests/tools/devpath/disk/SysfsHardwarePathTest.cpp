/*
 * Checks that a block device, given by its major:minor number, becomes the text of a UEFI device
 * path, or is refused with an error about what cannot be described. The sysfs trees are written as
 * text, with "path = content" for an attribute and "path -> target" for a link, and SysfsTree
 * supplies the root that HardwarePathOf reads. One test runs a table of layouts through that call
 * and compares text or error. The other parses the resulting text with qev::ParsePath and compares
 * bytes, because the text prints an EUI-64 in the reverse of its stored order.
 */
#include "tools/devpath/disk/SysfsHardwarePath.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "qev/DevicePath.hpp"
#include "tests/tools/devpath/disk/SysfsTree.h"

namespace {

// The ACPI root bridge as the kernel links it, with its _UID.
constexpr const char* PciRootZero = R"(
devices/pci0000:00/firmware_node -> ../LNXSYSTM:00/LNXSYBUS:00/PNP0A08:00
devices/LNXSYSTM:00/LNXSYBUS:00/PNP0A08:00/uid = 0
)";

// One row of the table. Path decides how the row is judged: when set, the text must match it
// exactly and no error may be reported; when null, the text must be empty and the error must
// contain Error.
struct Layout {
  const char* Name;
  // Null and "" differ: null takes over the tree of the previous row, so such a row must stay
  // directly behind the one it builds on, while "" leaves only the root bridge, as the absent
  // device number needs.
  const char* Tree; // after PciRootZero
  // The major:minor name looked up under dev/block. The row's tree links it to the device
  // directory: 259:0 leads to the disk nvme0n1, and 259:1 in the same tree leads to its partition.
  const char* Device;
  // Expected values follow from the tree. ATA port_no counts from 1 and the path from 0, so
  // port_no 3 gives Sata(0x2,...); the second number is 0xFFFF with nr_pmp_links 0, but with 5
  // links it is the target, 3 for 0:0:3:0. USB ports also drop by one, so 1-2.3 gives
  // USB(0x1,0x0)/USB(0x2,0x0). SCSI numbers are kept: 0:0:1:2 gives Scsi(0x1,0x2). An NVMe
  // namespace without an eui attribute gets eight zero bytes.
  const char* Path;  // the hardware path, or null when refused
  // Not read for a row that has a Path. A refused row needs a distinctive text here, since an
  // empty string is found in any error and would accept every refusal.
  const char* Error; // a substring of the refusal
};

// Layouts as the kernel lays them out, cut down to what is read.
const Layout Layouts[] = {
    {"nvme behind a root port", R"(
devices/pci0000:00/0000:00:1d.0/class = 0x060400
devices/pci0000:00/0000:00:1d.0/0000:3d:00.0/class = 0x010802
devices/pci0000:00/0000:00:1d.0/0000:3d:00.0/nvme/nvme0/nvme0n1/nsid = 1
devices/pci0000:00/0000:00:1d.0/0000:3d:00.0/nvme/nvme0/nvme0n1/eui = 00 25 38 5b 71 b0 01 23
devices/pci0000:00/0000:00:1d.0/0000:3d:00.0/nvme/nvme0/nvme0n1/nvme0n1p1/partition = 1
dev/block/259:0 -> ../../devices/pci0000:00/0000:00:1d.0/0000:3d:00.0/nvme/nvme0/nvme0n1
dev/block/259:1 -> ../../devices/pci0000:00/0000:00:1d.0/0000:3d:00.0/nvme/nvme0/nvme0n1/nvme0n1p1
)",
     "259:0", "PciRoot(0x0)/Pci(0x1D,0x0)/Pci(0x0,0x0)/NVMe(0x1,23-01-B0-71-5B-38-25-00)", ""},
    {"a partition of it", nullptr, "259:1", nullptr,
     "nvme0n1p1 is partition 1 of nvme0n1: give the whole disk, /dev/nvme0n1, with --part 1"},
    {"nvme namespace of a subsystem without an EUI-64", R"(
devices/pci0000:00/0000:00:1b.0/0000:02:00.0/nvme/nvme1/cntlid = 1
devices/virtual/nvme-subsystem/nvme-subsys1/nvme1 -> ../../../pci0000:00/0000:00:1b.0/0000:02:00.0/nvme/nvme1
devices/virtual/nvme-subsystem/nvme-subsys1/nvme1n2/nsid = 2
dev/block/259:2 -> ../../devices/virtual/nvme-subsystem/nvme-subsys1/nvme1n2
)",
     "259:2", "PciRoot(0x0)/Pci(0x1B,0x0)/Pci(0x0,0x0)/NVMe(0x2,00-00-00-00-00-00-00-00)", ""},
    {"nvme namespace behind two controllers", R"(
devices/pci0000:00/0000:00:1b.0/0000:02:00.0/nvme/nvme1/cntlid = 1
devices/pci0000:00/0000:00:1c.0/0000:03:00.0/nvme/nvme2/cntlid = 2
devices/virtual/nvme-subsystem/nvme-subsys1/nvme1 -> ../../../pci0000:00/0000:00:1b.0/0000:02:00.0/nvme/nvme1
devices/virtual/nvme-subsystem/nvme-subsys1/nvme2 -> ../../../pci0000:00/0000:00:1c.0/0000:03:00.0/nvme/nvme2
devices/virtual/nvme-subsystem/nvme-subsys1/nvme1n1/nsid = 1
dev/block/259:3 -> ../../devices/virtual/nvme-subsystem/nvme-subsys1/nvme1n1
)",
     "259:3", nullptr, "NVMe namespace nvme1n1 is reached through 2 controllers of nvme-subsys1"},
    {"nvme with a malformed eui", R"(
devices/pci0000:00/0000:00:1d.0/0000:3d:00.0/nvme/nvme0/nvme0n1/nsid = 1
devices/pci0000:00/0000:00:1d.0/0000:3d:00.0/nvme/nvme0/nvme0n1/eui = 0025385b71b00123
dev/block/259:0 -> ../../devices/pci0000:00/0000:00:1d.0/0000:3d:00.0/nvme/nvme0/nvme0n1
)",
     "259:0", nullptr, "NVMe namespace nvme0n1: its eui attribute is not eight bytes"},
    {"sata disk on an ahci controller", R"(
devices/pci0000:00/0000:00:17.0/class = 0x010601
devices/pci0000:00/0000:00:17.0/ata3/ata_port/ata3/port_no = 3
devices/pci0000:00/0000:00:17.0/ata3/ata_port/ata3/nr_pmp_links = 0
devices/pci0000:00/0000:00:17.0/ata3/host2/target2:0:0/2:0:0:0/block/sda/size = 1000
dev/block/8:0 -> ../../devices/pci0000:00/0000:00:17.0/ata3/host2/target2:0:0/2:0:0:0/block/sda
)",
     "8:0", "PciRoot(0x0)/Pci(0x17,0x0)/Sata(0x2,0xFFFF,0x0)", ""},
    {"sata disk behind a port multiplier", R"(
devices/pci0000:00/0000:00:1f.2/class = 0x010601
devices/pci0000:00/0000:00:1f.2/ata1/ata_port/ata1/port_no = 1
devices/pci0000:00/0000:00:1f.2/ata1/ata_port/ata1/nr_pmp_links = 5
devices/pci0000:00/0000:00:1f.2/ata1/host0/target0:0:3/0:0:3:0/block/sdd/size = 1000
dev/block/8:48 -> ../../devices/pci0000:00/0000:00:1f.2/ata1/host0/target0:0:3/0:0:3:0/block/sdd
)",
     "8:48", "PciRoot(0x0)/Pci(0x1F,0x2)/Sata(0x0,0x3,0x0)", ""},
    {"ata port without its port number", R"(
devices/pci0000:00/0000:00:17.0/class = 0x010601
devices/pci0000:00/0000:00:17.0/ata3/host2/target2:0:0/2:0:0:0/block/sda/size = 1000
dev/block/8:0 -> ../../devices/pci0000:00/0000:00:17.0/ata3/host2/target2:0:0/2:0:0:0/block/sda
)",
     "8:0", nullptr, "ata3: no port number on its controller (ata_port/ata3/port_no)"},
    {"pata disk", R"(
devices/pci0000:00/0000:00:01.1/class = 0x01018a
devices/pci0000:00/0000:00:01.1/ata1/ata_port/ata1/port_no = 1
devices/pci0000:00/0000:00:01.1/ata1/host0/target0:0:0/0:0:0:0/block/sda/size = 1000
dev/block/8:0 -> ../../devices/pci0000:00/0000:00:01.1/ata1/host0/target0:0:0/0:0:0:0/block/sda
)",
     "8:0", nullptr, "the ATA controller Pci(0x1,0x1) is not a SATA controller (class 0x01018a)"},
    {"usb stick behind a hub", R"(
devices/pci0000:00/0000:00:14.0/class = 0x0c0330
devices/pci0000:00/0000:00:14.0/usb1/speed = 480
devices/pci0000:00/0000:00:14.0/usb1/1-2/speed = 480
devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2.3/speed = 480
devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2.3/1-2.3:1.0/host6/target6:0:0/6:0:0:0/block/sdb/size = 1000
dev/block/8:16 -> ../../devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2.3/1-2.3:1.0/host6/target6:0:0/6:0:0:0/block/sdb
)",
     "8:16", "PciRoot(0x0)/Pci(0x14,0x0)/USB(0x1,0x0)/USB(0x2,0x0)", ""},
    {"usb card reader's second lun", R"(
devices/pci0000:00/0000:00:14.0/usb1/speed = 480
devices/pci0000:00/0000:00:14.0/usb1/1-4/1-4:1.0/host7/target7:0:0/7:0:0:1/block/sdc/size = 1000
dev/block/8:32 -> ../../devices/pci0000:00/0000:00:14.0/usb1/1-4/1-4:1.0/host7/target7:0:0/7:0:0:1/block/sdc
)",
     "8:32", nullptr, "USB device 1-4: LUN 1 is not described"},
    {"usb stick on a superspeed root hub", R"(
devices/pci0000:00/0000:00:14.0/usb2/speed = 5000
devices/pci0000:00/0000:00:14.0/usb2/2-1/2-1:1.0/host6/target6:0:0/6:0:0:0/block/sdb/size = 1000
dev/block/8:16 -> ../../devices/pci0000:00/0000:00:14.0/usb2/2-1/2-1:1.0/host6/target6:0:0/6:0:0:0/block/sdb
)",
     "8:16", nullptr, "USB root hub usb2 is a SuperSpeed one"},
    {"virtio-blk", R"(
devices/pci0000:00/0000:00:02.0/class = 0x018000
devices/pci0000:00/0000:00:02.0/virtio1/block/vda/size = 1000
dev/block/254:0 -> ../../devices/pci0000:00/0000:00:02.0/virtio1/block/vda
)",
     "254:0", "PciRoot(0x0)/Pci(0x2,0x0)", ""},
    {"virtio-scsi", R"(
devices/pci0000:00/0000:00:03.0/virtio0/host0/target0:0:1/0:0:1:2/block/sda/size = 1000
dev/block/8:0 -> ../../devices/pci0000:00/0000:00:03.0/virtio0/host0/target0:0:1/0:0:1:2/block/sda
)",
     "8:0", "PciRoot(0x0)/Pci(0x3,0x0)/Scsi(0x1,0x2)", ""},
    {"sas end device", R"(
devices/pci0000:00/0000:00:01.0/0000:01:00.0/host0/port-0:0/end_device-0:0/target0:0:0/0:0:0:0/block/sda/size = 1000
dev/block/8:0 -> ../../devices/pci0000:00/0000:00:01.0/0000:01:00.0/host0/port-0:0/end_device-0:0/target0:0:0/0:0:0:0/block/sda
)",
     "8:0", nullptr, "the SAS device below Pci(0x0,0x0)"},
    {"second root bridge", R"(
devices/pci0000:40/firmware_node -> ../LNXSYSTM:00/LNXSYBUS:00/PNP0A08:01
devices/LNXSYSTM:00/LNXSYBUS:00/PNP0A08:01/uid = 1
devices/pci0000:40/0000:40:01.1/0000:41:00.0/nvme/nvme0/nvme0n1/nsid = 1
dev/block/259:0 -> ../../devices/pci0000:40/0000:40:01.1/0000:41:00.0/nvme/nvme0/nvme0n1
)",
     "259:0", "PciRoot(0x1)/Pci(0x1,0x1)/Pci(0x0,0x0)/NVMe(0x1,00-00-00-00-00-00-00-00)", ""},
    {"root bridge without a firmware node", R"(
devices/pci0001:00/0001:00:00.0/virtio2/block/vdb/size = 1000
dev/block/254:16 -> ../../devices/pci0001:00/0001:00:00.0/virtio2/block/vdb
)",
     "254:16", nullptr, "PCI root bridge pci0001:00: no ACPI UID in firmware_node/uid"},
    {"loop device", R"(
devices/virtual/block/loop0/size = 0
dev/block/7:0 -> ../../devices/virtual/block/loop0
)",
     "7:0", nullptr, "loop0 is a virtual device (virtual/block/loop0)"},
    {"emmc", R"(
devices/pci0000:00/0000:00:1e.6/mmc_host/mmc0/mmc0:0001/block/mmcblk0/size = 1000
dev/block/179:0 -> ../../devices/pci0000:00/0000:00:1e.6/mmc_host/mmc0/mmc0:0001/block/mmcblk0
)",
     "179:0", nullptr,
     "the level below Pci(0x1E,0x6) (mmc_host) is not one this tool can describe"},
    {"platform device", R"(
devices/platform/soc/fe340000.mmc/mmc_host/mmc1/mmc1:aaaa/block/mmcblk1/size = 1000
dev/block/179:32 -> ../../devices/platform/soc/fe340000.mmc/mmc_host/mmc1/mmc1:aaaa/block/mmcblk1
)",
     "179:32", nullptr, "mmcblk1 is not on a PCI bus (devices/platform)"},
    {"absent device number", "", "8:99", nullptr, "block device 8:99: "},
};

// Rows share one loop, and the checks are EXPECTs, so a failing row does not keep the later ones
// from running; the trace names the row that failed.
TEST(SysfsHardwarePathTest, BuildsThePathOfEachLayoutOrSaysWhichLevelItCannot) {
  std::string tree;
  for (const Layout& c : Layouts) {
    SCOPED_TRACE(c.Name);
    // The variable lives outside the loop to carry the text from row to row. The null test must
    // come first, because a std::string cannot be built from a null pointer.
    tree = c.Tree ? c.Tree : tree; // a row without a tree reuses the one before
    // The root bridge text ends with a newline, so the row's first line cannot run into it. It is
    // present in all rows, so the second-bridge row also shows that the UID comes from the
    // device's own bridge: 1, not 0.
    const disk_test::SysfsTree sysfs(std::string(PciRootZero) + tree);
    const devpath_disk::HardwarePath path = devpath_disk::HardwarePathOf(sysfs.Root(), c.Device);
    if (c.Path) {
      EXPECT_EQ(path.Text, c.Path);
      EXPECT_EQ(path.Error, "");
    } else {
      // A refusal must not leave a partial path behind, such as the PCI levels that were described
      // before the unsupported one.
      EXPECT_EQ(path.Text, "");
      EXPECT_NE(path.Error.find(c.Error), std::string::npos) << path.Error;
    }
  }
}

// The stored node, not only its text: the NVMe node (messaging, subtype
// 0x17, 16 bytes) holds the namespace id and then the EUI-64 bytes in the
// order of the kernel's eui attribute, which is the identify data's.
TEST(SysfsHardwarePathTest, StoresTheEui64InTheKernelsOrder) {
  // The eight EUI bytes all differ, so any swap or reversal shows in the comparison. Namespace 3
  // makes the id distinguishable from the 1 and 2 used in the table.
  const disk_test::SysfsTree sysfs(std::string(PciRootZero) + R"(
devices/pci0000:00/0000:00:1d.0/0000:3d:00.0/nvme/nvme0/nvme0n3/nsid = 3
devices/pci0000:00/0000:00:1d.0/0000:3d:00.0/nvme/nvme0/nvme0n3/eui = 00 25 38 5b 71 b0 01 23
dev/block/259:0 -> ../../devices/pci0000:00/0000:00:1d.0/0000:3d:00.0/nvme/nvme0/nvme0n3
)");
  const devpath_disk::HardwarePath path = devpath_disk::HardwarePathOf(sysfs.Root(), "259:0");
  // Fatal, because a refused device has no text for the parser below.
  ASSERT_EQ(path.Error, "");
  // The text form lists the EUI-64 backwards, 23-01-B0-71-5B-38-25-00, so parsing has to turn it
  // round again to give the 00 25 38 ... order checked here.
  const qev::Result<qev::Bytes> bytes = qev::ParsePath(path.Text);
  ASSERT_TRUE(bytes.Ok()) << path.Text;
  const qev::Bytes& b = bytes.Value();
  // PciRoot (12 bytes), two Pci nodes (6 each), then the NVMe node.
  const size_t at = 12 + 6 + 6;
  // The node starts at byte 24 and the path closes with a 4-byte end node, so at least 24 + 16 + 4
  // = 44 bytes are needed. Stopping here on a shorter result keeps the iterators below within the
  // buffer.
  ASSERT_GE(b.size(), at + 16 + 4);
  // Cuts out bytes 24 to 39; the casts give the signed offset type that iterator arithmetic takes.
  const qev::Bytes node(b.begin() + static_cast<std::ptrdiff_t>(at),
                        b.begin() + static_cast<std::ptrdiff_t>(at + 16));
  // Type 0x03 and subtype 0x17, then the length 16 as 10 00 and the namespace id 3 as 03 00 00 00,
  // both little-endian. The EUI-64 follows as plain bytes: 4 + 4 + 8 = 16.
  const qev::Bytes expected = {0x03, 0x17, 0x10, 0x00, 0x03, 0x00, 0x00, 0x00,
                               0x00, 0x25, 0x38, 0x5B, 0x71, 0xB0, 0x01, 0x23};
  EXPECT_EQ(node, expected);
}

} // namespace
