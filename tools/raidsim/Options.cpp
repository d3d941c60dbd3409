#include "tools/raidsim/Options.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <optional>
#include <set>
#include <string_view>

#include "sim/PcieConfigSpace.h"
#include "sim/StatusNames.h"

namespace raidsim {

namespace {

// A number in decimal, or in hexadecimal after 0x; nothing else around it.
std::optional<std::uint64_t> ParseNumber(std::string_view text, std::uint64_t limit) {
  int base = 10;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || value > limit) {
    return std::nullopt;
  }
  return value;
}

std::optional<unsigned> ParseHexField(std::string_view text, unsigned limit) {
  unsigned value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
  if (text.empty() || text.size() > 2 || error != std::errc() || end != text.data() + text.size() ||
      value > limit) {
    return std::nullopt;
  }
  return value;
}

// "B:D.F" in hexadecimal, as lspci prints it, or "0000:B:D.F" as lspci -D
// prints it (segment 0, the only one simulated).
std::optional<std::uint16_t> ParseFunctionAddress(std::string_view text) {
  if (std::count(text.begin(), text.end(), ':') == 2) {
    const std::size_t segmentEnd = text.find(':');
    const std::string_view segment = text.substr(0, segmentEnd);
    if (segment.size() != 4 || segment.find_first_not_of('0') != std::string_view::npos) {
      return std::nullopt;
    }
    text.remove_prefix(segmentEnd + 1);
  }
  const std::size_t colon = text.find(':');
  const std::size_t dot = text.find('.');
  if (colon == std::string_view::npos || dot == std::string_view::npos || dot < colon) {
    return std::nullopt;
  }
  const auto bus = ParseHexField(text.substr(0, colon), 0xFF);
  const auto device = ParseHexField(text.substr(colon + 1, dot - colon - 1), 0x1F);
  const auto function = ParseHexField(text.substr(dot + 1), 7);
  if (!bus || !device || !function) {
    return std::nullopt;
  }
  return sim::RoutingId(*bus, *device, *function);
}

std::optional<sim::ByteString> ParseVariable(std::string_view text) {
  if (text.starts_with("hex:")) {
    text.remove_prefix(4);
    if (text.empty() || text.size() % 2 != 0) {
      return std::nullopt;
    }
    sim::ByteString bytes;
    for (std::size_t i = 0; i < text.size(); i += 2) {
      const auto byte = ParseHexField(text.substr(i, 2), 0xFF);
      if (!byte) {
        return std::nullopt;
      }
      bytes.push_back(static_cast<std::uint8_t>(*byte));
    }
    return bytes;
  }
  const auto value = ParseNumber(text, UINT64_MAX);
  if (!value) {
    return std::nullopt;
  }
  sim::ByteString bytes(8);
  for (int i = 0; i < 8; ++i) {
    bytes[i] = static_cast<std::uint8_t>(*value >> (8 * i));
  }
  return bytes;
}

} // namespace

std::string UsageText() {
  return R"(Usage: raidsim [OPTIONS]

Boots the RAID-mode driver on a simulated UEFI platform and reports every
firmware call it makes, in order, with the final "QEV_RAID" variable, the
number of PCI configuration reads and the NVMe controllers handed to the
RAID service.

Platform:
  --pcd N                     PCD token 119's byte (default 1)
  --no-pcd-protocol           install no PCD protocol
  --variable absent|N|hex:BYTES
                              "QEV_RAID" before the entry (default absent):
                              a number stored as 8 little-endian bytes, or
                              raw bytes, one or more (hex:0c00): UEFI has
                              no empty variable
  --get-variable-status S     GetVariable returns status S
  --set-variable-status S     SetVariable returns status S
  --create-event-status S     CreateEvent returns status S
                              S is a UEFI status name other than
                              EFI_SUCCESS (EFI_DEVICE_ERROR, ...); an
                              unknown name prints the whole list. With a
                              warning (EFI_WARN_...) the service does its
                              work and returns the warning
  --nvme B:D.F                an NVM Express controller (repeatable)
  --function B:D.F=VALUE      any function, VALUE being its register 8,
                              e.g. 0x01060100 (repeatable)
                              B:D.F is hexadecimal as lspci prints it, or
                              0000:B:D.F as lspci -D does (segment 0). With
                              neither option: AHCI at 01:00.0, NVMe at
                              02:00.0 and 03:00.0
  --capacity N                the RAID service's reply to a query (default 32);
                              the driver records at most 32 controllers, so
                              with more exactly the first 32 are handed over
  --no-raid-service           install no RAID service protocol
  --enumeration before|after|never
                              when the enumeration-complete protocol is
                              installed (default before the entry)
Driver:
  --image FILE                load the firmware image FILE as a firmware
                              loader does and run its entry point instead of
                              the driver linked into raidsim
Output:
  --json                      a JSON report instead of the text one
  --help                      this text
  --version                   the version

Exit status: 0 when the simulation ran, whatever the driver returned;
1 when the simulated platform cannot be set up, the image is refused, or
the driver faults (a read or write of memory the simulation does not map,
a bad instruction): the report then holds the calls up to the fault;
2 for bad options.
)";
}

