#include "tools/devpath/disk/XhciPorts.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace devpath_disk {

namespace {

// Capability registers (byte offsets from the start of the MMIO space).
constexpr std::uint64_t HcsParams1 = 0x04; // MaxPorts in bits 31:24
constexpr std::uint64_t HccParams1 = 0x10; // xECP (in dwords) in bits 31:16
constexpr std::uint64_t CapabilityEnd = 0x20;

constexpr std::uint8_t SupportedProtocolId = 2;
// The most extended capabilities followed; a real controller has a few.
constexpr unsigned MostCapabilities = 256;
// The most of the MMIO space mapped: the capabilities lie near its start.
constexpr std::uint64_t MostMapped = 16u << 20;

std::uint32_t Read32(const volatile std::uint8_t* registers, std::uint64_t offset) {
  return *reinterpret_cast<const volatile std::uint32_t*>(registers + offset);
}

std::string Hex(std::uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(value));
  return text;
}

XhciPorts Failed(std::string error) {
  XhciPorts ports;
  ports.Error = std::move(error);
  return ports;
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
  std::uint64_t at = static_cast<std::uint64_t>(capability >> 16) * 4;
  if (at == 0) {
    return Failed("HCCPARAMS1 points to no extended capabilities");
  }
  XhciPorts ports;
  ports.Major.assign(portCount, 0);
  bool found = false;
  for (unsigned seen = 0;; ++seen) {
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
      if (at + 12 > size) {
        return Failed("the Supported Protocol capability at " + Hex(at) + " ends past the " +
                      std::to_string(size) + "-byte register space");
      }
      const std::uint8_t major = static_cast<std::uint8_t>(head >> 24);
      const std::uint32_t range = Read32(registers, at + 8);
      const unsigned first = range & 0xFF; // from 1
      const unsigned count = (range >> 8) & 0xFF;
      // USB 2 and USB 3 ports only; a port two capabilities claim keeps the
      // first one's, as Linux does.
      if ((major == 2 || major == 3) && first != 0) {
        for (unsigned port = first; port < first + count && port <= portCount; ++port) {
          if (ports.Major[port - 1] == 0) {
            ports.Major[port - 1] = major;
          }
        }
        found = true;
      }
    }
    const std::uint32_t next = (head >> 8) & 0xFF;
    if (next == 0) {
      break;
    }
    at += static_cast<std::uint64_t>(next) * 4;
  }
  if (!found) {
    return Failed("no Supported Protocol capability for USB 2 or USB 3 among the extended "
                  "capabilities");
  }
  return ports;
}

XhciPorts ReadXhciPorts(const std::string& resourceFile) {
  const int fd = open(resourceFile.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    return Failed(resourceFile + ": " + std::strerror(error) +
                  (error == EACCES || error == EPERM ? " (reading it needs root)" : ""));
  }
  struct stat status {};
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size <= 0) {
    close(fd);
    return Failed(resourceFile + " is not a register space to map");
  }
  const std::uint64_t size =
      std::min(static_cast<std::uint64_t>(status.st_size), static_cast<std::uint64_t>(MostMapped));
  void* mapped = mmap(nullptr, static_cast<size_t>(size), PROT_READ, MAP_SHARED, fd, 0);
  const int mapError = errno;
  close(fd);
  if (mapped == MAP_FAILED) {
    return Failed(resourceFile + ": cannot map it: " + std::strerror(mapError) +
                  (mapError == EPERM ? " (root, and a kernel not locked down, is needed)" : ""));
  }
  XhciPorts ports = ParseXhciPorts(static_cast<const volatile std::uint8_t*>(mapped), size);
  munmap(mapped, static_cast<size_t>(size));
  if (!ports.Error.empty()) {
    ports.Error = resourceFile + ": " + ports.Error;
  }
  return ports;
}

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
