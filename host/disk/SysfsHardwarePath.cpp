#include "host/disk/SysfsHardwarePath.h"

#include "host/FileRead.h"
#include "host/disk/XhciPorts.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <set>
#include <string_view>
#include <system_error>
#include <vector>

namespace devpath_disk {

namespace {

namespace fs = std::filesystem;

// The most of a sysfs attribute read; every one used here is a line.
constexpr size_t AttributeLimit = 4096;

// The most NVMe subsystem levels the walk follows from a namespace to its
// controller. The kernel makes one; more, or a directory walked twice, is a
// tree that would send the walk round forever.
constexpr int MostSubsystemLevels = 4;

// Identify Namespace data: its size and where the EUI-64 lies in it.
constexpr size_t IdentifyPageSize = 4096;
constexpr size_t IdentifyEui64 = 120;

// PCI class codes (base class and subclass) of the ATA controllers.
constexpr unsigned SataClass = 0x0106;

// The PCI class code (base class, subclass, interface) of xHCI.
constexpr unsigned XhciClass = 0x0C0330;

// The speed a USB 3 root hub reports (Mbit/s).
constexpr unsigned SuperSpeed = 5000;

HardwarePath Fail(std::string error) {
  return {"", std::move(error), {}};
}

// Reads sysfs attributes. One that is there but cannot be an attribute (not
// a regular file) or cannot be read is kept as the walk's problem, and the
// path is refused with it rather than built without the attribute.
class Attributes {
public:
  // The attribute's first line, or nothing when it is absent or cannot be
  // read (Problem() then says why).
  std::optional<std::string> Read(const fs::path& file);
  const std::string& Problem() const { return problem_; }

private:
  void Note(std::string problem) {
    if (problem_.empty()) {
      problem_ = std::move(problem);
    }
  }
  std::string problem_;
};

std::optional<std::string> Attributes::Read(const fs::path& file) {
  // Only a regular file is opened, and checked again once open, so that a
  // FIFO put in the attribute's place meanwhile does not block the read.
  mode_t mode = 0;
  const int fd = host::OpenRegularFile(file.c_str(), &mode);
  if (fd < 0 && errno == EINVAL && mode != 0) {
    Note(file.string() + " is " + host::DescribeFileKind(mode) +
         ", not a regular file as a sysfs attribute is");
    return std::nullopt;
  }
  if (fd < 0) {
    if (errno != ENOENT && errno != ENOTDIR) {
      Note(file.string() + ": " + std::strerror(errno));
    }
    return std::nullopt;
  }
  std::string text(AttributeLimit, '\0');
  ssize_t got;
  do {
    got = read(fd, text.data(), text.size());
  } while (got < 0 && errno == EINTR);
  const int readErrno = errno;
  close(fd);
  if (got < 0) {
    Note(file.string() + ": " + std::strerror(readErrno));
    return std::nullopt;
  }
  if (got == 0) {
    return std::nullopt;
  }
  text.resize(static_cast<size_t>(got));
  const size_t end = text.find_first_of("\r\n");
  text.resize(end == std::string::npos ? text.size() : end);
  while (!text.empty() && text.back() == ' ') {
    text.pop_back();
  }
  return text;
}

// A whole decimal or 0x-prefixed hexadecimal number.
std::optional<unsigned long long> ParseNumber(std::string_view text) {
  int base = 10;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
    base = 16;
  }
  if (text.empty() || text.size() > 16) {
    return std::nullopt;
  }
  unsigned long long value = 0;
  for (const char c : text) {
    const int digit = c >= '0' && c <= '9'   ? c - '0'
                      : c >= 'a' && c <= 'f' ? c - 'a' + 10
                      : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                             : 99;
    if (digit >= base) {
      return std::nullopt;
    }
    value = value * static_cast<unsigned>(base) + static_cast<unsigned>(digit);
  }
  return value;
}

std::string Hex(unsigned long long value) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%llX", value);
  return text;
}

// "0000:3d:00.0": the PCI function's domain, bus, device and function.
bool IsPciFunction(std::string_view name, unsigned* device, unsigned* function) {
  unsigned domain, bus;
  char dot, end;
  return name.size() == 12 &&
         std::sscanf(std::string(name).c_str(), "%4x:%2x:%2x%c%1u%c", &domain, &bus, device, &dot,
                     function, &end) == 5 &&
         dot == '.' && *function <= 7;
}

