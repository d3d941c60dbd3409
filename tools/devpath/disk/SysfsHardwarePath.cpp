/*
 * Turns a block device number into the text of a hardware path by following sysfs. HardwarePathOf
 * resolves the device's link, DeviceLevels splits the directory into levels below devices, and the
 * leading PCI levels become Pci nodes. The remaining levels go in a Below to ControllerNodes,
 * which picks the function that writes the controller's node by the name of the first one. The
 * first failure ends the work and travels up as a HardwarePath with only Error set.
 */
#include "tools/devpath/disk/SysfsHardwarePath.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string_view>
#include <system_error>
#include <vector>

namespace devpath_disk {

namespace {

namespace fs = std::filesystem;

// The most of a sysfs attribute read; every one used here is a line.
constexpr std::streamsize AttributeLimit = 4096;

// PCI class codes (base class and subclass) of the ATA controllers.
constexpr unsigned SataClass = 0x0106;

// The speed a USB 3 root hub reports (Mbit/s).
constexpr unsigned SuperSpeed = 5000;

HardwarePath Fail(std::string error) {
  return {"", std::move(error)};
}

// The attribute's first line, or nothing when it cannot be read.
std::optional<std::string> ReadAttribute(const fs::path& file) {
  std::ifstream in(file);
  std::string text(static_cast<size_t>(AttributeLimit), '\0');
  in.read(text.data(), AttributeLimit);
  // A file shorter than the limit sets the stream's end and fail bits, so only bad() and the byte
  // count are tested. A file that did not open gives a count of 0 as well. An attribute holding
  // just a newline is present and reads as "".
  if (in.bad() || in.gcount() == 0) {
    return std::nullopt;
  }
  text.resize(static_cast<size_t>(in.gcount()));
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
  // Sixteen hexadecimal digits just fill 64 bits and sixteen decimal ones stay well below, so this
  // length limit is what keeps the sum below from overflowing.
  if (text.empty() || text.size() > 16) {
    return std::nullopt;
  }
  unsigned long long value = 0;
  for (const char c : text) {
    // The 99 for other characters is above either base, and a letter counts as 10 or more, so one
    // comparison refuses both. A bare "0x" keeps base 10 and fails at its x.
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
  // Room for "0x", sixteen digits and the terminating null.
  char text[24];
  std::snprintf(text, sizeof text, "0x%llX", value);
  return text;
}

// "0000:3d:00.0": the PCI function's domain, bus, device and function.
bool IsPciFunction(std::string_view name, unsigned* device, unsigned* function) {
  unsigned domain, bus;
  char dot, end;
  // The %c at the end catches anything after the function digit: a count of 5 means that nothing
  // followed. The length test makes the fields full width, so a name with a five-digit domain (13
  // characters) does not match. The outputs may be partly written on failure and hold a result
  // only when this returns true.
  return name.size() == 12 &&
         std::sscanf(std::string(name).c_str(), "%4x:%2x:%2x%c%1u%c", &domain, &bus, device, &dot,
                     function, &end) == 5 &&
         dot == '.' && *function <= 7;
}

// "pci0000:00": a PCI root bridge.
bool IsPciRoot(std::string_view name) {
  unsigned domain, bus;
  char end;
  // As above, the final %c must stay unread, so the count is 2 and not 3.
  return name.size() == 10 && name.substr(0, 3) == "pci" &&
         std::sscanf(std::string(name).c_str(), "pci%4x:%2x%c", &domain, &bus, &end) == 2;
}

// "2:0:0:0" (host, channel, target, lun) among the levels.
bool FindScsiAddress(const std::vector<std::string>& levels, unsigned address[4]) {
  for (const std::string& level : levels) {
    char end;
    // The first level that is wholly four numbers wins. Others, such as "1-4:1.0", can overwrite
    // the first elements of address before they fail, so its contents count only after a true
    // result.
    if (std::sscanf(level.c_str(), "%u:%u:%u:%u%c", &address[0], &address[1], &address[2],
                    &address[3], &end) == 4) {
      return true;
    }
  }
  return false;
}

bool Contains(const std::vector<std::string>& levels, std::string_view prefix) {
  for (const std::string& level : levels) {
    // A match at the start of the level is enough: "port-" finds "port-0:1". A level shorter than
    // the prefix compares unequal.
    if (level.compare(0, prefix.size(), prefix) == 0) {
      return true;
    }
  }
  return false;
}

// What the levels below the controller's PCI function describe.
struct Below {
  fs::path Controller;             // the PCI function's directory
  std::string ControllerText;      // its Pci(...) node, for messages
  std::vector<std::string> Levels; // the path's levels below it
  fs::path Disk;                   // the block device's directory
};

HardwarePath NvmeNode(const Below& below) {
  const std::string where = "NVMe namespace " + below.Disk.filename().string();
  const std::optional<std::string> nsid = ReadAttribute(below.Disk / "nsid");
  const std::optional<unsigned long long> id = nsid ? ParseNumber(*nsid) : std::nullopt;
  // The node's namespace id is kept to 32 bits, and 0 names no namespace, so both ends are checked
  // before the number is printed.
  if (!id || *id == 0 || *id > 0xFFFFFFFF) {
    return Fail(where + ": no namespace id in its nsid attribute");
  }
  // The kernel shows the EUI-64 as eight space-separated bytes in the order
  // of the namespace's identify data, and leaves the attribute out when it
  // is zero. The node holds them in that same order, and its text names
  // them last to first.
  std::string eui = "00-00-00-00-00-00-00-00";
  // When the attribute cannot be read the all-zero text above stays. One that is present but
  // malformed is an error, so that a wrong identifier does not end up in the path.
  if (const std::optional<std::string> shown = ReadAttribute(below.Disk / "eui")) {
    unsigned b[8];
    char end;
    // Eight pairs of digits and seven separators make 23 characters. The length is tested too
    // because a space in a sscanf format also matches no space or several.
    if (shown->size() != 23 ||
        std::sscanf(shown->c_str(), "%2x %2x %2x %2x %2x %2x %2x %2x%c", &b[0], &b[1], &b[2], &b[3],
                    &b[4], &b[5], &b[6], &b[7], &end) != 8) {
      return Fail(where + ": its eui attribute is not eight bytes (\"" + *shown + "\")");
    }
    char text[24];
    // "00 25 38 5b 71 b0 01 23" comes out as 23-01-B0-71-5B-38-25-00, which with its null fills
    // text exactly.
    std::snprintf(text, sizeof text, "%02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X", b[7], b[6], b[5],
                  b[4], b[3], b[2], b[1], b[0]);
    eui = text;
  }
  return {"/NVMe(" + Hex(*id) + "," + eui + ")", ""};
}

HardwarePath SataNode(const Below& below) {
  // ControllerNodes calls this only when the first level starts with "ata", so Levels[0] exists.
  const std::string& port = below.Levels[0];
  const std::optional<std::string> classText = ReadAttribute(below.Controller / "class");
  const std::optional<unsigned long long> classCode =
      classText ? ParseNumber(*classText) : std::nullopt;
  // The attribute holds three bytes, of which the lowest is the programming interface. The shift
  // drops it: 0x010601 becomes 0x0106.
  if (!classCode || *classCode >> 8 != SataClass) {
    return Fail("the ATA controller " + below.ControllerText + " is not a SATA controller (class " +
                classText.value_or("unknown") + "): only SATA is described");
  }
  const fs::path portClass = below.Controller / port / "ata_port" / port;
  const std::optional<std::string> portText = ReadAttribute(portClass / "port_no");
  const std::optional<unsigned long long> portNumber =
      portText ? ParseNumber(*portText) : std::nullopt;
  // port_no counts from 1 and the node from 0, so 0 has no counterpart, and the upper limit
  // 0x10000 becomes 0xFFFF after the subtraction.
  if (!portNumber || *portNumber == 0 || *portNumber > 0x10000) {
    return Fail(port + ": no port number on its controller (ata_port/" + port + "/port_no)");
  }
  unsigned address[4];
  if (!FindScsiAddress(below.Levels, address)) {
    return Fail(port + ": no SCSI address (host:channel:target:lun) below it");
  }
  // A missing or unreadable nr_pmp_links counts as no port multiplier, and the node then gets
  // 0xFFFF in place of a multiplier port.
  const std::optional<std::string> links = ReadAttribute(portClass / "nr_pmp_links");
  const bool multiplier = links && ParseNumber(*links).value_or(0) > 0;
  // With port_no 3, no multiplier and the address 2:0:0:0 this gives /Sata(0x2,0xFFFF,0x0). Behind
  // a multiplier the SCSI target is used as the multiplier's port.
  return {"/Sata(" + Hex(*portNumber - 1) + "," + (multiplier ? Hex(address[2]) : "0xFFFF") + "," +
              Hex(address[3]) + ")",
          ""};
}

HardwarePath ScsiNode(const Below& below) {
  // This comes before the search for an address, because a SAS disk has a host:channel:target:lun
  // level too and would otherwise be given a plain Scsi node.
  if (Contains(below.Levels, "end_device-") || Contains(below.Levels, "port-")) {
    return Fail("the SAS device below " + below.ControllerText +
                ": the firmware's node for it depends on the SAS topology, which sysfs does not "
                "show");
  }
  unsigned address[4];
  if (!FindScsiAddress(below.Levels, address)) {
    return Fail("no SCSI address (host:channel:target:lun) below " + below.ControllerText);
  }
  // The node has places for target and LUN alone, so dropping a channel other than 0 would give
  // two different disks the same text. 2:0:1:3 becomes /Scsi(0x1,0x3).
  if (address[1] != 0) {
    return Fail("SCSI channel " + std::to_string(address[1]) + " below " + below.ControllerText +
                ": the Scsi node has no channel");
  }
  return {"/Scsi(" + Hex(address[2]) + "," + Hex(address[3]) + ")", ""};
}

HardwarePath UsbNodes(const Below& below) {
  // Levels: usbB (root hub), B-P, B-P.P, ..., B-P.P:C.I (interface), hostH, ...
  const fs::path rootHub = below.Controller / below.Levels[0];
  const std::optional<unsigned long long> speed =
      ParseNumber(ReadAttribute(rootHub / "speed").value_or(""));
  // The test is "at least", so faster root hubs are refused along with the 5000 Mbit/s ones.
  if (speed && *speed >= SuperSpeed) {
    return Fail("USB root hub " + below.Levels[0] + " is a SuperSpeed one: the firmware numbers " +
                "the controller's ports across its USB 2 and USB 3 halves, which sysfs does not " +
                "show");
  }
  std::string interfaceLevel;
  for (const std::string& level : below.Levels) {
    // Only an interface has both marks: a device such as "1-4" has no colon and a SCSI address
    // such as "6:0:0:0" has no dash.
    if (level.find('-') != std::string::npos && level.find(':') != std::string::npos) {
      interfaceLevel = level;
      break;
    }
  }
  const size_t dash = interfaceLevel.find('-');
  const size_t colon = interfaceLevel.find(':');
  // The search starts at the colon because the port chain before it can hold dots of its own. If
  // no interface level was found, all three searches give npos and the test below reports it.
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
  // A missing address is not an error here, unlike for SATA and SCSI, since the node does not use
  // it. It is looked up only to refuse a LUN that the path could not express.
  if (FindScsiAddress(below.Levels, address) && address[3] != 0) {
    return Fail("USB device " + interfaceLevel.substr(0, colon) + ": LUN " +
                std::to_string(address[3]) + " is not described, only LUN 0");
  }
  std::string text;
  // For "1-2.4:1.2" the ports are "2.4" and the interface number is 2, so the loop writes
  // /USB(0x1,0x0)/USB(0x3,0x2).
  std::string_view ports = std::string_view(interfaceLevel).substr(dash + 1, colon - dash - 1);
  while (!ports.empty()) {
    const size_t next = ports.find('.');
    const std::optional<unsigned long long> port = ParseNumber(ports.substr(0, next));
    // Ports are written one lower than Linux counts them, so 1 to 0x100 become 0 to 0xFF, which
    // fits one byte.
    if (!port || *port == 0 || *port > 0x100) {
      return Fail("USB device " + interfaceLevel.substr(0, colon) + ": a port number is not one");
    }
    const bool last = next == std::string_view::npos;
    // Only the last port belongs to the disk's own device and carries its interface number; those
    // before it lead to hubs and get 0.
    text += "/USB(" + Hex(*port - 1) + "," + Hex(last ? *interfaceNumber : 0) + ")";
    ports = last ? std::string_view() : ports.substr(next + 1);
  }
  return {text, ""};
}

HardwarePath ControllerNodes(const Below& below) {
  const std::vector<std::string>& levels = below.Levels;
  // With no levels left first is "", which matches none of the tests and reaches the error at the
  // end as "none".
  const std::string& first = levels.empty() ? std::string() : levels[0];
  if (first == "nvme") {
    return NvmeNode(below);
  }
  if (first.rfind("virtio", 0) == 0 && levels.size() > 1 && levels[1] == "block") {
    // Both fields empty means success with no node to add: the path of a virtio-blk disk ends at
    // its PCI function.
    return {"", ""};
  }
  if (first.rfind("ata", 0) == 0) {
    return SataNode(below);
  }
  if (first.rfind("usb", 0) == 0) {
    return UsbNodes(below);
  }
  // A virtio controller with a SCSI host below it has the virtio level first and the host level
  // second, so both places are looked at.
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
  // This compares the names only and does not follow links, so both paths must already be
  // canonical. A disk outside devices shows up as a leading "..".
  const fs::path relative = disk.lexically_relative(devices);
  levels->clear();
  for (const fs::path& part : relative) {
    levels->push_back(part.string());
  }
  // The empty case is tested first because front() needs at least one level. A true result
  // therefore promises the caller that levels[0] exists.
  if (relative.empty() || levels->front() == "..") {
    *error = disk.string() + " is not below " + devices.string();
    return false;
  }
  const std::string name = disk.filename().string();
  // Such a path is virtual/nvme-subsystem/, then the subsystem and the namespace, and so has no
  // PCI levels. The subsystem's directory links to its controllers, whose real directories do.
  if (levels->size() == 4 && (*levels)[0] == "virtual" && (*levels)[1] == "nvme-subsystem") {
    std::vector<fs::path> controllers;
    std::error_code ec;
    for (const fs::directory_entry& entry :
         fs::directory_iterator(devices / "virtual" / "nvme-subsystem" / (*levels)[2], ec)) {
      const std::string entryName = entry.path().filename().string();
      // Accepts "nvme0" but not "nvme0n1", whose "n" after the digits marks a namespace. The
      // length test refuses a bare "nvme".
      if (entry.is_symlink(ec) && entryName.size() > 4 && entryName.rfind("nvme", 0) == 0 &&
          entryName.find_first_not_of("0123456789", 4) == std::string::npos) {
        controllers.push_back(fs::canonical(entry.path(), ec));
      }
    }
    // With several controllers there are several hardware paths and no ground here to choose one.
    // A directory that cannot be opened gives a count of 0 and ends here as well.
    if (controllers.size() != 1) {
      *error = "NVMe namespace " + name + " is reached through " +
               std::to_string(controllers.size()) + " controllers of " + (*levels)[2] + ", not one";
      return false;
    }
    // The recursive call clears levels and fills them from the controller's real directory. With
    // the namespace's name added they read like those of a namespace without multipath: ..., nvme,
    // nvme0, nvme0n1.
    if (!DeviceLevels(devices, controllers[0], levels, error)) {
      return false;
    }
    levels->push_back(name);
    return true;
  }
  // Comes after the multipath case, whose first level is "virtual" too.
  if ((*levels)[0] == "virtual") {
    *error = name + " is a virtual device (" + relative.string() +
             "): it has no hardware path the firmware could build";
    return false;
  }
  return true;
}

} // namespace

std::string PartitionDeviceProblem(const std::string& root, const std::string& deviceNumber) {
  std::error_code ec;
  const fs::path device = fs::canonical(fs::path(root) / "dev" / "block" / deviceNumber, ec);
  // Only a partition's directory has this attribute, so a whole disk and a device that cannot be
  // resolved both end in the empty answer. HardwarePathOf reports the second case itself.
  const std::optional<std::string> number = ec ? std::nullopt : ReadAttribute(device / "partition");
  if (!number) {
    return "";
  }
  // A partition's directory lies directly inside that of its disk, so the parent's name is the
  // disk's.
  const std::string disk = device.parent_path().filename().string();
  return device.filename().string() + " is partition " + *number + " of " + disk +
         ": give the whole disk, /dev/" + disk + ", with --part " + *number;
}

HardwarePath HardwarePathOf(const std::string& root, const std::string& deviceNumber) {
  std::error_code ec;
  const fs::path link = fs::path(root) / "dev" / "block" / deviceNumber;
  // The link's target is the device's real directory, whose path names each bridge on the way. The
  // numbers in the link's own name would tell nothing about the hardware.
  const fs::path disk = fs::canonical(link, ec);
  if (ec) {
    return Fail("block device " + deviceNumber + ": " + link.string() + ": " + ec.message());
  }
  const fs::path devices = fs::canonical(fs::path(root) / "devices", ec);
  if (ec) {
    return Fail(root + "/devices: " + ec.message());
  }
  const std::string name = disk.filename().string();
  // Must come before the levels are read: a partition lies below its disk, so its levels lead to
  // the same controller and could pass for the whole disk.
  if (const std::string partition = PartitionDeviceProblem(root, deviceNumber);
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
  // The number in PciRoot is the bridge's ACPI UID, not the bus number in the directory's name.
  // ACPI also allows a UID that is a string, hence the separate message.
  const std::optional<std::string> uidText = ReadAttribute(rootBridge / "firmware_node" / "uid");
  const std::optional<unsigned long long> uid = uidText ? ParseNumber(*uidText) : std::nullopt;
  if (!uid || *uid > 0xFFFFFFFF) {
    return Fail("PCI root bridge " + levels[0] + ": no ACPI UID in firmware_node/uid" +
                (uidText ? " (\"" + *uidText + "\" is not a number)" : ""));
  }
  Below below;
  below.Controller = rootBridge;
  // For a multipath namespace this stays the directory under virtual, while Controller follows the
  // PCI levels. NvmeNode reads the namespace's attributes here.
  below.Disk = disk;
  std::string text = "PciRoot(" + Hex(*uid) + ")";
  size_t level = 1;
  unsigned device, function;
  // Each turn overwrites ControllerText and extends Controller, so after the loop they describe
  // the last PCI function, the disk's controller. pci0000:00/0000:00:1d.0/0000:3d:00.0/nvme/...
  // with UID 0 gives PciRoot(0x0)/Pci(0x1D,0x0)/Pci(0x0,0x0) and leaves the levels from "nvme" on.
  for (; level < levels.size() && IsPciFunction(levels[level], &device, &function); ++level) {
    below.ControllerText = "Pci(" + Hex(device) + "," + Hex(function) + ")";
    below.Controller /= levels[level];
    text += "/" + below.ControllerText;
  }
  if (level == 1) {
    return Fail("PCI root bridge " + levels[0] + ": no PCI function on the way to " + name);
  }
  below.Levels.assign(levels.begin() + static_cast<std::ptrdiff_t>(level), levels.end());
  const HardwarePath controller = ControllerNodes(below);
  // Error decides, not Text, which is also empty for a virtio-blk disk that was described.
  if (!controller.Error.empty()) {
    return controller;
  }
  return {text + controller.Text, ""};
}

} // namespace devpath_disk
