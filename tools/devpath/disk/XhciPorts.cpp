/*
 * Finds out which root ports of an xHCI controller are USB 2 and which USB 3, and translates the
 * kernel's port number into an index over all of them. The registers come either from a mapped
 * resource file or from debugfs, whose text is rebuilt into a small register image. Both readers
 * hand their bytes to ParseXhciPorts, which walks the extended capabilities and fills one protocol
 * version per port. FirmwarePort then counts through that list, so a caller should check Error
 * before using it.
 */
#include "tools/devpath/disk/XhciPorts.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <system_error>

namespace devpath_disk {

namespace {

// Capability registers (byte offsets from the start of the MMIO space).
constexpr std::uint64_t HcsParams1 = 0x04; // MaxPorts in bits 31:24
constexpr std::uint64_t HccParams1 = 0x10; // xECP (in dwords) in bits 31:16
// The smallest register space that is parsed, and also the offset at which the debugfs reader puts
// its first capability.
constexpr std::uint64_t CapabilityEnd = 0x20;

// The id in the lowest byte of a capability's first dword; capabilities with other ids are stepped
// over.
constexpr std::uint8_t SupportedProtocolId = 2;
// The most extended capabilities followed; a real controller has a few.
constexpr unsigned MostCapabilities = 256;
// The most of the MMIO space mapped: the capabilities lie near its start.
constexpr std::uint64_t MostMapped = 16u << 20;

std::uint32_t Read32(const volatile std::uint8_t* registers, std::uint64_t offset) {
  // One aligned 32-bit access, which volatile keeps from being split, merged or dropped. Nothing
  // is checked here: the caller must have made sure that offset is a multiple of 4 and that four
  // bytes lie inside the space.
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

// The most of a debugfs register file read; each is a few lines.
constexpr size_t RegisterFileLimit = 4096;

// The "NAME = 0xVALUE" lines of a debugfs register file (a regular file,
// read without blocking), or false with *error.
bool ReadRegisterFile(const std::string& file, std::map<std::string, std::uint32_t>* values,
                      std::string* error) {
  // O_NONBLOCK keeps the open from waiting if the name turns out to be a FIFO; the type is checked
  // only afterwards.
  const int fd = open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    // Saved at once, since building the message may change errno.
    const int code = errno;
    *error = file + ": " + std::strerror(code) +
             (code == EACCES || code == EPERM ? " (reading it needs root)" : "");
    return false;
  }
  struct stat status {};
  std::string text(RegisterFileLimit, '\0');
  // Stays -1 when the file is not a regular one, so that case and a failed read share the error
  // below.
  ssize_t length = -1;
  if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
    length = read(fd, text.data(), text.size());
  }
  close(fd);
  if (length < 0) {
    *error = file + " is not a register file to read";
    return false;
  }
  text.resize(static_cast<size_t>(length));
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    // A last line without a newline ends at the text's end; at then lies one past it and the loop
    // stops.
    end = end == std::string::npos ? text.size() : end;
    const std::string line = text.substr(at, end - at);
    at = end + 1;
    char name[64];
    unsigned value;
    char extra;
    // A count of 2 means that nothing follows the value. Lines of another form are skipped without
    // an error, so callers must check that the names they need are there. The width 63 leaves room
    // for the null in name.
    if (std::sscanf(line.c_str(), "%63s = 0x%x%c", name, &value, &extra) == 2) {
      (*values)[name] = static_cast<std::uint32_t>(value);
    }
  }
  return true;
}

} // namespace