// "pci0000:00": a PCI root bridge.
bool IsPciRoot(std::string_view name) {
  unsigned domain, bus;
  char end;
  return name.size() == 10 && name.substr(0, 3) == "pci" &&
         std::sscanf(std::string(name).c_str(), "pci%4x:%2x%c", &domain, &bus, &end) == 2;
}

// "2:0:0:0" (host, channel, target, lun) among the levels.
bool FindScsiAddress(const std::vector<std::string>& levels, unsigned address[4]) {
  for (const std::string& level : levels) {
    char end;
    if (std::sscanf(level.c_str(), "%u:%u:%u:%u%c", &address[0], &address[1], &address[2],
                    &address[3], &end) == 4) {
      return true;
    }
  }
  return false;
}

bool Contains(const std::vector<std::string>& levels, std::string_view prefix) {
  for (const std::string& level : levels) {
    if (level.compare(0, prefix.size(), prefix) == 0) {
      return true;
    }
  }
  return false;
}

// What the levels below the controller's PCI function describe.
struct Below {
  Attributes* Read = nullptr;
  fs::path Root;                   // the sysfs tree's root
  fs::path Controller;             // the PCI function's directory
  std::string ControllerText;      // its Pci(...) node, for messages
  std::vector<std::string> Levels; // the path's levels below it
  fs::path Disk;                   // the block device's directory
  const NvmeIdentityReader* Identify = nullptr;
};

using Eui64 = std::array<std::uint8_t, 8>;

std::string EuiText(const Eui64& eui) {
  char text[24];
  std::snprintf(text, sizeof text, "%02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X", eui[7], eui[6],
                eui[5], eui[4], eui[3], eui[2], eui[1], eui[0]);
  return text;
}

std::string KernelEuiText(const Eui64& eui) {
  char text[24];
  std::snprintf(text, sizeof text, "%02x %02x %02x %02x %02x %02x %02x %02x", eui[0], eui[1],
                eui[2], eui[3], eui[4], eui[5], eui[6], eui[7]);
  return text;
}

// The namespace id and EUI-64 the firmware uses are those of the
// controller's identify data. The kernel shows them as nsid and eui (eight
// space-separated bytes in the identify data's order, left out when zero,
// and also when the kernel distrusts the controller's identifiers), so the
// identify data is read too where it can be, and preferred. The node holds
// the EUI-64 bytes in that order; its text names them last to first.
HardwarePath NvmeNode(const Below& below) {
  const std::string where = "NVMe namespace " + below.Disk.filename().string();
  const std::optional<std::string> nsid = below.Read->Read(below.Disk / "nsid");
  const std::optional<unsigned long long> parsed = nsid ? ParseNumber(*nsid) : std::nullopt;
  // sysfs's namespace id, 0 (never one) when it shows none.
  const std::uint32_t id =
      parsed && *parsed <= 0xFFFFFFFF ? static_cast<std::uint32_t>(*parsed) : 0;
  std::optional<Eui64> shown;
  if (const std::optional<std::string> text = below.Read->Read(below.Disk / "eui")) {
    unsigned b[8];
    char end;
    if (text->size() != 23 ||
        std::sscanf(text->c_str(), "%2x %2x %2x %2x %2x %2x %2x %2x%c", &b[0], &b[1], &b[2], &b[3],
                    &b[4], &b[5], &b[6], &b[7], &end) != 8) {
      return Fail(where + ": its eui attribute is not eight bytes (\"" + *text + "\")");
    }
    shown.emplace();
    for (size_t i = 0; i < 8; ++i) {
      (*shown)[i] = static_cast<std::uint8_t>(b[i]);
    }
  }
  NvmeIdentity identity;
  if (below.Identify && *below.Identify) {
    identity = (*below.Identify)();
  } else {
    identity.Error = "no namespace device to ask";
  }
  if (identity.Error.empty() && identity.Page.size() != IdentifyPageSize) {
    identity.Error = "the Identify Namespace data is " + std::to_string(identity.Page.size()) +
                     " bytes, not " + std::to_string(IdentifyPageSize);
  }
  if (identity.Error.empty() && identity.NamespaceId == 0) {
    identity.Error = "the device names no namespace id";
  }
  if (!identity.Error.empty()) {
    if (id == 0) {
      return Fail(where + ": no namespace id in its nsid attribute, and none from the device (" +
                  identity.Error + ")");
    }
    if (!shown) {
      return Fail(where + ": sysfs shows no EUI-64 (the kernel leaves it out when it is zero, " +
                  "and hides it for controllers whose identifiers it distrusts), and the " +
                  "namespace's Identify Namespace data, which only root can read, could not be " +
                  "read (" + identity.Error + ")");
    }
    return {"/NVMe(" + Hex(id) + "," + EuiText(*shown) + ")", "", {}};
  }
  HardwarePath path;
  if (id != 0 && id != identity.NamespaceId) {
    path.Warnings.push_back(where + ": sysfs says namespace id " + std::to_string(id) +
                            ", the device " + std::to_string(identity.NamespaceId) +
                            "; using the device's");
  }
  Eui64 eui;
  std::copy_n(identity.Page.begin() + IdentifyEui64, eui.size(), eui.begin());
  const Eui64 zero{};
  if (shown ? *shown != eui : eui != zero) {
    path.Warnings.push_back(where + ": sysfs shows " +
                            (shown ? "EUI-64 " + KernelEuiText(*shown) : std::string("no EUI-64")) +
                            ", the Identify Namespace data " + KernelEuiText(eui) +
                            "; using the identify data's");
  }
  path.Text = "/NVMe(" + Hex(identity.NamespaceId) + "," + EuiText(eui) + ")";
  return path;
}