ParsedOptions ParseOptions(const std::vector<std::string>& arguments) {
  ParsedOptions parsed;
  Options& options = parsed.options;
  Scenario& scenario = options.scenario;
  std::vector<PciFunction> functions;
  std::set<std::uint16_t> seen;
  bool functionsGiven = false;

  auto fail = [&](std::string message) {
    parsed.error = std::move(message);
    return parsed;
  };

  for (std::size_t i = 0; i < arguments.size(); ++i) {
    std::string name = arguments[i];
    std::optional<std::string> inlineValue;
    if (const std::size_t equals = name.find('='); name.starts_with("--") && equals != name.npos) {
      inlineValue = name.substr(equals + 1);
      name.resize(equals);
    }
    auto flag = [&]() {
      if (inlineValue) {
        parsed.error = "option " + name + " takes no value";
        return false;
      }
      return true;
    };
    std::string value;
    auto needValue = [&]() {
      if (inlineValue) {
        value = *inlineValue;
        return true;
      }
      if (i + 1 >= arguments.size()) {
        parsed.error = "option " + name + " needs a value";
        return false;
      }
      value = arguments[++i];
      return true;
    };
    auto status = [&](std::optional<EFI_STATUS>& target) {
      if (!needValue()) {
        return false;
      }
      target = sim::ParseStatusName(value);
      if (!target) {
        parsed.error = "unknown status for " + name + ": '" + value +
                       "'; the accepted names: " + sim::StatusNameList();
        return false;
      }
      // The platform cannot fail a service with success.
      if (*target == EFI_SUCCESS) {
        parsed.error = "bad status for " + name + ": EFI_SUCCESS is not a failure";
        return false;
      }
      return true;
    };
    auto function = [&](std::uint16_t routingId, std::uint32_t classCode) {
      if (!seen.insert(routingId).second) {
        parsed.error = "function " + FunctionText(routingId) + " is given twice";
        return false;
      }
      functions.push_back({routingId, classCode, 0});
      functionsGiven = true;
      return true;
    };

    if (name == "--help" || name == "-h") {
      if (!flag()) {
        return parsed;
      }
      options.help = true;
    } else if (name == "--version") {
      if (!flag()) {
        return parsed;
      }
      options.version = true;
    } else if (name == "--image") {
      if (!needValue()) {
        return parsed;
      }
      if (value.empty()) {
        return fail("option --image needs a file name");
      }
      options.image = value;
    } else if (name == "--json") {
      if (!flag()) {
        return parsed;
      }
      options.json = true;
    } else if (name == "--no-pcd-protocol") {
      if (!flag()) {
        return parsed;
      }
      scenario.pcd.reset();
    } else if (name == "--no-raid-service") {
      if (!flag()) {
        return parsed;
      }
      scenario.raidService = false;
    } else if (name == "--pcd" || name == "--capacity") {
      if (!needValue()) {
        return parsed;
      }
      const auto number = ParseNumber(value, 0xFF);
      if (!number) {
        return fail("bad value for " + name + ": '" + value + "' (a number from 0 to 255)");
      }
      if (name == "--pcd") {
        scenario.pcd = static_cast<std::uint8_t>(*number);
      } else {
        scenario.capacity = static_cast<std::uint8_t>(*number);
      }
    } else if (name == "--variable") {
      if (!needValue()) {
        return parsed;
      }
      if (value == "absent") {
        scenario.variable.reset();
      } else if (auto bytes = ParseVariable(value)) {
        scenario.variable = *bytes;
      } else {
        return fail("bad value for --variable: '" + value +
                    "' (absent, a number, or hex: followed by one or more pairs of hex digits)");
      }
    } else if (name == "--get-variable-status") {
      if (!status(scenario.getVariableStatus)) {
        return parsed;
      }
    } else if (name == "--set-variable-status") {
      if (!status(scenario.setVariableStatus)) {
        return parsed;
      }
    } else if (name == "--create-event-status") {
      if (!status(scenario.createEventStatus)) {
        return parsed;
      }
    } else if (name == "--nvme") {
      if (!needValue()) {
        return parsed;
      }
      const auto address = ParseFunctionAddress(value);
      if (!address) {
        return fail("bad address for --nvme: '" + value +
                    "' (B:D.F in hex, e.g. 03:05.1, or 0000:B:D.F; segment 0 only)");
      }
      if (!function(*address, kNvmeClassCode)) {
        return parsed;
      }
    } else if (name == "--function") {
      if (!needValue()) {
        return parsed;
      }
      const std::size_t equals = value.find('=');
      const auto address = ParseFunctionAddress(std::string_view(value).substr(0, equals));
      const auto classCode =
          equals == std::string::npos
              ? std::nullopt
              : ParseNumber(std::string_view(value).substr(equals + 1), UINT32_MAX);
      if (!address || !classCode) {
        return fail("bad value for --function: '" + value +
                    "' (B:D.F=VALUE, e.g. 01:00.0=0x01060100; B:D.F may be 0000:B:D.F)");
      }
      if (!function(*address, static_cast<std::uint32_t>(*classCode))) {
        return parsed;
      }
    } else if (name == "--enumeration") {
      if (!needValue()) {
        return parsed;
      }
      if (value == "before") {
        scenario.enumeration = Enumeration::Before;
      } else if (value == "after") {
        scenario.enumeration = Enumeration::After;
      } else if (value == "never") {
        scenario.enumeration = Enumeration::Never;
      } else {
        return fail("bad value for --enumeration: '" + value + "' (before, after or never)");
      }
    } else {
      return fail("unknown option '" + arguments[i] + "'");
    }
  }
  if (functionsGiven) {
    scenario.functions = std::move(functions);
  }
  return parsed;
}

} // namespace raidsim