XhciPorts ReadXhciPortsDebugfs(const std::string& directory) {
  namespace fs = std::filesystem;
  std::error_code ec;
  std::vector<std::string> protocols;
  for (const fs::directory_entry& entry : fs::directory_iterator(directory, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("reg-ext-protocol:", 0) == 0) {
      protocols.push_back(entry.path().string());
    }
  }
  // If the directory cannot be opened the loop runs zero times, so the error can be tested after
  // it.
  if (ec) {
    return Failed(directory + ": " + ec.message() +
                  (ec == std::errc::permission_denied ? " (debugfs is root's only)"
                                                      : " (debugfs is not mounted there, or the "
                                                        "kernel's xHCI driver does not drive it)"));
  }
  // The kernel numbers the files in the capability list's order.
  std::sort(protocols.begin(), protocols.end(), [](const std::string& a, const std::string& b) {
    // The paths differ only in the number at the end, so shorter first puts ":99" before ":100",
    // which plain text order would not. The order matters because the parser lets the first
    // capability that claims a port keep it.
    return a.size() != b.size() ? a.size() < b.size() : a < b;
  });
  if (protocols.size() > MostCapabilities) {
    return Failed(directory + ": more than " + std::to_string(MostCapabilities) +
                  " Supported Protocol capabilities");
  }
  std::map<std::string, std::uint32_t> capability;
  std::string error;
  if (!ReadRegisterFile(directory + "/reg-cap", &capability, &error)) {
    return Failed(error);
  }
  // Tested with count because operator[] would add a missing name with the value 0.
  if (capability.count("HCSPARAMS1") == 0) {
    return Failed(directory + "/reg-cap: no HCSPARAMS1 line");
  }
  // The registers laid out as the controller holds them: the capability
  // registers, then the Supported Protocol capabilities one after another.
  const std::uint64_t size = CapabilityEnd + 16 * protocols.size();
  std::vector<std::uint32_t> image(static_cast<size_t>(size / 4), 0);
  image[HcsParams1 / 4] = capability["HCSPARAMS1"];
  // The pointer counts dwords: 0x20 / 4 is 8, stored as 0x00080000, which the parser turns back
  // into 0x20. With no protocol files it is 0, and the parser reports that there are no extended
  // capabilities.
  image[HccParams1 / 4] =
      protocols.empty() ? 0 : static_cast<std::uint32_t>(CapabilityEnd / 4) << 16;
  for (size_t i = 0; i < protocols.size(); ++i) {
    std::map<std::string, std::uint32_t> values;
    if (!ReadRegisterFile(protocols[i], &values, &error)) {
      return Failed(error);
    }
    if (values.count("EXTCAP_REVISION") == 0 || values.count("EXTCAP_PORTINFO") == 0) {
      return Failed(protocols[i] + ": no EXTCAP_REVISION and EXTCAP_PORTINFO lines");
    }
    // Each capability takes four dwords in the image, and 0 ends the list.
    const std::uint32_t next = i + 1 < protocols.size() ? 4 : 0;
    const size_t at = static_cast<size_t>(CapabilityEnd / 4 + 4 * i);
    // The controller's own next pointer (bits 15:8) is replaced, because it fits the real layout
    // with other capabilities in between. The dwords at +1 and +3 stay 0, as the parser reads only
    // +0 and +2.
    image[at] = (values["EXTCAP_REVISION"] & 0xFFFF00FF) | next << 8;
    image[at + 2] = values["EXTCAP_PORTINFO"];
  }
  XhciPorts ports =
      ParseXhciPorts(reinterpret_cast<const volatile std::uint8_t*>(image.data()), size);
  if (!ports.Error.empty()) {
    ports.Error = directory + ": " + ports.Error;
  }
  return ports;
}