HardwarePath SataNode(const Below& below) {
  const std::string& port = below.Levels[0];
  const std::optional<std::string> classText = below.Read->Read(below.Controller / "class");
  const std::optional<unsigned long long> classCode =
      classText ? ParseNumber(*classText) : std::nullopt;
  if (!classCode || *classCode >> 8 != SataClass) {
    return Fail("the ATA controller " + below.ControllerText + " is not a SATA controller (class " +
                classText.value_or("unknown") + "): only SATA is described");
  }
  const fs::path portClass = below.Controller / port / "ata_port" / port;
  const std::optional<std::string> portText = below.Read->Read(portClass / "port_no");
  const std::optional<unsigned long long> portNumber =
      portText ? ParseNumber(*portText) : std::nullopt;
  if (!portNumber || *portNumber == 0 || *portNumber > 0x10000) {
    return Fail(port + ": no port number on its controller (ata_port/" + port + "/port_no)");
  }
  unsigned address[4];
  if (!FindScsiAddress(below.Levels, address)) {
    return Fail(port + ": no SCSI address (host:channel:target:lun) below it");
  }
  const std::optional<std::string> links = below.Read->Read(portClass / "nr_pmp_links");
  const bool multiplier = links && ParseNumber(*links).value_or(0) > 0;
  return {"/Sata(" + Hex(*portNumber - 1) + "," + (multiplier ? Hex(address[2]) : "0xFFFF") + "," +
              Hex(address[3]) + ")",
          "",
          {}};
}

HardwarePath ScsiNode(const Below& below) {
  if (Contains(below.Levels, "end_device-") || Contains(below.Levels, "port-")) {
    return Fail("the SAS device below " + below.ControllerText +
                ": the firmware's node for it depends on the SAS topology, which sysfs does not "
                "show");
  }
  unsigned address[4];
  if (!FindScsiAddress(below.Levels, address)) {
    return Fail("no SCSI address (host:channel:target:lun) below " + below.ControllerText);
  }
  if (address[1] != 0) {
    return Fail("SCSI channel " + std::to_string(address[1]) + " below " + below.ControllerText +
                ": the Scsi node has no channel");
  }
  return {"/Scsi(" + Hex(address[2]) + "," + Hex(address[3]) + ")", "", {}};
}

// How many root hubs (usbB) of the controller have ports (Linux makes a
// USB 3 root hub without ports for a controller that has none).
size_t RootHubsWithPorts(const Below& below) {
  size_t count = 0;
  std::error_code ec;
  for (const fs::directory_entry& entry : fs::directory_iterator(below.Controller, ec)) {
    const std::string name = entry.path().filename().string();
    std::error_code kindError;
    if (name.size() > 3 && name.rfind("usb", 0) == 0 &&
        name.find_first_not_of("0123456789", 3) == std::string::npos &&
        entry.is_directory(kindError)) {
      const std::optional<std::string> ports = below.Read->Read(entry.path() / "maxchild");
      count += !ports || ParseNumber(*ports).value_or(1) != 0 ? 1 : 0;
    }
  }
  return count;
}

