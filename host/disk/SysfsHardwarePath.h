// The hardware part of the device path the firmware builds for a disk (the
// PCI chain from the root bridge down to the controller, then the
// controller's own node), read from Linux's sysfs.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace devpath_disk {

struct HardwarePath {
  // PciRoot(0x0)/Pci(0x1D,0x0)/Pci(0x0,0x0)/NVMe(0x1,23-01-B0-71-5B-38-25-00)
  std::string Text;
  // When Text is empty: which level sysfs cannot describe, and why.
  std::string Error;
  // With Text: what the user should know about it (sysfs and the device
  // disagree, and which was used).
  std::vector<std::string> Warnings;
};

// A namespace's identity as its NVMe controller reports it, read from the
// namespace's own device: its namespace id and its Identify Namespace data
// (4096 bytes). Error says why they could not be read.
struct NvmeIdentity {
  std::uint32_t NamespaceId = 0;
  std::vector<std::uint8_t> Page;
  std::string Error;
};
using NvmeIdentityReader = std::function<NvmeIdentity()>;

// The hardware path of the whole disk whose block device number is
// deviceNumber ("259:0"), read from the sysfs tree at root ("/sys"):
//   PciRoot(<firmware_node/uid of the root bridge>), then Pci(device,function)
//   for each PCI function down to the controller, then
//   NVMe(<nsid>,<EUI-64>) (the node holds the bytes of the identify data's
//   EUI-64, the kernel's eui, in their order; the text names them last to
//   first), Sata(<port_no - 1>,0xFFFF,<lun>)
//   (the port multiplier's port when the link has one), Scsi(<target>,<lun>),
//   USB(<port - 1>,0) for each hub's port and USB(<port - 1>,<interface>) for
//   the device's, or nothing more for virtio-blk.
// USB and the PCI functions are numbered from 0 as the firmware does (Linux
// numbers USB ports from 1). A partition, a virtual device (loop, device
// mapper), a device off the PCI buses, or a level this reader does not know
// (a SAS end device, a SuperSpeed root hub port, ...) gives an Error, as
// does an attribute that is not a regular file, or a tree whose links would
// lead the walk round in circles.
// For an NVMe namespace identify, when given, reads the namespace's
// identity; its namespace id and EUI-64 are preferred to sysfs's (with a
// warning where they differ). Without it, a namespace whose sysfs shows no
// eui is refused: the kernel hides a nonzero EUI-64 in some cases, and a
// node with zeros would not match the firmware's.
HardwarePath HardwarePathOf(const std::string& root, const std::string& deviceNumber,
                            const NvmeIdentityReader& identify = nullptr);

// When the block device deviceNumber is a partition, what to give instead
// ("vda1 is partition 1 of vda: give the whole disk, /dev/vda, with --part
// 1"); else "", also when sysfs does not say.
std::string PartitionDeviceProblem(const std::string& root, const std::string& deviceNumber);

} // namespace devpath_disk
