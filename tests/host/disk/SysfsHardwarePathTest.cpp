/*
 * Checks how a block device number becomes a UEFI hardware path by a walk through sysfs, against
 * small trees that SysfsTree makes from lines of text: a value, a link or a FIFO per path. Most
 * tests build a tree, run the walk through BoundedPath and compare either the whole path text or
 * part of the error. Further sources are put beside the tree where the walk can use them: an NVMe
 * identify reader passed as a callback, and an xHCI controller's registers or debugfs dumps
 * written after the tree is made and before the walk starts.
 */
#include "host/disk/SysfsHardwarePath.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "host/disk/NvmeIdentify.h"
#include "qev/DevicePath.hpp"
#include "tests/host/disk/SysfsTree.h"

namespace {

// The ACPI root bridge as the kernel links it, with its _UID.
constexpr const char* PciRootZero = R"(
devices/pci0000:00/firmware_node -> ../LNXSYSTM:00/LNXSYBUS:00/PNP0A08:00
devices/LNXSYSTM:00/LNXSYBUS:00/PNP0A08:00/uid = 0
)";

// One simulated machine and the answer for one device on it. The order of rows matters, since a
// row may rely on the tree of the row before it.
struct Layout {
  const char* Name;
  // Null and empty differ: null reuses the previous row's tree, while "" leaves just the root
  // bridge, as the row with the absent device number needs.
  const char* Tree; // after PciRootZero
  // The major:minor pair, which names the link in dev/block where the walk starts.
  const char* Device;
  // Ports count from 1 in sysfs and from 0 in the path: port_no 3 gives Sata(0x2,...), and USB
  // device 1-2.3 gives USB(0x1,0x0)/USB(0x2,0x0). The second SATA number is 0xFFFF without a port
  // multiplier, otherwise the target, so target0:0:3 gives 0x3. An eui is printed in reverse byte
  // order.
  const char* Path;  // the hardware path, or null when refused
  // In a row with a Path this is "" and is not read, because the test then requires an empty
  // error.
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
    {"nvme namespace of a subsystem", R"(
devices/pci0000:00/0000:00:1b.0/0000:02:00.0/nvme/nvme1/cntlid = 1
devices/virtual/nvme-subsystem/nvme-subsys1/nvme1 -> ../../../pci0000:00/0000:00:1b.0/0000:02:00.0/nvme/nvme1
devices/virtual/nvme-subsystem/nvme-subsys1/nvme1n2/nsid = 2
devices/virtual/nvme-subsystem/nvme-subsys1/nvme1n2/eui = 00 00 00 00 00 00 00 01
dev/block/259:2 -> ../../devices/virtual/nvme-subsystem/nvme-subsys1/nvme1n2
)",
     "259:2", "PciRoot(0x0)/Pci(0x1B,0x0)/Pci(0x0,0x0)/NVMe(0x2,01-00-00-00-00-00-00-00)", ""},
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
    {"usb stick on a superspeed root hub of an xhci whose registers cannot be read", R"(
devices/pci0000:00/0000:00:14.0/class = 0x0c0330
devices/pci0000:00/0000:00:14.0/usb1/speed = 480
devices/pci0000:00/0000:00:14.0/usb2/speed = 5000
devices/pci0000:00/0000:00:14.0/usb2/2-1/2-1:1.0/host6/target6:0:0/6:0:0:0/block/sdb/size = 1000
dev/block/8:16 -> ../../devices/pci0000:00/0000:00:14.0/usb2/2-1/2-1:1.0/host6/target6:0:0/6:0:0:0/block/sdb
)",
     "8:16", nullptr,
     "USB root hub usb2 of the xHCI controller Pci(0x14,0x0): the firmware numbers the "
     "controller's root ports by their place in its port registers, where its USB 2 and USB 3 "
     "ports each have a range, and Linux numbers each root hub's ports from 1; the ranges are in "
     "the controller's Supported Protocol capabilities, which could not be read ("},
    {"superspeed root hub on a controller that is not xhci", R"(
devices/pci0000:00/0000:00:14.0/class = 0x0c0320
devices/pci0000:00/0000:00:14.0/usb2/speed = 5000
devices/pci0000:00/0000:00:14.0/usb2/2-1/2-1:1.0/host6/target6:0:0/6:0:0:0/block/sdb/size = 1000
dev/block/8:16 -> ../../devices/pci0000:00/0000:00:14.0/usb2/2-1/2-1:1.0/host6/target6:0:0/6:0:0:0/block/sdb
)",
     "8:16", nullptr,
     "USB root hub usb2 is a SuperSpeed one on Pci(0x14,0x0), which is not an xHCI controller "
     "(class 0x0c0320)"},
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
devices/pci0000:40/0000:40:01.1/0000:41:00.0/nvme/nvme0/nvme0n1/eui = 00 00 00 00 00 00 00 02
dev/block/259:0 -> ../../devices/pci0000:40/0000:40:01.1/0000:41:00.0/nvme/nvme0/nvme0n1
)",
     "259:0", "PciRoot(0x1)/Pci(0x1,0x1)/Pci(0x0,0x0)/NVMe(0x1,02-00-00-00-00-00-00-00)", ""},
    {"root bridge whose uid is a fifo", R"(
devices/pci0000:40/firmware_node -> ../LNXSYSTM:00/LNXSYBUS:00/PNP0A08:01
devices/LNXSYSTM:00/LNXSYBUS:00/PNP0A08:01/uid (fifo)
devices/pci0000:40/0000:40:02.0/virtio1/block/vda/size = 1000
dev/block/254:0 -> ../../devices/pci0000:40/0000:40:02.0/virtio1/block/vda
)",
     "254:0", nullptr,
     "pci0000:40/firmware_node/uid is a FIFO, not a regular file as a sysfs attribute is"},
    {"root bridge whose uid is a device", R"(
devices/pci0000:40/firmware_node -> ../LNXSYSTM:00/LNXSYBUS:00/PNP0A08:01
devices/LNXSYSTM:00/LNXSYBUS:00/PNP0A08:01/uid -> /dev/null
devices/pci0000:40/0000:40:02.0/virtio1/block/vda/size = 1000
dev/block/254:0 -> ../../devices/pci0000:40/0000:40:02.0/virtio1/block/vda
)",
     "254:0", nullptr,
     "pci0000:40/firmware_node/uid is a character device, not a regular file as a sysfs "
     "attribute is"},
    {"nvme namespace whose nsid is a fifo", R"(
devices/pci0000:00/0000:00:1d.0/0000:3d:00.0/nvme/nvme0/nvme0n1/nsid (fifo)
devices/pci0000:00/0000:00:1d.0/0000:3d:00.0/nvme/nvme0/nvme0n1/eui = 00 25 38 5b 71 b0 01 23
dev/block/259:0 -> ../../devices/pci0000:00/0000:00:1d.0/0000:3d:00.0/nvme/nvme0/nvme0n1
)",
     "259:0", nullptr, "nvme0n1/nsid is a FIFO, not a regular file"},
    {"sata port whose multiplier link count is a directory", R"(
devices/pci0000:00/0000:00:17.0/class = 0x010601
devices/pci0000:00/0000:00:17.0/ata3/ata_port/ata3/port_no = 3
devices/pci0000:00/0000:00:17.0/ata3/ata_port/ata3/nr_pmp_links/x = 0
devices/pci0000:00/0000:00:17.0/ata3/host2/target2:0:0/2:0:0:0/block/sda/size = 1000
dev/block/8:0 -> ../../devices/pci0000:00/0000:00:17.0/ata3/host2/target2:0:0/2:0:0:0/block/sda
)",
     "8:0", nullptr, "ata3/nr_pmp_links is a directory, not a regular file"},
    {"nvme namespace whose only controller link leads back to it", R"(
devices/virtual/nvme-subsystem/nvme-subsys1/nvme1 -> nvme1n1
devices/virtual/nvme-subsystem/nvme-subsys1/nvme1n1/nsid = 1
dev/block/259:4 -> ../../devices/virtual/nvme-subsystem/nvme-subsys1/nvme1n1
)",
     "259:4", nullptr,
     "NVMe namespace nvme1n1: the way to its controller comes back to "
     "virtual/nvme-subsystem/nvme-subsys1/nvme1n1, so the controller of nvme1n1 in nvme-subsys1 "
     "cannot be resolved"},
    {"two subsystems whose controller links lead to each other", R"(
devices/virtual/nvme-subsystem/nvme-subsys1/nvme1 -> ../nvme-subsys2/nvme2n1
devices/virtual/nvme-subsystem/nvme-subsys1/nvme1n1/nsid = 1
devices/virtual/nvme-subsystem/nvme-subsys2/nvme2 -> ../nvme-subsys1/nvme1n1
devices/virtual/nvme-subsystem/nvme-subsys2/nvme2n1/nsid = 1
dev/block/259:4 -> ../../devices/virtual/nvme-subsystem/nvme-subsys1/nvme1n1
)",
     "259:4", nullptr,
     "the way to its controller comes back to virtual/nvme-subsystem/nvme-subsys1/nvme1n1"},
    {"a chain of subsystems longer than the walk follows", R"(
devices/virtual/nvme-subsystem/nvme-subsys1/nvme1 -> ../nvme-subsys2/nvme2n1
devices/virtual/nvme-subsystem/nvme-subsys1/nvme1n1/nsid = 1
devices/virtual/nvme-subsystem/nvme-subsys2/nvme2 -> ../nvme-subsys3/nvme3n1
devices/virtual/nvme-subsystem/nvme-subsys2/nvme2n1/nsid = 1
devices/virtual/nvme-subsystem/nvme-subsys3/nvme3 -> ../nvme-subsys4/nvme4n1
devices/virtual/nvme-subsystem/nvme-subsys3/nvme3n1/nsid = 1
devices/virtual/nvme-subsystem/nvme-subsys4/nvme4 -> ../nvme-subsys5/nvme5n1
devices/virtual/nvme-subsystem/nvme-subsys4/nvme4n1/nsid = 1
devices/virtual/nvme-subsystem/nvme-subsys5/nvme5 -> ../../../pci0000:00/0000:00:1b.0/0000:02:00.0/nvme/nvme5
devices/virtual/nvme-subsystem/nvme-subsys5/nvme5n1/nsid = 1
devices/pci0000:00/0000:00:1b.0/0000:02:00.0/nvme/nvme5/cntlid = 1
dev/block/259:4 -> ../../devices/virtual/nvme-subsystem/nvme-subsys1/nvme1n1
)",
     "259:4", nullptr,
     "NVMe namespace nvme1n1: the way to its controller passes more than 4 NVMe subsystems, so the "
     "controller of nvme5n1 in nvme-subsys5 cannot be resolved"},
    {"nvme subsystem whose controller link leads nowhere", R"(
devices/virtual/nvme-subsystem/nvme-subsys1/nvme1 -> ../../../pci0000:00/0000:00:1b.0/gone
devices/virtual/nvme-subsystem/nvme-subsys1/nvme1n1/nsid = 1
dev/block/259:4 -> ../../devices/virtual/nvme-subsystem/nvme-subsys1/nvme1n1
)",
     "259:4", nullptr,
     "NVMe namespace nvme1n1: its controller link nvme1 in nvme-subsys1 leads nowhere"},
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