// The firmware's number (from 0) of port kernelPort (from 1) of the root
// hub at below.Levels[0]. The firmware numbers an xHCI controller's root
// ports by their place in its port register array, while Linux gives its
// USB 2 and its USB 3 ports a root hub each, numbered from 1 in the array's
// order; the controller's Supported Protocol capabilities say which ports
// are which. Other controllers have one root hub, numbered alike.
bool RootPort(const Below& below, bool superSpeed, unsigned long long kernelPort,
              unsigned long long* port, std::string* error) {
  const std::string& hub = below.Levels[0];
  const std::optional<std::string> classText = below.Read->Read(below.Controller / "class");
  const std::optional<unsigned long long> classCode =
      classText ? ParseNumber(*classText) : std::nullopt;
  if (!classCode || *classCode != XhciClass) {
    if (superSpeed) {
      *error = "USB root hub " + hub + " is a SuperSpeed one on " + below.ControllerText +
               ", which is not an xHCI controller (class " + classText.value_or("unknown") + ")";
      return false;
    }
    *port = kernelPort - 1;
    return true;
  }
  // The kernel's dumps of the registers in debugfs, else the registers
  // themselves (which a kernel with strict /dev/mem checks does not map
  // while its driver holds them).
  XhciPorts ports = ReadXhciDebugfs(
      (below.Root / "kernel" / "debug" / "usb" / "xhci" / below.Controller.filename()).string());
  if (!ports.Error.empty()) {
    const XhciPorts mapped = ReadXhciPorts((below.Controller / "resource0").string());
    if (mapped.Error.empty()) {
      ports = mapped;
    } else {
      ports.Error += "; " + mapped.Error;
    }
  }
  if (ports.Error.empty()) {
    const std::optional<unsigned> index =
        FirmwarePort(ports, superSpeed, static_cast<unsigned>(kernelPort));
    if (!index) {
      *error = "USB root hub " + hub + " port " + std::to_string(kernelPort) +
               ": the xHCI controller " + below.ControllerText + " has no such USB " +
               (superSpeed ? "3" : "2") + " root port in its Supported Protocol capabilities";
      return false;
    }
    *port = *index;
    return true;
  }
  // With one root hub every port is of its kind, in the array's order.
  if (RootHubsWithPorts(below) == 1) {
    *port = kernelPort - 1;
    return true;
  }
  *error = "USB root hub " + hub + " of the xHCI controller " + below.ControllerText +
           ": the firmware numbers the controller's root ports by their place in its port " +
           "registers, where its USB 2 and USB 3 ports each have a range, and Linux numbers " +
           "each root hub's ports from 1; the ranges are in the controller's Supported " +
           "Protocol capabilities, which could not be read (" + ports.Error + ")";
  return false;
}

HardwarePath UsbNodes(const Below& below) {
  // Levels: usbB (root hub), B-P, B-P.P, ..., B-P.P:C.I (interface), hostH, ...
  const fs::path rootHub = below.Controller / below.Levels[0];
  const std::optional<unsigned long long> speed =
      ParseNumber(below.Read->Read(rootHub / "speed").value_or(""));
  const bool superSpeed = speed && *speed >= SuperSpeed;
  std::string interfaceLevel;
  for (const std::string& level : below.Levels) {
    if (level.find('-') != std::string::npos && level.find(':') != std::string::npos) {
      interfaceLevel = level;
      break;
    }
  }
  const size_t dash = interfaceLevel.find('-');
  const size_t colon = interfaceLevel.find(':');
  const size_t dot = interfaceLevel.find('.', colon);
  if (dash == std::string::npos || colon == std::string::npos || dot == std::string::npos) {
    return Fail("USB device below " + below.Levels[0] + ": no interface level (B-P:C.I)");
  }
  const std::optional<unsigned long long> interfaceNumber =
      ParseNumber(interfaceLevel.substr(dot + 1));
  if (!interfaceNumber) {
    return Fail("USB interface " + interfaceLevel + ": no interface number");
  }
  unsigned address[4];
  if (FindScsiAddress(below.Levels, address) && address[3] != 0) {
    return Fail("USB device " + interfaceLevel.substr(0, colon) + ": LUN " +
                std::to_string(address[3]) + " is not described, only LUN 0");
  }
  std::string text;
  std::string_view ports = std::string_view(interfaceLevel).substr(dash + 1, colon - dash - 1);
  while (!ports.empty()) {
    const size_t next = ports.find('.');
    const std::optional<unsigned long long> port = ParseNumber(ports.substr(0, next));
    if (!port || *port == 0 || *port > 0x100) {
      return Fail("USB device " + interfaceLevel.substr(0, colon) + ": a port number is not one");
    }
    const bool last = next == std::string_view::npos;
    // Below the root hub, a hub's ports are numbered from 1 by Linux and
    // from 0 by the firmware.
    unsigned long long number = *port - 1;
    std::string error;
    if (text.empty() && !RootPort(below, superSpeed, *port, &number, &error)) {
      return Fail(error);
    }
    text += "/USB(" + Hex(number) + "," + Hex(last ? *interfaceNumber : 0) + ")";
    ports = last ? std::string_view() : ports.substr(next + 1);
  }
  return {text, "", {}};
}