XhciPorts ParseXhciPorts(const volatile std::uint8_t* registers, std::uint64_t size) {
  if (size < CapabilityEnd) {
    return Failed("the register space is " + std::to_string(size) + " bytes, too small for the " +
                  "capability registers");
  }
  const std::uint32_t structural = Read32(registers, HcsParams1);
  const std::uint32_t capability = Read32(registers, HccParams1);
  // A device that does not answer on the bus reads as all ones, which would otherwise pass for 255
  // ports.
  if (structural == 0xFFFFFFFF && capability == 0xFFFFFFFF) {
    return Failed("the registers read as all ones (the controller is powered down or gone)");
  }
  const unsigned portCount = structural >> 24;
  if (portCount == 0) {
    return Failed("HCSPARAMS1 names no root ports");
  }
  // Turns the pointer's dwords into bytes. 0 means there is no list, and following it would read
  // the capability registers as an entry.
  std::uint64_t at = static_cast<std::uint64_t>(capability >> 16) * 4;
  if (at == 0) {
    return Failed("HCCPARAMS1 points to no extended capabilities");
  }
  XhciPorts ports;
  ports.Major.assign(portCount, 0);
  bool found = false;
  // Each step moves at forward, so the list cannot loop back; the limit bounds how many entries
  // are read.
  for (unsigned seen = 0;; ++seen) {
    if (seen == MostCapabilities) {
      return Failed("the extended capability list goes on past " +
                    std::to_string(MostCapabilities) + " entries");
    }
    // Must come before the read, since at comes from the registers themselves and could point past
    // the mapping.
    if (at % 4 != 0 || at + 4 > size) {
      return Failed("an extended capability at " + Hex(at) + " lies outside the " +
                    std::to_string(size) + "-byte register space");
    }
    const std::uint32_t head = Read32(registers, at);
    if ((head & 0xFF) == SupportedProtocolId) {
      // The port range is in the capability's third dword, so 12 bytes must be there and not just
      // the 4 checked above.
      if (at + 12 > size) {
        return Failed("the Supported Protocol capability at " + Hex(at) + " ends past the " +
                      std::to_string(size) + "-byte register space");
      }
      const std::uint8_t major = static_cast<std::uint8_t>(head >> 24);
      // A range of 0x0A01 means ten ports from port 1 and fills Major[0] to Major[9].
      const std::uint32_t range = Read32(registers, at + 8);
      const unsigned first = range & 0xFF; // from 1
      const unsigned count = (range >> 8) & 0xFF;
      // USB 2 and USB 3 ports only; a port two capabilities claim keeps the
      // first one's, as Linux does.
      if ((major == 2 || major == 3) && first != 0) {
        // Stopping at portCount keeps the index inside Major when a capability claims more ports
        // than the controller names.
        for (unsigned port = first; port < first + count && port <= portCount; ++port) {
          if (ports.Major[port - 1] == 0) {
            ports.Major[port - 1] = major;
          }
        }
        // Set once such a capability is seen, even if it adds no port. Ports that none claims keep
        // 0, and FirmwarePort does not count them.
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
  // An empty file is refused here because mmap does not take a length of 0.
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size <= 0) {
    close(fd);
    return Failed(resourceFile + " is not a register space to map");
  }
  // If the list leads past the mapped part, the parser reports it as outside the register space.
  const std::uint64_t size =
      std::min(static_cast<std::uint64_t>(status.st_size), static_cast<std::uint64_t>(MostMapped));
  void* mapped = mmap(nullptr, static_cast<size_t>(size), PROT_READ, MAP_SHARED, fd, 0);
  // Read before close, which may change errno. The mapping stays valid after the descriptor is
  // closed.
  const int mapError = errno;
  close(fd);
  if (mapped == MAP_FAILED) {
    return Failed(resourceFile + ": cannot map it: " + std::strerror(mapError) +
                  (mapError == EPERM ? " (root, and a kernel not locked down, is needed)" : ""));
  }
  XhciPorts ports = ParseXhciPorts(static_cast<const volatile std::uint8_t*>(mapped), size);
  // The parser has copied what it needs into ports, so the mapping can go before the result is
  // used.
  munmap(mapped, static_cast<size_t>(size));
  if (!ports.Error.empty()) {
    ports.Error = resourceFile + ": " + ports.Error;
  }
  return ports;
}

// The kernel numbers the ports of each half from 1, while the result counts all ports from 0. With
// Major {2, 2, 3, 3}, SuperSpeed port 2 is the second 3 and gives 3. Port 0 or one past the half's
// last gives nothing.
std::optional<unsigned> FirmwarePort(const XhciPorts& ports, bool superSpeed, unsigned kernelPort) {
  const std::uint8_t wanted = superSpeed ? 3 : 2;
  unsigned counted = 0;
  for (size_t index = 0; index < ports.Major.size(); ++index) {
    // The order of the two tests matters: counted goes up only for ports of the wanted version.
    if (ports.Major[index] == wanted && ++counted == kernelPort) {
      return static_cast<unsigned>(index);
    }
  }
  return std::nullopt;
}

} // namespace devpath_disk