// HardwarePathOf in a thread of its own, so that a read blocking on a FIFO
// fails the case instead of hanging the test: after a long wait each FIFO of
// the tree gets a writer that leaves at once, which ends the blocked read.
devpath_disk::HardwarePath BoundedPath(const std::string& root, const std::string& device,
                                       const devpath_disk::NvmeIdentityReader& identify = nullptr) {
  // std::launch::async is essential: a deferred task would never report ready, and the loop below
  // would not end. The lambda may capture the parameters by reference because this function does
  // not return before the task is done.
  std::future<devpath_disk::HardwarePath> path = std::async(
      std::launch::async, [&] { return devpath_disk::HardwarePathOf(root, device, identify); });
  if (path.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
    // A failure that does not return. Leaving here would not help, since the destructor of a
    // future from std::async waits for its thread, which is still blocked.
    ADD_FAILURE() << "the walk of " << device << " blocked";
    // Repeated because the walk, once released from one FIFO, may go on and block on another.
    while (path.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) {
      // The iterator does not follow links to directories by default, so links that lead back up
      // the tree cannot make it go round.
      for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (entry.is_fifo()) {
          // With O_NONBLOCK, opening a FIFO for writing fails at once when nobody reads it, so
          // this thread does not block in its turn. Success means that the walk is the reader, and
          // the close gives it the end of file.
          const int fd = open(entry.path().c_str(), O_WRONLY | O_NONBLOCK);
          if (fd >= 0) {
            close(fd);
          }
        }
      }
    }
  }
  // Returns the walk's result even after a failure was recorded, and rethrows an exception if the
  // walk ended with one.
  return path.get();
}