HardwarePath ControllerNodes(const Below& below) {
  const std::vector<std::string>& levels = below.Levels;
  const std::string& first = levels.empty() ? std::string() : levels[0];
  if (first == "nvme") {
    return NvmeNode(below);
  }
  if (first.rfind("virtio", 0) == 0 && levels.size() > 1 && levels[1] == "block") {
    return {"", "", {}};
  }
  if (first.rfind("ata", 0) == 0) {
    return SataNode(below);
  }
  if (first.rfind("usb", 0) == 0) {
    return UsbNodes(below);
  }
  if (first.rfind("host", 0) == 0 ||
      (first.rfind("virtio", 0) == 0 && levels.size() > 1 && levels[1].rfind("host", 0) == 0)) {
    return ScsiNode(below);
  }
  return Fail("the level below " + below.ControllerText + " (" + (first.empty() ? "none" : first) +
              ") is not one this tool can describe");
}

// The disk's directory relative to root/devices, with a multipath NVMe
// namespace (under virtual/nvme-subsystem) moved below its one controller.
bool DeviceLevels(const fs::path& devices, const fs::path& disk, std::vector<std::string>* levels,
                  std::string* error) {
  // The namespaces moved below their controllers, the disk's first.
  std::vector<std::string> moved;
  std::set<fs::path> walked;
  fs::path at = disk;
  for (;;) {
    const fs::path relative = at.lexically_relative(devices);
    levels->clear();
    for (const fs::path& part : relative) {
      levels->push_back(part.string());
    }
    if (relative.empty() || levels->front() == "..") {
      *error = at.string() + " is not below " + devices.string();
      return false;
    }
    if (levels->size() != 4 || (*levels)[0] != "virtual" || (*levels)[1] != "nvme-subsystem") {
      break;
    }
    const std::string name = at.filename().string();
    const std::string& subsystem = (*levels)[2];
    if (!walked.insert(at).second || moved.size() == MostSubsystemLevels) {
      *error = "NVMe namespace " + disk.filename().string() + ": the way to its controller " +
               (moved.size() == MostSubsystemLevels
                    ? "passes more than " + std::to_string(MostSubsystemLevels) + " NVMe subsystems"
                    : "comes back to " + relative.string()) +
               ", so the controller of " + name + " in " + subsystem + " cannot be resolved";
      return false;
    }
    std::vector<fs::path> controllers;
    std::error_code ec;
    for (const fs::directory_entry& entry :
         fs::directory_iterator(devices / "virtual" / "nvme-subsystem" / subsystem, ec)) {
      const std::string entryName = entry.path().filename().string();
      std::error_code linkError;
      if (entry.is_symlink(linkError) && entryName.size() > 4 && entryName.rfind("nvme", 0) == 0 &&
          entryName.find_first_not_of("0123456789", 4) == std::string::npos) {
        const fs::path controller = fs::canonical(entry.path(), linkError);
        if (linkError) {
          *error = "NVMe namespace " + name + ": its controller link " + entryName + " in " +
                   subsystem + " leads nowhere: " + linkError.message();
          return false;
        }
        controllers.push_back(controller);
      }
    }
    if (controllers.size() != 1) {
      *error = "NVMe namespace " + name + " is reached through " +
               std::to_string(controllers.size()) + " controllers of " + subsystem + ", not one";
      return false;
    }
    moved.push_back(name);
    at = controllers[0];
  }
  if ((*levels)[0] == "virtual") {
    *error = at.filename().string() + " is a virtual device (" +
             at.lexically_relative(devices).string() +
             "): it has no hardware path the firmware could build";
    return false;
  }
  levels->insert(levels->end(), moved.rbegin(), moved.rend());
  return true;
}

