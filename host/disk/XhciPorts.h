// Which protocol each root port of an xHCI controller speaks, read from the
// Supported Protocol capabilities among the controller's extended
// capabilities. The firmware numbers the root ports by their place in the
// controller's port register array (from 0); Linux gives the USB 2 ports
// and the USB 3 ports a root hub each and numbers each hub's ports from 1
// in the array's order. These capabilities map the one to the other.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace devpath_disk {

struct XhciPorts {
  // For each port register, from 0: the USB major revision of the Supported
  // Protocol capability that covers it (2 or 3; 0 where none does).
  std::vector<std::uint8_t> Major;
  // When Major is empty: why the capabilities could not be read.
  std::string Error;
};

// Reads the capabilities from the controller's registers as its MMIO space
// (BAR 0) holds them, size bytes from registers, each read as one aligned
// 32-bit load. A list that leaves the space, or has no Supported Protocol
// capability for USB 2 or USB 3, gives an Error.
XhciPorts ParseXhciPorts(const volatile std::uint8_t* registers, std::uint64_t size);

// Reads them from the controller's registers through sysfs's resource0 of
// its PCI function (mapped read-only; root only, and refused by kernels
// with strict /dev/mem checks while the driver holds the registers).
XhciPorts ReadXhciPorts(const std::string& resourceFile);

// Reads them from the kernel's dumps of the registers in debugfs: the
// directory usb/xhci/<PCI function> holds reg-cap (HCSPARAMS1) and
// reg-ext-protocol:NN for each Supported Protocol capability in the list's
// order (EXTCAP_REVISION, EXTCAP_PORTINFO), each "NAME = 0x%08x" a line.
// Root only.
XhciPorts ReadXhciDebugfs(const std::string& directory);

// The port register index (from 0) of port kernelPort (from 1) of the
// controller's USB 3 root hub (superSpeed) or its USB 2 one, or nothing
// when the controller has no such port.
std::optional<unsigned> FirmwarePort(const XhciPorts& ports, bool superSpeed, unsigned kernelPort);

} // namespace devpath_disk