TEST(SysfsHardwarePathTest, BuildsThePathOfEachLayoutOrSaysWhichLevelItCannot) {
  // Declared outside the loop so that it carries over to a row whose Tree is null.
  std::string tree;
  for (const Layout& c : Layouts) {
    SCOPED_TRACE(c.Name);
    tree = c.Tree ? c.Tree : tree; // a row without a tree reuses the one before
    // A new tree per row, with the root bridge of bus 0000:00 in front, so files of one layout are
    // not there for the next.
    const disk_test::SysfsTree sysfs(std::string(PciRootZero) + tree);
    // No identify reader is passed, so the NVMe rows take the namespace id and EUI-64 from the
    // sysfs attributes alone.
    const devpath_disk::HardwarePath path = BoundedPath(sysfs.Root(), c.Device);
    if (c.Path) {
      EXPECT_EQ(path.Text, c.Path);
      EXPECT_EQ(path.Error, "");
    } else {
      // A refusal must leave no partial path in Text, which a caller could take for a complete
      // one.
      EXPECT_EQ(path.Text, "");
      EXPECT_NE(path.Error.find(c.Error), std::string::npos) << path.Error;
    }
  }
}

// The stored node, not only its text: the NVMe node (messaging, subtype
// 0x17, 16 bytes) holds the namespace id and then the EUI-64 bytes in the
// order of the kernel's eui attribute, which is the identify data's.
TEST(SysfsHardwarePathTest, StoresTheEui64InTheKernelsOrder) {
  // The namespace is nvme0n3 with id 3, so the id in the node can be told from a default of 1.
  const disk_test::SysfsTree sysfs(std::string(PciRootZero) + R"(
devices/pci0000:00/0000:00:1d.0/0000:3d:00.0/nvme/nvme0/nvme0n3/nsid = 3
devices/pci0000:00/0000:00:1d.0/0000:3d:00.0/nvme/nvme0/nvme0n3/eui = 00 25 38 5b 71 b0 01 23
dev/block/259:0 -> ../../devices/pci0000:00/0000:00:1d.0/0000:3d:00.0/nvme/nvme0/nvme0n3
)");
  // Called directly and not through BoundedPath, as the tree has no FIFO that a read could block
  // on.
  const devpath_disk::HardwarePath path = devpath_disk::HardwarePathOf(sysfs.Root(), "259:0");
  ASSERT_EQ(path.Error, "");
  // The text is turned back into the binary path, because the text shows the EUI-64 reversed and
  // would not reveal the order in which the bytes are stored.
  const qev::Result<qev::Bytes> bytes = qev::ParsePath(path.Text);
  ASSERT_TRUE(bytes.Ok()) << path.Text;
  const qev::Bytes& b = bytes.Value();
  // PciRoot (12 bytes), two Pci nodes (6 each), then the NVMe node.
  const size_t at = 12 + 6 + 6;
  // Fatal, since the slice below needs the node's 16 bytes at offset 24. The other 4 are the node
  // that ends the path.
  ASSERT_GE(b.size(), at + 16 + 4);
  const qev::Bytes node(b.begin() + static_cast<std::ptrdiff_t>(at),
                        b.begin() + static_cast<std::ptrdiff_t>(at + 16));
  // Type 0x03 and subtype 0x17, then two little-endian numbers: the length 0x0010 and the
  // namespace id 3. The other eight bytes stand in the order of the eui attribute above, whereas
  // the text form would start with 23.
  const qev::Bytes expected = {0x03, 0x17, 0x10, 0x00, 0x03, 0x00, 0x00, 0x00,
                               0x00, 0x25, 0x38, 0x5B, 0x71, 0xB0, 0x01, 0x23};
  EXPECT_EQ(node, expected);
}