std::string PartitionProblem(Attributes* read, const std::string& root,
                             const std::string& deviceNumber) {
  std::error_code ec;
  const fs::path device = fs::canonical(fs::path(root) / "dev" / "block" / deviceNumber, ec);
  const std::optional<std::string> number = ec ? std::nullopt : read->Read(device / "partition");
  if (!number) {
    return read->Problem();
  }
  const std::string disk = device.parent_path().filename().string();
  return device.filename().string() + " is partition " + *number + " of " + disk +
         ": give the whole disk, /dev/" + disk + ", with --part " + *number;
}

HardwarePath Walk(Attributes* read, const std::string& root, const std::string& deviceNumber,
                  const NvmeIdentityReader& identify) {
  std::error_code ec;
  const fs::path link = fs::path(root) / "dev" / "block" / deviceNumber;
  const fs::path disk = fs::canonical(link, ec);
  if (ec) {
    return Fail("block device " + deviceNumber + ": " + link.string() + ": " + ec.message());
  }
  const fs::path devices = fs::canonical(fs::path(root) / "devices", ec);
  if (ec) {
    return Fail(root + "/devices: " + ec.message());
  }
  const std::string name = disk.filename().string();
  if (const std::string partition = PartitionProblem(read, root, deviceNumber);
      !partition.empty()) {
    return Fail(partition);
  }
  std::vector<std::string> levels;
  std::string error;
  if (!DeviceLevels(devices, disk, &levels, &error)) {
    return Fail(error);
  }
  if (!IsPciRoot(levels[0])) {
    return Fail(name + " is not on a PCI bus (devices/" + levels[0] + ")");
  }
  const fs::path rootBridge = devices / levels[0];
  const std::optional<std::string> uidText = read->Read(rootBridge / "firmware_node" / "uid");
  const std::optional<unsigned long long> uid = uidText ? ParseNumber(*uidText) : std::nullopt;
  if (!uid || *uid > 0xFFFFFFFF) {
    return Fail("PCI root bridge " + levels[0] + ": no ACPI UID in firmware_node/uid" +
                (uidText ? " (\"" + *uidText + "\" is not a number)" : ""));
  }
  Below below;
  below.Read = read;
  below.Root = root;
  below.Controller = rootBridge;
  below.Disk = disk;
  below.Identify = &identify;
  std::string text = "PciRoot(" + Hex(*uid) + ")";
  size_t level = 1;
  unsigned device, function;
  for (; level < levels.size() && IsPciFunction(levels[level], &device, &function); ++level) {
    below.ControllerText = "Pci(" + Hex(device) + "," + Hex(function) + ")";
    below.Controller /= levels[level];
    text += "/" + below.ControllerText;
  }
  if (level == 1) {
    return Fail("PCI root bridge " + levels[0] + ": no PCI function on the way to " + name);
  }
  below.Levels.assign(levels.begin() + static_cast<std::ptrdiff_t>(level), levels.end());
  HardwarePath controller = ControllerNodes(below);
  if (!controller.Error.empty()) {
    return controller;
  }
  controller.Text = text + controller.Text;
  return controller;
}

} // namespace

std::string PartitionDeviceProblem(const std::string& root, const std::string& deviceNumber) {
  Attributes read;
  return PartitionProblem(&read, root, deviceNumber);
}

HardwarePath HardwarePathOf(const std::string& root, const std::string& deviceNumber,
                            const NvmeIdentityReader& identify) {
  Attributes read;
  HardwarePath path = Walk(&read, root, deviceNumber, identify);
  // An attribute that could not be read explains the refusal, or refuses a
  // path that was built without it.
  if (!read.Problem().empty()) {
    return Fail(read.Problem());
  }
  return path;
}

} // namespace devpath_disk
