/*
 * Works out which USB major version each root port of an xHCI controller belongs to, and from that
 * turns a root hub's port number into a place in the controller's port register array. There are
 * two sources: the kernel's text dumps in debugfs, and the registers themselves, mapped read-only.
 * Each yields a port count and a list of protocol ranges, which one shared routine turns into a
 * major version per port. Failures come back as text in the result's Error, so a caller checks
 * that first and only then asks for a port.
 */
#include "host/disk/XhciPorts.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "host/FileRead.h"

namespace devpath_disk {

namespace {

// Capability registers (byte offsets from the start of the MMIO space).
constexpr std::uint64_t HcsParams1 = 0x04; // MaxPorts in bits 31:24
constexpr std::uint64_t HccParams1 = 0x10; // xECP (in dwords) in bits 31:16
// The least size ParseXhciPorts accepts, so that its fixed reads at 0x04 and 0x10 lie inside the
// space.
constexpr std::uint64_t CapabilityEnd = 0x20;

constexpr std::uint8_t SupportedProtocolId = 2;
// The most extended capabilities followed; a real controller has a few.
constexpr unsigned MostCapabilities = 256;
// The most of the MMIO space mapped: the capabilities lie near its start.
constexpr std::uint64_t MostMapped = 16u << 20;
// The most of a debugfs register dump read.
constexpr size_t MostDumped = 8192;

// The offset must be a multiple of 4 with four bytes left after it; ParseXhciPorts checks this
// before each read.
std::uint32_t Read32(const volatile std::uint8_t* registers, std::uint64_t offset) {
  return *reinterpret_cast<const volatile std::uint32_t*>(registers + offset);
}

std::string Hex(std::uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(value));
  return text;
}

// A non-empty Error is the only mark of failure the callers test, so the text must not be empty.
XhciPorts Failed(std::string error) {
  XhciPorts ports;
  ports.Error = std::move(error);
  return ports;
}

// One Supported Protocol capability: the USB major revision and the range
// of port registers (from 1) it covers.
struct ProtocolRange {
  std::uint8_t Major;
  // A First of 0 names no port; PortsOf skips such a range, since its index would be First - 1.
  unsigned First;
  unsigned Count;
};

// The ports' protocols from the capabilities in the list's order: USB 2 and
// USB 3 only, and a port two capabilities claim keeps the first one's, as
// Linux does.
XhciPorts PortsOf(unsigned portCount, const std::vector<ProtocolRange>& ranges) {
  XhciPorts ports;
  // Index 0 stands for port 1. A port left at 0 is claimed by no USB 2 or USB 3 range, and
  // FirmwarePort passes over it.
  ports.Major.assign(portCount, 0);
  bool found = false;
  for (const ProtocolRange& range : ranges) {
    if ((range.Major == 2 || range.Major == 3) && range.First != 0) {
      // A range may run past the last port and is cut there: with 4 ports, First 3 and Count 4 set
      // only ports 3 and 4.
      for (unsigned port = range.First; port < range.First + range.Count && port <= portCount;
           ++port) {
        if (ports.Major[port - 1] == 0) {
          ports.Major[port - 1] = range.Major;
        }
      }
      found = true;
    }
  }
  if (!found) {
    return Failed("no Supported Protocol capability for USB 2 or USB 3 among the extended "
                  "capabilities");
  }
  return ports;
}

// Opens file as host::OpenRegularFile does: 0 and *fd, or the errno of the
// failure with *error saying it.
int OpenRegular(const std::string& file, int* fd, std::string* error) {
  mode_t mode = 0;
  *fd = host::OpenRegularFile(file.c_str(), &mode);
  if (*fd >= 0) {
    return 0;
  }
  // Kept before the message is built, because building strings may change errno.
  const int failure = errno;
  *error = failure == EINVAL && mode != 0 ? file + " is not a regular file"
                                          : file + ": " + std::strerror(failure);
  return failure;
}

// A whole small file (debugfs's register dumps) into *text: 0, or the errno
// of the failure with *error saying it.
int ReadSmallFile(const std::string& file, std::string* text, std::string* error) {
  int fd = -1;
  const int opened = OpenRegular(file, &fd, error);
  if (opened != 0) {
    return opened;
  }
  // Only the first MostDumped bytes count: the registers stand before them.
  std::vector<unsigned char> data;
  const host::ReadFault fault = host::ReadToEnd(fd, MostDumped, &data);
  // Saved before close, which may set errno itself.
  const int failure = errno;
  close(fd);
  if (fault == host::ReadFault::System) {
    *error = file + ": " + std::strerror(failure);
    return failure;
  }
  text->assign(data.begin(),
               data.begin() + static_cast<std::ptrdiff_t>(std::min(data.size(), MostDumped)));
  return 0;
}

// The value of the line "NAME = 0x..." of a register dump.
std::optional<std::uint32_t> DumpedRegister(const std::string& text, const std::string& name) {
  // The " = 0x" is part of the match, so a longer name that merely begins with this one is not
  // taken for it.
  const std::string prefix = name + " = 0x";
  for (size_t at = 0; at < text.size();) {
    // A last line without a newline ends at the text's end; at then moves past the size and the
    // loop stops.
    const size_t end = std::min(text.find('\n', at), text.size());
    if (text.compare(at, prefix.size(), prefix) == 0) {
      const std::string digits = text.substr(at + prefix.size(), end - at - prefix.size());
      // At most eight hex digits fit in 32 bits, and with this check std::stoul has nothing to
      // throw on. Anything else after the digits, even a space, gives no value.
      if (digits.empty() || digits.size() > 8 ||
          digits.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
        return std::nullopt;
      }
      return static_cast<std::uint32_t>(std::stoul(digits, nullptr, 16));
    }
    at = end + 1;
  }
  return std::nullopt;
}

} // namespace