// An Identify Namespace page as a controller returns it for a 64 MiB
// namespace of 512-byte blocks: sizes, one LBA format, the NGUID just
// before the EUI-64 (so a read at the wrong place gives other bytes), and
// the EUI-64 at bytes 120-127.
std::vector<std::uint8_t> IdentifyPage(const std::array<std::uint8_t, 8>& eui) {
  // A full page of 4096 bytes, the size the walk insists on; a case below shows that a shorter
  // page is turned down.
  std::vector<std::uint8_t> page(4096, 0);
  // The three counts are little-endian and eight bytes long, so a 2 in the third byte is 0x20000,
  // or 131072 blocks. With 512-byte blocks that is the 64 MiB.
  for (const size_t size : {0, 8, 16}) { // NSZE, NCAP, NUSE: 0x20000 blocks
    page[size + 2] = 0x02;
  }
  page[25] = 0;  // NLBAF: one format
  page[26] = 0;  // FLBAS: format 0
  // The format table starts at byte 128, and the block size exponent is the third byte of its
  // first entry.
  page[130] = 9; // LBAF0.LBADS: 2^9-byte blocks
  for (size_t i = 0; i < 16; ++i) {
    // Fills bytes 104 to 119 with A0 to AF. A read of the EUI-64 eight bytes too early would yield
    // A8 to AF, which matches none of the expected nodes.
    page[104 + i] = static_cast<std::uint8_t>(0xA0 + i); // NGUID
  }
  std::copy(eui.begin(), eui.end(), page.begin() + 120);
  return page;
}

// The same bytes, in the same order, as the eui attribute of the cases that have it right. In the
// node's text they appear as 23-01-B0-71-5B-38-25-00.
constexpr std::array<std::uint8_t, 8> QemuEui = {0x00, 0x25, 0x38, 0x5B, 0x71, 0xB0, 0x01, 0x23};

// One combination of what sysfs shows and what the device answers, with the path or refusal that
// must follow.
struct IdentityCase {
  const char* Name;
  // Lines without their directory, separated by newlines; the test puts the namespace's path in
  // front of each.
  const char* Attributes; // the namespace's nsid and eui lines, "" for none
  // When false the walk gets a null reader, and Identity is not used.
  bool Asked;             // whether a reader is given
  // Its values are the namespace id, the identify page and the error, in that order. A failed
  // request has id 0, an empty page and a reason.
  devpath_disk::NvmeIdentity Identity;
  const char* Node;    // the NVMe node's text, or null when refused
  // Must not be null: the test dereferences it to see whether a warning is expected.
  const char* Warning; // a substring of the one warning, or "" for none
  // A std::string and not a pointer, because one case joins its text from pieces at run time.
  std::string Error;   // a substring of the refusal
};

