// The hardware part of the device path the firmware builds for a disk (the
// PCI chain from the root bridge down to the controller, then the
// controller's own node), read from Linux's sysfs.
#pragma once

#include <string>

namespace devpath_disk {

struct HardwarePath {
  // PciRoot(0x0)/Pci(0x1D,0x0)/Pci(0x0,0x0)/NVMe(0x1,23-01-B0-71-5B-38-25-00)
  std::string Text;
  // When Text is empty: which level sysfs cannot describe, and why.
  std::string Error;
};

// The hardware path of the whole disk whose block device number is
// deviceNumber ("259:0"), read from the sysfs tree at root ("/sys"):
//   PciRoot(<firmware_node/uid of the root bridge>), then Pci(device,function)
//   for each PCI function down to the controller, then
//   NVMe(<nsid>,<eui>) (the node holds the bytes of the kernel's eui in its
//   order; the text names them last to first), Sata(<port_no - 1>,0xFFFF,<lun>)
//   (the port multiplier's port when the link has one), Scsi(<target>,<lun>),
//   USB(<port - 1>,0) for each hub's port and USB(<port - 1>,<interface>) for
//   the device's, or nothing more for virtio-blk.
// USB and the PCI functions are numbered from 0 as the firmware does (Linux
// numbers USB ports from 1). A partition, a virtual device (loop, device
// mapper), a device off the PCI buses, or a level this reader does not know
// (a SAS end device, a SuperSpeed root hub port, ...) gives an Error.
HardwarePath HardwarePathOf(const std::string& root, const std::string& deviceNumber);

// When the block device deviceNumber is a partition, what to give instead
// ("vda1 is partition 1 of vda: give the whole disk, /dev/vda, with --part
// 1"); else "", also when sysfs does not say.
std::string PartitionDeviceProblem(const std::string& root, const std::string& deviceNumber);

} // namespace devpath_disk