XhciPorts ParseXhciPorts(const volatile std::uint8_t* registers, std::uint64_t size) {
  if (size < CapabilityEnd) {
    return Failed("the register space is " + std::to_string(size) + " bytes, too small for the " +
                  "capability registers");
  }
  const std::uint32_t structural = Read32(registers, HcsParams1);
  const std::uint32_t capability = Read32(registers, HccParams1);
  if (structural == 0xFFFFFFFF && capability == 0xFFFFFFFF) {
    return Failed("the registers read as all ones (the controller is powered down or gone)");
  }
  const unsigned portCount = structural >> 24;
  if (portCount == 0) {
    return Failed("HCSPARAMS1 names no root ports");
  }
  // The pointer counts dwords from the start of the space: an upper half of 0x0220 gives byte
  // offset 0x880.
  std::uint64_t at = static_cast<std::uint64_t>(capability >> 16) * 4;
  if (at == 0) {
    return Failed("HCCPARAMS1 points to no extended capabilities");
  }
  std::vector<ProtocolRange> ranges;
  for (unsigned seen = 0;; ++seen) {
    // Each step moves at forward, so the list cannot circle; this bounds its length. A list of
    // exactly MostCapabilities entries still passes, as its last one breaks out first.
    if (seen == MostCapabilities) {
      return Failed("the extended capability list goes on past " +
                    std::to_string(MostCapabilities) + " entries");
    }
    if (at % 4 != 0 || at + 4 > size) {
      return Failed("an extended capability at " + Hex(at) + " lies outside the " +
                    std::to_string(size) + "-byte register space");
    }
    const std::uint32_t head = Read32(registers, at);
    if ((head & 0xFF) == SupportedProtocolId) {
      // Other capabilities need only their first dword. This one is also read at offset 8, so
      // twelve bytes must fit.
      if (at + 12 > size) {
        return Failed("the Supported Protocol capability at " + Hex(at) + " ends past the " +
                      std::to_string(size) + "-byte register space");
      }
      // The low byte is the first port and the next byte the count: 0x0C01 covers ports 1 to 12.
      const std::uint32_t range = Read32(registers, at + 8);
      ranges.push_back({static_cast<std::uint8_t>(head >> 24), range & 0xFF, (range >> 8) & 0xFF});
    }
    // The distance is in dwords from this capability, not from the start of the space: a head of
    // 0x02000802 is major 2, with the next entry 32 bytes on.
    const std::uint32_t next = (head >> 8) & 0xFF;
    if (next == 0) {
      break;
    }
    at += static_cast<std::uint64_t>(next) * 4;
  }
  return PortsOf(portCount, ranges);
}