TEST(SysfsHardwarePathTest, PrefersTheNamespacesIdentifyDataToSysfs) {
  // Used both as the reader's error and inside the expected refusal, so the case checks that the
  // reason reaches the user unchanged.
  const std::string permission =
      "Identify Namespace through /dev/nvme0n1: Permission denied (the NVMe admin command needs "
      "root)";
  // The cases fix an order of preference. Identify data wins over sysfs for the EUI-64 and the
  // namespace id, with a warning where the two disagree. Sysfs serves when identify fails, without
  // a warning. With no EUI-64 from either, the walk refuses. An EUI-64 of zeros in a valid page is
  // an answer, not a gap, so it gives a node of zeros.
  const IdentityCase cases[] = {
      {"the kernel hides the EUI-64; identify has it",
       "nsid = 1",
       true,
       {1, IdentifyPage(QemuEui), ""},
       "NVMe(0x1,23-01-B0-71-5B-38-25-00)",
       "sysfs shows no EUI-64, the Identify Namespace data 00 25 38 5b 71 b0 01 23; using the "
       "identify data's",
       ""},
      {"sysfs and identify agree",
       "nsid = 1\neui = 00 25 38 5b 71 b0 01 23",
       true,
       {1, IdentifyPage(QemuEui), ""},
       "NVMe(0x1,23-01-B0-71-5B-38-25-00)",
       "",
       ""},
      {"sysfs and identify differ",
       "nsid = 1\neui = 00 25 38 5b 71 b0 01 24",
       true,
       {1, IdentifyPage(QemuEui), ""},
       "NVMe(0x1,23-01-B0-71-5B-38-25-00)",
       "sysfs shows EUI-64 00 25 38 5b 71 b0 01 24, the Identify Namespace data 00 25 38 5b 71 b0 "
       "01 23; using the identify data's",
       ""},
      {"namespace ids differ",
       "nsid = 1\neui = 00 25 38 5b 71 b0 01 23",
       true,
       {2, IdentifyPage(QemuEui), ""},
       "NVMe(0x2,23-01-B0-71-5B-38-25-00)",
       "sysfs says namespace id 1, the device 2; using the device's",
       ""},
      {"no nsid attribute; the device's id",
       "",
       true,
       {7, IdentifyPage({}), ""},
       "NVMe(0x7,00-00-00-00-00-00-00-00)",
       "",
       ""},
      {"identify says there is no EUI-64",
       "nsid = 1",
       true,
       {1, IdentifyPage({}), ""},
       "NVMe(0x1,00-00-00-00-00-00-00-00)",
       "",
       ""},
      {"identify cannot be read; sysfs's eui",
       "nsid = 1\neui = 00 25 38 5b 71 b0 01 23",
       true,
       {0, {}, permission},
       "NVMe(0x1,23-01-B0-71-5B-38-25-00)",
       "",
       ""},
      {"identify cannot be read and sysfs shows no eui",
       "nsid = 1",
       true,
       {0, {}, permission},
       nullptr,
       "",
       "NVMe namespace nvme0n1: sysfs shows no EUI-64 (the kernel leaves it out when it is zero, "
       "and hides it for controllers whose identifiers it distrusts), and the namespace's Identify "
       "Namespace data, which only root can read, could not be read (" +
           permission + ")"},
      {"no reader and no eui",
       "nsid = 1",
       false,
       {},
       nullptr,
       "",
       "could not be read (no namespace device to ask)"},
      {"a short identify page is not used",
       "nsid = 1",
       true,
       {1, std::vector<std::uint8_t>(128, 0), ""},
       nullptr,
       "",
       "(the Identify Namespace data is 128 bytes, not 4096)"},
      {"a device without a namespace id is not used",
       "nsid = 1",
       true,
       {0, IdentifyPage(QemuEui), ""},
       nullptr,
       "",
       "(the device names no namespace id)"},
      {"no namespace id anywhere",
       "eui = 00 25 38 5b 71 b0 01 23",
       true,
       {0, {}, permission},
       nullptr,
       "",
       "no namespace id in its nsid attribute, and none from the device"},
  };
  const std::string ns = "devices/pci0000:00/0000:00:1d.0/0000:3d:00.0/nvme/nvme0/nvme0n1";
  for (const IdentityCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // The size line makes sure that the namespace's directory exists even in the case with no
    // attributes; otherwise the link in dev/block would lead nowhere.
    std::string tree = std::string(PciRootZero) + "dev/block/259:0 -> ../../" + ns + "\n" + ns +
                       "/size = 131072\n";
    std::istringstream lines(c.Attributes);
    // Splits the attributes into lines and roots each at the namespace. An empty string gives no
    // line, hence no attribute files.
    for (std::string line; std::getline(lines, line);) {
      tree += ns + "/" + line + "\n";
    }
    const disk_test::SysfsTree sysfs(tree);
    int asked = 0;
    // Counts its calls and hands out the row's identity. It holds references to locals of this
    // iteration, which outlive it because BoundedPath waits for its thread.
    const devpath_disk::NvmeIdentityReader reader = [&] {
      ++asked;
      return c.Identity;
    };
    const devpath_disk::HardwarePath path =
        BoundedPath(sysfs.Root(), "259:0", c.Asked ? reader : nullptr);
    // The device is asked exactly once whenever a reader is given, even if sysfs already shows
    // both values. Otherwise a difference between the two could go unnoticed.
    EXPECT_EQ(asked, c.Asked ? 1 : 0);
    if (c.Node) {
      EXPECT_EQ(path.Error, "");
      EXPECT_EQ(path.Text, std::string("PciRoot(0x0)/Pci(0x1D,0x0)/Pci(0x0,0x0)/") + c.Node);
      // Fatal because the first warning is indexed next. A row without an expected warning must
      // have none.
      ASSERT_EQ(path.Warnings.size(), *c.Warning ? 1u : 0u);
      if (*c.Warning) {
        EXPECT_NE(path.Warnings[0].find(c.Warning), std::string::npos) << path.Warnings[0];
        // rfind with position 0 matches just at the start, so this requires the warning to begin
        // with the namespace's name.
        EXPECT_EQ(path.Warnings[0].rfind("NVMe namespace nvme0n1: ", 0), 0u) << path.Warnings[0];
      }
    } else {
      EXPECT_EQ(path.Text, "");
      EXPECT_NE(path.Error.find(c.Error), std::string::npos) << path.Error;
    }
  }
}

// An xHCI controller's registers as its MMIO space holds them: the
// capability registers (MaxPorts in HCSPARAMS1, the extended capability
// pointer in HCCPARAMS1), then at 0x500 a USB Legacy Support capability and
// one Supported Protocol capability per range, each pointing to the next.
struct Protocol {
  // The USB generation: 2 for the USB 2 ports and 3 for the SuperSpeed ones.
  std::uint8_t Major;
  std::uint8_t First; // from 1
  // The range is First to First + Count - 1, so {3, 5, 4} gives USB 3 the ports 5 to 8.
  std::uint8_t Count;
};

