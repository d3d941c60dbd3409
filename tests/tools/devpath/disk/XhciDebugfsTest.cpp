// The xHCI root-port numbers read from the kernel's debugfs, the way for a
// controller whose registers resource0 cannot map (a kernel with strict I/O
// memory access, as Debian's, maps no region a driver holds). The register
// values are those Debian's amd64 kernel showed for QEMU's qemu-xhci, whose
// USB 3 ports come first in the port registers.
#include "tools/devpath/disk/SysfsHardwarePath.h"
#include "tools/devpath/disk/XhciPorts.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/tools/devpath/disk/SysfsTree.h"

namespace {

constexpr const char* Controller = "devices/pci0000:00/0000:00:07.0";
constexpr const char* Debugfs = "kernel/debug/usb/xhci/0000:00:07.0";

struct File {
  const char* Name; // in the controller's debugfs directory
  const char* Text;
};

// A default qemu-xhci (p2=4, p3=4): registers 1-4 USB 3, 5-8 USB 2.
const std::vector<File> QemuXhci = {
    {"reg-cap", "CAPLENGTH = 0x01000040\nHCSPARAMS1 = 0x08001040\nHCSPARAMS2 = 0x0000000f\n"
                "HCCPARAMS1 = 0x00087001\n"},
    {"reg-ext-protocol:00", "EXTCAP_REVISION = 0x02000402\nEXTCAP_NAME = 0x20425355\n"
                            "EXTCAP_PORTINFO = 0x00000405\nEXTCAP_PORTTYPE = 0x00000000\n"},
    {"reg-ext-protocol:01", "EXTCAP_REVISION = 0x03000002\nEXTCAP_NAME = 0x20425355\n"
                            "EXTCAP_PORTINFO = 0x00000401\nEXTCAP_PORTTYPE = 0x00000000\n"},
};

struct DebugfsCase {
  const char* Name;
  std::vector<File> Files; // no debugfs directory when empty
  const char* Levels;      // from the root hub to the interface
  const char* Nodes;       // the USB nodes, or null when refused
  const char* Error;       // a substring of the refusal
};

std::vector<File> With(std::vector<File> files, const File& changed) {
  for (File& file : files) {
    if (std::string(file.Name) == changed.Name) {
      file = changed;
    }
  }
  return files;
}

TEST(XhciDebugfsTest, NumbersRootPortsFromTheCapabilitiesTheKernelShows) {
  const DebugfsCase cases[] = {
      {"usb 3 port 3", QemuXhci, "usb2/2-3/2-3:1.0", "/USB(0x2,0x0)", ""},
      {"a hub on usb 2 port 1", QemuXhci, "usb1/1-1/1-1.2/1-1.2:1.0", "/USB(0x4,0x0)/USB(0x1,0x0)",
       ""},
      {"usb 2 port 4", QemuXhci, "usb1/1-4/1-4:1.0", "/USB(0x7,0x0)", ""},
      {"a usb 3 port past its range", QemuXhci, "usb2/2-5/2-5:1.0", nullptr,
       "has no such USB 3 root port"},
      {"no debugfs",
       {},
       "usb2/2-3/2-3:1.0",
       nullptr,
       "debugfs is not mounted there, or the kernel's xHCI driver does not drive it"},
      {"no HCSPARAMS1", With(QemuXhci, {"reg-cap", "CAPLENGTH = 0x01000040\n"}), "usb2/2-3/2-3:1.0",
       nullptr, "reg-cap: no HCSPARAMS1 line"},
      {"a capability without its port range",
       With(QemuXhci, {"reg-ext-protocol:01", "EXTCAP_REVISION = 0x03000002\n"}),
       "usb2/2-3/2-3:1.0", nullptr,
       "reg-ext-protocol:01: no EXTCAP_REVISION and EXTCAP_PORTINFO lines"},
      {"no root ports", With(QemuXhci, {"reg-cap", "HCSPARAMS1 = 0x00001040\n"}),
       "usb2/2-3/2-3:1.0", nullptr, "HCSPARAMS1 names no root ports"},
  };
  for (const DebugfsCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string device =
        std::string(Controller) + "/" + c.Levels + "/host0/target0:0:0/0:0:0:0/block/sda";
    const disk_test::SysfsTree sysfs(
        std::string("devices/pci0000:00/firmware_node -> ../LNXSYSTM:00/LNXSYBUS:00/PNP0A08:00\n"
                    "devices/LNXSYSTM:00/LNXSYBUS:00/PNP0A08:00/uid = 0\n") +
        Controller + "/class = 0x0c0330\n" + Controller + "/usb1/speed = 480\n" + Controller +
        "/usb2/speed = 5000\n" + device + "/size = 1000\ndev/block/8:0 -> ../../" + device + "\n");
    if (!c.Files.empty()) {
      const std::filesystem::path directory = std::filesystem::path(sysfs.Root()) / Debugfs;
      std::filesystem::create_directories(directory);
      for (const File& file : c.Files) {
        std::ofstream(directory / file.Name) << file.Text;
      }
    }
    const devpath_disk::HardwarePath path = devpath_disk::HardwarePathOf(sysfs.Root(), "8:0");
    if (c.Nodes) {
      EXPECT_EQ(path.Error, "");
      EXPECT_EQ(path.Text, std::string("PciRoot(0x0)/Pci(0x7,0x0)") + c.Nodes);
    } else {
      EXPECT_EQ(path.Text, "");
      EXPECT_NE(path.Error.find(c.Error), std::string::npos) << path.Error;
      // Where neither way reads the capabilities, both are named.
      if (path.Error.find("could not be read") != std::string::npos) {
        EXPECT_NE(path.Error.find("resource0"), std::string::npos) << path.Error;
      }
    }
  }
}

// The capabilities are taken in the kernel's order (its numbers), whatever
// order the directory lists them in: the first one to claim a port keeps it.
TEST(XhciDebugfsTest, TakesTheCapabilitiesInTheKernelsOrder) {
  const std::filesystem::path directory =
      std::filesystem::temp_directory_path() / ("xhci-debugfs-" + std::to_string(getpid()));
  std::filesystem::create_directories(directory);
  std::ofstream(directory / "reg-cap") << "HCSPARAMS1 = 0x0A000000\n";
  for (int i = 0; i <= 10; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "reg-ext-protocol:%02d", i);
    // :00 to :09 claim ports 1 to 10 for USB 3, one each; :10 claims all for
    // USB 2, too late for every one of them.
    const unsigned info = i < 10 ? 0x100u | static_cast<unsigned>(i + 1) : 0xA01u;
    std::ofstream(directory / name)
        << "EXTCAP_REVISION = " << (i < 10 ? "0x03000002" : "0x02000002")
        << "\nEXTCAP_PORTINFO = 0x" << std::hex << info << "\n";
  }
  const devpath_disk::XhciPorts ports = devpath_disk::ReadXhciPortsDebugfs(directory.string());
  std::filesystem::remove_all(directory);
  EXPECT_EQ(ports.Error, "");
  EXPECT_EQ(ports.Major, std::vector<std::uint8_t>(10, 3));
}

} // namespace