XhciPorts ReadXhciDebugfs(const std::string& directory) {
  std::string capability;
  std::string error;
  const int failure = ReadSmallFile(directory + "/reg-cap", &capability, &error);
  if (failure != 0) {
    return Failed(error + (failure == EACCES ? " (debugfs is root's)"
                           : failure == ENOENT
                               ? " (debugfs, root's, is mounted at /sys/kernel/debug by "
                                 "mount -t debugfs none /sys/kernel/debug)"
                               : ""));
  }
  const std::optional<std::uint32_t> structural = DumpedRegister(capability, "HCSPARAMS1");
  if (!structural || *structural >> 24 == 0) {
    return Failed(directory + "/reg-cap: no HCSPARAMS1 with the number of root ports");
  }
  // reg-ext-protocol:00, :01, ... in the capability list's order.
  std::vector<ProtocolRange> ranges;
  for (unsigned index = 0; index < MostCapabilities; ++index) {
    char name[32];
    std::snprintf(name, sizeof name, "/reg-ext-protocol:%02u", index);
    std::string dump;
    const int dumpFailure = ReadSmallFile(directory + name, &dump, &error);
    // The first absent number ends the list. If even :00 is absent, ranges stays empty and PortsOf
    // reports the failure.
    if (dumpFailure == ENOENT) {
      break;
    }
    // A dump that exists but cannot be read refuses the whole result, since a missing range would
    // make FirmwarePort count wrongly.
    if (dumpFailure != 0) {
      return Failed(error);
    }
    const std::optional<std::uint32_t> revision = DumpedRegister(dump, "EXTCAP_REVISION");
    const std::optional<std::uint32_t> info = DumpedRegister(dump, "EXTCAP_PORTINFO");
    if (!revision || !info) {
      return Failed(directory + name + ": no EXTCAP_REVISION and EXTCAP_PORTINFO");
    }
    ranges.push_back(
        {static_cast<std::uint8_t>(*revision >> 24), *info & 0xFF, (*info >> 8) & 0xFF});
  }
  XhciPorts ports = PortsOf(*structural >> 24, ranges);
  if (!ports.Error.empty()) {
    ports.Error = directory + ": " + ports.Error;
  }
  return ports;
}

XhciPorts ReadXhciPorts(const std::string& resourceFile) {
  int fd = -1;
  std::string error;
  const int failure = OpenRegular(resourceFile, &fd, &error);
  if (failure != 0) {
    return Failed(
        failure == EINVAL
            ? resourceFile + " is not a register space to map"
            : error + (failure == EACCES || failure == EPERM ? " (reading it needs root)" : ""));
  }
  struct stat status {};
  if (fstat(fd, &status) != 0 || status.st_size <= 0) {
    close(fd);
    return Failed(resourceFile + " is not a register space to map");
  }
  // A capability beyond the mapped part is reported by ParseXhciPorts as outside the space, not
  // read.
  const std::uint64_t size =
      std::min(static_cast<std::uint64_t>(status.st_size), static_cast<std::uint64_t>(MostMapped));
  void* mapped = mmap(nullptr, static_cast<size_t>(size), PROT_READ, MAP_SHARED, fd, 0);
  const int mapError = errno;
  // The mapping outlives the descriptor, so it can be closed here on both outcomes; mmap's errno
  // is already saved.
  close(fd);
  if (mapped == MAP_FAILED) {
    return Failed(resourceFile + ": cannot map it: " + std::strerror(mapError) +
                  (mapError == EPERM    ? " (root, and a kernel not locked down, is needed)"
                   : mapError == EINVAL ? " (a kernel built with strict /dev/mem checks keeps "
                                          "a bound driver's registers from being mapped)"
                                        : ""));
  }
  // The result holds no pointer into the registers, so they can be unmapped right after.
  XhciPorts ports = ParseXhciPorts(static_cast<const volatile std::uint8_t*>(mapped), size);
  munmap(mapped, static_cast<size_t>(size));
  if (!ports.Error.empty()) {
    ports.Error = resourceFile + ": " + ports.Error;
  }
  return ports;
}

// Finds the kernelPort-th port of the wanted major, counting from 1, and returns its index from 0.
// With majors 2, 2, 3, 3, SuperSpeed port 2 is index 3. Port 0, or one past the last of its kind,
// gives nothing.
std::optional<unsigned> FirmwarePort(const XhciPorts& ports, bool superSpeed, unsigned kernelPort) {
  const std::uint8_t wanted = superSpeed ? 3 : 2;
  unsigned counted = 0;
  for (size_t index = 0; index < ports.Major.size(); ++index) {
    if (ports.Major[index] == wanted && ++counted == kernelPort) {
      return static_cast<unsigned>(index);
    }
  }
  return std::nullopt;
}

} // namespace devpath_disk