// Builds the register space as a byte image that a test writes out as resource0. Values are not
// checked against each other, so a test can ask for ranges that overlap or for no protocol at all.
std::vector<std::uint8_t> XhciRegisters(std::uint8_t portCount,
                                        const std::vector<Protocol>& protocols) {
  std::vector<std::uint8_t> image(0x1000, 0);
  // Registers are 32 bits wide and little-endian, so each value is stored lowest byte first
  // whatever the host's byte order.
  const auto put = [&](size_t at, std::uint32_t value) {
    for (size_t i = 0; i < 4; ++i) {
      image[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
  };
  put(0x00, 0x01000020);                                                // CAPLENGTH, HCIVERSION 1.0
  // The number of ports is the top byte: 8 ports give 0x08000840.
  put(0x04, 0x00000840u | static_cast<std::uint32_t>(portCount) << 24); // HCSPARAMS1
  // The pointer sits in the upper 16 bits and counts 4-byte units from the start of the space:
  // 0x500 / 4 = 0x140, so the register holds 0x01400001.
  put(0x10, (0x500u / 4) << 16 | 0x1);                                  // HCCPARAMS1: xECP, AC64
  // Capability id 1, with the distance to the next one in bits 8 to 15, again in 4-byte units. A 4
  // leads 16 bytes on to 0x510, and a 0 ends the list, as it must when there are no protocols.
  put(0x500, 0x01 | (protocols.empty() ? 0u : 4u) << 8);                // USB Legacy Support
  for (size_t i = 0; i < protocols.size(); ++i) {
    const size_t at = 0x510 + 0x10 * i;
    // The last capability has to carry 0, or a reader of the list would run on into the empty
    // space behind it.
    const std::uint32_t next = i + 1 < protocols.size() ? 4 : 0;
    // Id 2, the distance to the next and the major revision in the top byte. A USB 3 capability
    // with a successor reads 0x03000402.
    put(at, 0x02 | next << 8 | static_cast<std::uint32_t>(protocols[i].Major) << 24);
    put(at + 4, 0x20425355); // "USB "
    // The first port is in the lowest byte and the count in the next, so ports 5 to 8 give
    // 0x00000405.
    put(at + 8, protocols[i].First | static_cast<std::uint32_t>(protocols[i].Count) << 8);
  }
  return image;
}

// The kernel's register dumps in debugfs (usb/xhci/<PCI function>/), as
// Linux 6.1 shows them for QEMU 7.2's qemu-xhci: by default its USB 3 ports
// are 1-4 and its USB 2 ports 5-8; with p3=0 its USB 2 ports are 1-4 and the
// USB 3 capability has none.
using Dumps = std::vector<std::pair<std::string, std::string>>;
// HCSPARAMS1 is the line the walk cannot do without here: its top byte, 0x08, is the number of
// root ports. The last case of the xHCI table leaves it out and expects the error for that.
const std::string QemuRegCap = "CAPLENGTH = 0x01000040\nHCSPARAMS1 = 0x08001040\n"
                               "HCSPARAMS2 = 0x0000000f\nHCSPARAMS3 = 0x00000000\n"
                               "HCCPARAMS1 = 0x00087001\nDOORBELLOFF = 0x00002000\n"
                               "RUNTIMEOFF = 0x00001000\nHCCPARAMS2 = 0x00000000\n";
// Writes the fields in the layout of the registers themselves, so the revision's top byte is the
// USB generation and the port info holds the first port and the count: 0x00000405 is four ports
// from 5.
std::string ProtocolDump(const char* revision, const char* portInfo) {
  return std::string("EXTCAP_REVISION = ") + revision + "\nEXTCAP_NAME = 0x20425355\n" +
         "EXTCAP_PORTINFO = " + portInfo + "\nEXTCAP_PORTTYPE = 0x00000000\n";
}
// The USB 2 range comes first in the list but has the higher ports, 5 to 8, so the order of the
// capabilities must not be taken for the order of the ports.
const Dumps QemuXhci = {{"reg-cap", QemuRegCap},
                        {"reg-ext-protocol:00", ProtocolDump("0x02000402", "0x00000405")},
                        {"reg-ext-protocol:01", ProtocolDump("0x03000002", "0x00000401")}};
// The USB 3 capability is present with a count of 0 (0x00000001), so it must be accepted as a
// range without ports.
const Dumps QemuXhciWithoutUsb3 = {
    {"reg-cap", QemuRegCap},
    {"reg-ext-protocol:00", ProtocolDump("0x02000402", "0x00000401")},
    {"reg-ext-protocol:01", ProtocolDump("0x03000002", "0x00000001")}};

// One controller at PCI function 04.0, seen through its registers, its debugfs dumps, both or
// neither, with a disk on one of its ports.
struct XhciCase {
  const char* Name;
  std::vector<std::uint8_t> Registers; // resource0; none when empty
  Dumps Debugfs;                       // the register dumps; none when empty
  // The root hub decides the generation: usb1 runs at speed 480 and usb2 at 5000 in the tree the
  // test builds. The number after the dash is the port on that hub, counted from 1.
  const char* Levels;                  // from the root hub to the interface
  // Just the USB part; the test puts the root bridge and the controller in front before it
  // compares.
  const char* Nodes;                   // the USB nodes, or null when refused
  const char* Error;                   // a substring of the refusal
};

// Checks that a root port's number in the path is its place among the controller's ports, not its
// number on the Linux root hub: the first port of the matching range plus the hub's port, less
// one, then less one again as the path counts from 0.
TEST(SysfsHardwarePathTest, NumbersXhciRootPortsByTheirPlaceInThePortRegisters) {
  // Register images with the USB 2 ports first, and with the USB 3 ports
  // first (as qemu-xhci has them).
  const std::vector<std::uint8_t> usb2First = XhciRegisters(8, {{2, 1, 4}, {3, 5, 4}});
  // The other way round: port 1 of usb2 is register port 1 and gives 0x0, while port 3 of usb1 is
  // register port 7 and gives 0x6.
  const std::vector<std::uint8_t> usb3First = XhciRegisters(8, {{3, 1, 4}, {2, 5, 4}});
  std::vector<std::uint8_t> noCapabilities = usb2First;
  // Clears the upper half of HCCPARAMS1 at 0x10, the pointer to the extended capabilities; 0 means
  // that there are none.
  noCapabilities[0x12] = noCapabilities[0x13] = 0;
  std::vector<std::uint8_t> outside = usb2First;
  // The largest pointer, 0xFFFF, times 4 is 0x3FFFC, the address the error names, far past the
  // 0x1000 bytes of the space.
  outside[0x12] = outside[0x13] = 0xFF; // xECP past the space
  // 0x518 is 1304 bytes. The Supported Protocol capability at 0x510 keeps its first two words and
  // loses the third, the port range, so it must be refused and not read past the end.
  std::vector<std::uint8_t> truncated(usb2First.begin(), usb2First.begin() + 0x518);
  // A device that does not answer reads as all ones, which has to be recognised before the values
  // are used as pointers or counts.
  const std::vector<std::uint8_t> ones(0x1000, 0xFF);
  // In the case where two capabilities claim the same ports, USB 2 lists 1 to 6 and USB 3 lists 5
  // to 8. The first claim holds, USB 3 is left with 7 and 8, and port 1 of usb2 gives 0x6. Behind
  // a hub just the root port is translated: 2-2.3 is register port 6, then port 3 of the hub, so
  // 0x5 and 0x2. The interface is the second number, so 1-4.1:1.2 ends in 0x2.
  const XhciCase cases[] = {
      {"usb 3 port 1, usb 2 ports first", usb2First, {}, "usb2/2-1/2-1:1.0", "/USB(0x4,0x0)", ""},
      {"usb 2 port 3, usb 2 ports first", usb2First, {}, "usb1/1-3/1-3:1.0", "/USB(0x2,0x0)", ""},
      {"usb 3 port 1, usb 3 ports first", usb3First, {}, "usb2/2-1/2-1:1.0", "/USB(0x0,0x0)", ""},
      {"usb 2 port 3, usb 3 ports first", usb3First, {}, "usb1/1-3/1-3:1.0", "/USB(0x6,0x0)", ""},
      {"a hub on usb 3 port 2: its ports stay from 0",
       usb2First,
       {},
       "usb2/2-2/2-2.3/2-2.3:1.0",
       "/USB(0x5,0x0)/USB(0x2,0x0)",
       ""},
      {"a hub on usb 2 port 4, usb 3 ports first",
       usb3First,
       {},
       "usb1/1-4/1-4.1/1-4.1:1.2",
       "/USB(0x7,0x0)/USB(0x0,0x2)",
       ""},
      {"ports two capabilities claim keep the first's",
       XhciRegisters(8, {{2, 1, 6}, {3, 5, 4}}),
       {},
       "usb2/2-1/2-1:1.0",
       "/USB(0x6,0x0)",
       ""},
      {"a usb 3 port the controller does not have",
       usb2First,
       {},
       "usb2/2-5/2-5:1.0",
       nullptr,
       "USB root hub usb2 port 5: the xHCI controller Pci(0x4,0x0) has no such USB 3 root port in "
       "its Supported Protocol capabilities"},
      {"no extended capabilities",
       noCapabilities,
       {},
       "usb2/2-1/2-1:1.0",
       nullptr,
       "resource0: HCCPARAMS1 points to no extended capabilities)"},
      {"no supported protocol capability",
       XhciRegisters(8, {}),
       {},
       "usb2/2-1/2-1:1.0",
       nullptr,
       "no Supported Protocol capability for USB 2 or USB 3 among the extended capabilities"},
      {"a capability outside the space",
       outside,
       {},
       "usb2/2-1/2-1:1.0",
       nullptr,
       "an extended capability at 0x3FFFC lies outside the 4096-byte register space"},
      {"a register space cut short",
       truncated,
       {},
       "usb2/2-1/2-1:1.0",
       nullptr,
       "the Supported Protocol capability at 0x510 ends past the 1304-byte register space"},
      {"registers of a powered-down controller",
       ones,
       {},
       "usb2/2-1/2-1:1.0",
       nullptr,
       "the registers read as all ones"},
      {"no resource0",
       {},
       {},
       "usb2/2-1/2-1:1.0",
       nullptr,
       "could not be read (" /* then resource0's path */},
      {"debugfs: qemu-xhci's usb 3 port 2", {}, QemuXhci, "usb2/2-2/2-2:1.0", "/USB(0x1,0x0)", ""},
      {"debugfs: qemu-xhci's usb 2 port 3", {}, QemuXhci, "usb1/1-3/1-3:1.0", "/USB(0x6,0x0)", ""},
      {"debugfs: qemu-xhci with p3=0, usb 2 port 3",
       {},
       QemuXhciWithoutUsb3,
       "usb1/1-3/1-3:1.0",
       "/USB(0x2,0x0)",
       ""},
      {"debugfs is preferred to the registers", usb2First, QemuXhci, "usb2/2-2/2-2:1.0",
       "/USB(0x1,0x0)", ""},
      {"a dump without its fields: the registers are read",
       usb2First,
       {{"reg-cap", QemuRegCap}, {"reg-ext-protocol:00", "EXTCAP_REVISION = 0x02000402\n"}},
       "usb2/2-2/2-2:1.0",
       "/USB(0x5,0x0)",
       ""},
      {"neither can be read",
       {},
       {{"reg-cap", QemuRegCap}, {"reg-ext-protocol:00", "EXTCAP_REVISION = 0x0200040Z\n"}},
       "usb2/2-2/2-2:1.0",
       nullptr,
       "which could not be read (" /* debugfs's path */},
      {"debugfs without a capability count",
       {},
       {{"reg-cap", "CAPLENGTH = 0x01000040\n"}},
       "usb2/2-2/2-2:1.0",
       nullptr,
       "reg-cap: no HCSPARAMS1 with the number of root ports; "},
  };
  const std::string controller = "devices/pci0000:00/0000:00:04.0";
  for (const XhciCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string device = controller + "/" + c.Levels + "/host0/target0:0:0/0:0:0:0/block/sda";
    // Each case has both root hubs, whichever the disk is on, so the walk cannot assume that ports
    // simply count from the first one. The class 0x0c0330 marks the controller as xHCI.
    const disk_test::SysfsTree sysfs(std::string(PciRootZero) + controller + "/class = 0x0c0330\n" +
                                     controller + "/usb1/speed = 480\n" + controller +
                                     "/usb2/speed = 5000\n" + device +
                                     "/size = 1000\ndev/block/8:0 -> ../../" + device + "\n");
    // Named by the controller's PCI address, and inside the test's own root, so the debugfs of the
    // machine running the test plays no part.
    const std::filesystem::path debugfs =
        std::filesystem::path(sysfs.Root()) / "kernel/debug/usb/xhci/0000:00:04.0";
    for (const auto& [name, text] : c.Debugfs) {
      // Done in the loop so that the directory appears just in cases with dumps; repeating it for
      // the next file does no harm.
      std::filesystem::create_directories(debugfs);
      // The temporary stream closes at the end of the statement, so the text is in the file before
      // the walk reads it.
      std::ofstream(debugfs / name) << text;
    }
    // An empty image means no resource0 at all, which is a different failure from a file that is
    // too short.
    if (!c.Registers.empty()) {
      // Written as raw bytes into the controller's directory, which exists already because of the
      // class file.
      std::ofstream(sysfs.Root() + "/" + controller + "/resource0", std::ios::binary)
          .write(reinterpret_cast<const char*>(c.Registers.data()),
                 static_cast<std::streamsize>(c.Registers.size()));
    }
    // The tree, the dumps and the registers must be complete by this point, as the walk starts at
    // once in its own thread.
    const devpath_disk::HardwarePath path = BoundedPath(sysfs.Root(), "8:0");
    if (c.Nodes) {
      EXPECT_EQ(path.Error, "");
      EXPECT_EQ(path.Text, std::string("PciRoot(0x0)/Pci(0x4,0x0)") + c.Nodes);
    } else {
      EXPECT_EQ(path.Text, "");
      EXPECT_NE(path.Error.find(c.Error), std::string::npos) << path.Error;
    }
  }
}

// Where the controller's registers cannot be read, a controller with one
// root hub with ports (Linux makes a USB 3 one without ports for qemu-xhci
// with p3=0) still numbers its ports in order; resource0 as a FIFO is
// refused without blocking.
TEST(SysfsHardwarePathTest, XhciWithoutReadableRegisters) {
  // With neither resource0 nor debugfs dumps the ranges are unknown, so the answer depends on how
  // many root hubs have ports.
  const std::string controller = "devices/pci0000:00/0000:00:04.0";
  // The disk is on port 3 of usb1, so numbering in order gives USB(0x2,0x0).
  const std::string device = controller + "/usb1/1-3/1-3:1.0/host0/target0:0:0/0:0:0:0/block/sda";
  const std::string common = std::string(PciRootZero) + controller + "/class = 0x0c0330\n" +
                             controller + "/usb1/speed = 480\n" + device +
                             "/size = 1000\ndev/block/8:0 -> ../../" + device + "\n";
  // First a controller with usb1 alone, then one whose SuperSpeed hub reports maxchild 0. A hub
  // without ports cannot take up places in the port registers, so both trees must give the same
  // path.
  for (const std::string& more :
       {std::string(), controller + "/usb2/speed = 5000\n" + controller + "/usb2/maxchild = 0\n"}) {
    const disk_test::SysfsTree sysfs(common + more);
    EXPECT_EQ(BoundedPath(sysfs.Root(), "8:0").Text, "PciRoot(0x0)/Pci(0x4,0x0)/USB(0x2,0x0)");
  }
  {
    // Here usb2 says nothing of having no ports, so port 3 of usb1 could lie in either of two
    // ranges and the registers are needed. They are a FIFO, so the walk must refuse.
    const disk_test::SysfsTree sysfs(common + controller + "/usb2/speed = 5000\n" + controller +
                                     "/resource0 (fifo)\n");
    // Should the walk open the FIFO and block, BoundedPath would record a failure after its wait
    // instead of leaving the test hanging.
    const devpath_disk::HardwarePath path = BoundedPath(sysfs.Root(), "8:0");
    EXPECT_EQ(path.Text, "");
    EXPECT_NE(path.Error.find("resource0 is not a register space to map)"), std::string::npos)
        << path.Error;
  }
}

// The admin ioctl on a file that is no NVMe namespace: the reason, and no
// identify data that could be taken for the namespace's.
TEST(SysfsHardwarePathTest, IdentifyOfAFileThatIsNoNamespaceSaysSo) {
  // mkstemp replaces the six X's in place, so the name has to be a writable string and holds the
  // real file name afterwards.
  std::string name = (std::filesystem::temp_directory_path() / "identify.XXXXXX").string();
  const int fd = mkstemp(name.data());
  ASSERT_GE(fd, 0);
  // The descriptor must still be open here. The name is passed along too and appears in the
  // expected error.
  const devpath_disk::NvmeIdentity identity = devpath_disk::ReadNvmeIdentity(fd, name);
  close(fd);
  // The file is closed and removed before the checks, so a failing check leaves nothing behind in
  // the temporary directory.
  unlink(name.c_str());
  // 0 stands for no namespace id, the value the walk declines in the identity cases above.
  // Together with the empty page it keeps a failed request from passing for an answer.
  EXPECT_EQ(identity.NamespaceId, 0u);
  EXPECT_TRUE(identity.Page.empty());
  // The error must begin with the step that failed and the file it was tried on; the reason in
  // brackets may come anywhere after that.
  EXPECT_EQ(identity.Error.rfind("the namespace id through " + name + ": ", 0), 0u)
      << identity.Error;
  EXPECT_NE(identity.Error.find("(not an NVMe namespace device)"), std::string::npos)
      << identity.Error;
}

} // namespace
