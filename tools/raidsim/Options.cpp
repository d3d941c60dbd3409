#include "tools/raidsim/Options.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <optional>
#include <set>
#include <string_view>
#include <utility>

#include "host/TextCodec.h"
#include "sim/PcieConfigSpace.h"
#include "sim/StatusNames.h"
#include "tools/raidsim/Report.h"

namespace raidsim {

using sim::Enumeration;
using sim::PciFunction;

namespace {

// A value of the command line in quotes for a message, with every
// character the tools do not print as it stands escaped (host's one rule).
std::string Quoted(const std::string& value) {
  return "'" + host::EscapeForMessage(value) + "'";
}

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
  return R"(Usage: raidsim [OPTIONS] [--]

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
Protocols of an image (the provider image QevDevicePath.efi):
  --to-text FILE              after the entry returned EFI_SUCCESS, convert
                              each line of FILE (- for standard input), a
                              device path in hexadecimal, through the image's
                              own device-path to-text protocol, and print
                              one line of text per line instead of the report
                              (a control or invisible character escaped as
                              devpath escapes them)
  --from-text FILE            the same with a device-path text on each line
                              (UTF-8), through the image's from-text
                              protocol, printing the bytes in hexadecimal
  --node                      each line is one node (the node conversions)
  --display-only              the to-text protocol's DisplayOnly flag
  --shortcuts                 the to-text protocol's AllowShortcuts flag
                              A line the protocol returns null for prints as
                              a line holding one tab; a path is followed in
                              memory by zero bytes, so one without its end
                              node meets a malformed node there
Limits:
  --time-limit SECONDS        the run's deadline (default 30, from 3 to
                              3600): a driver still running after two thirds
                              of it is stopped and reported where it ran; a
                              run not over at the deadline itself is lost
Output:
  --json                      a JSON report instead of the text one
  --help                      this text
  --version                   the version

Exit status: 0 when the simulation ran, whatever the driver returned;
1 when the simulated platform cannot be set up, the image is refused, or
the driver faults (a read or write of memory the simulation does not map,
a bad instruction), or still runs after two thirds of the time limit
(20 s) or 100,000 firmware calls: the report then holds the calls up to
there; 1 also when the run is lost (the driver runs in a child process of
its own, and ended or damaged it, or kept it running to the time limit,
before the run's end was reported in the run's own sequence of messages:
"Simulation lost", with the calls made before); 2 for bad options. With --to-text or --from-text: 0 when every line was
converted (a null result is the protocol's answer), 1 when FILE cannot be
read or a line is not hexadecimal or UTF-8, when the entry does not return
EFI_SUCCESS or installs no such protocol, or when a call faults (the line
and the fault on standard error).
Nothing the driver writes to standard output or error reaches raidsim's,
no process it starts outlives the run, and a report keeps at most 100,000
records (16 MiB) and says how many more there were.
)";
}

namespace {

// What the options build up while they are read.
struct ParseState {
  Options options;
  std::vector<PciFunction> functions;
  std::set<std::uint16_t> seen;
  bool functionsGiven = false;
};

// Applies one option with its value (empty for a flag); returns what is
// wrong with the value, or an empty text.
using ApplyOption = std::string (*)(ParseState& state, const std::string& name,
                                    const std::string& value);

struct OptionRow {
  const char* name;
  bool takesValue;
  ApplyOption apply;
};

std::string ApplyStatus(std::optional<EFI_STATUS>& target, const std::string& name,
                        const std::string& value) {
  target = sim::ParseStatusName(value);
  if (!target) {
    return "unknown status for " + name + ": " + Quoted(value) +
           "; the accepted names: " + sim::StatusNameList();
  }
  // The platform cannot fail a service with success.
  if (*target == EFI_SUCCESS) {
    return "bad status for " + name + ": EFI_SUCCESS is not a failure";
  }
  return "";
}

std::string AddFunction(ParseState& state, std::uint16_t routingId, std::uint32_t classCode) {
  if (!state.seen.insert(routingId).second) {
    return "function " + FunctionText(routingId) + " is given twice";
  }
  state.functions.push_back({routingId, classCode, 0});
  state.functionsGiven = true;
  return "";
}

std::string ApplyByte(std::uint8_t& target, const std::string& name, const std::string& value) {
  const auto number = ParseNumber(value, 0xFF);
  if (!number) {
    return "bad value for " + name + ": " + Quoted(value) + " (a number from 0 to 255)";
  }
  target = static_cast<std::uint8_t>(*number);
  return "";
}

std::string SetConversion(ParseState& state, const std::string& name, const std::string& value,
                          sim::ConversionKind kind) {
  if (state.options.conversion) {
    return "--to-text and --from-text are given together, or one of them twice";
  }
  if (value.empty()) {
    return "option " + name + " needs a file name (or - for standard input)";
  }
  state.options.conversion = kind;
  state.options.conversionFile = value;
  return "";
}

// What is wrong with the options taken together; empty when nothing is.
std::string CheckTogether(const Options& options) {
  if (options.conversion) {
    if (options.image.empty()) {
      return "--to-text and --from-text call the protocols of a loaded image: they need --image";
    }
    if (options.json) {
      return "--json is a report; --to-text and --from-text print one line per input instead";
    }
    if ((options.displayOnly || options.shortcuts) &&
        *options.conversion != sim::ConversionKind::PathToText) {
      return "--display-only and --shortcuts are flags of --to-text";
    }
    return "";
  }
  if (options.node || options.displayOnly || options.shortcuts) {
    return "--node, --display-only and --shortcuts go with --to-text or --from-text";
  }
  return "";
}

constexpr OptionRow OptionTable[] = {
    {"--help", false,
     [](ParseState& state, const std::string&, const std::string&) {
       state.options.help = true;
       return std::string();
     }},
    {"-h", false,
     [](ParseState& state, const std::string&, const std::string&) {
       state.options.help = true;
       return std::string();
     }},
    {"--version", false,
     [](ParseState& state, const std::string&, const std::string&) {
       state.options.version = true;
       return std::string();
     }},
    {"--image", true,
     [](ParseState& state, const std::string&, const std::string& value) {
       state.options.image = value;
       return std::string(value.empty() ? "option --image needs a file name" : "");
     }},
    {"--to-text", true,
     [](ParseState& state, const std::string& name, const std::string& value) {
       return SetConversion(state, name, value, sim::ConversionKind::PathToText);
     }},
    {"--from-text", true,
     [](ParseState& state, const std::string& name, const std::string& value) {
       return SetConversion(state, name, value, sim::ConversionKind::TextToPath);
     }},
    {"--node", false,
     [](ParseState& state, const std::string&, const std::string&) {
       state.options.node = true;
       return std::string();
     }},
    {"--display-only", false,
     [](ParseState& state, const std::string&, const std::string&) {
       state.options.displayOnly = true;
       return std::string();
     }},
    {"--shortcuts", false,
     [](ParseState& state, const std::string&, const std::string&) {
       state.options.shortcuts = true;
       return std::string();
     }},
    {"--time-limit", true,
     [](ParseState& state, const std::string& name, const std::string& value) {
       const auto seconds = ParseNumber(value, sim::MaxRunSeconds);
       if (!seconds || *seconds < sim::MinRunSeconds) {
         return "bad value for " + name + ": " + Quoted(value) + " (a number of seconds from " +
                std::to_string(sim::MinRunSeconds) + " to " + std::to_string(sim::MaxRunSeconds) +
                ")";
       }
       state.options.scenario.seconds = static_cast<unsigned>(*seconds);
       return std::string();
     }},
    {"--json", false,
     [](ParseState& state, const std::string&, const std::string&) {
       state.options.json = true;
       return std::string();
     }},
    {"--no-pcd-protocol", false,
     [](ParseState& state, const std::string&, const std::string&) {
       state.options.scenario.pcd.reset();
       return std::string();
     }},
    {"--no-raid-service", false,
     [](ParseState& state, const std::string&, const std::string&) {
       state.options.scenario.raidService = false;
       return std::string();
     }},
    {"--pcd", true,
     [](ParseState& state, const std::string& name, const std::string& value) {
       std::uint8_t pcd = 0;
       std::string error = ApplyByte(pcd, name, value);
       if (error.empty()) {
         state.options.scenario.pcd = pcd;
       }
       return error;
     }},
    {"--capacity", true,
     [](ParseState& state, const std::string& name, const std::string& value) {
       return ApplyByte(state.options.scenario.capacity, name, value);
     }},
    {"--variable", true,
     [](ParseState& state, const std::string&, const std::string& value) {
       if (value == "absent") {
         state.options.scenario.variable.reset();
       } else if (auto bytes = ParseVariable(value)) {
         state.options.scenario.variable = *bytes;
       } else {
         return "bad value for --variable: " + Quoted(value) +
                " (absent, a number, or hex: followed by one or more pairs of hex digits)";
       }
       return std::string();
     }},
    {"--get-variable-status", true,
     [](ParseState& state, const std::string& name, const std::string& value) {
       return ApplyStatus(state.options.scenario.getVariableStatus, name, value);
     }},
    {"--set-variable-status", true,
     [](ParseState& state, const std::string& name, const std::string& value) {
       return ApplyStatus(state.options.scenario.setVariableStatus, name, value);
     }},
    {"--create-event-status", true,
     [](ParseState& state, const std::string& name, const std::string& value) {
       return ApplyStatus(state.options.scenario.createEventStatus, name, value);
     }},
    {"--nvme", true,
     [](ParseState& state, const std::string&, const std::string& value) {
       const auto address = ParseFunctionAddress(value);
       if (!address) {
         return "bad address for --nvme: " + Quoted(value) +
                " (B:D.F in hex, e.g. 03:05.1, or 0000:B:D.F; segment 0 only)";
       }
       return AddFunction(state, *address, NvmExpressClassCode);
     }},
    {"--function", true,
     [](ParseState& state, const std::string&, const std::string& value) {
       const std::size_t equals = value.find('=');
       const auto address = ParseFunctionAddress(std::string_view(value).substr(0, equals));
       const auto classCode =
           equals == std::string::npos
               ? std::nullopt
               : ParseNumber(std::string_view(value).substr(equals + 1), UINT32_MAX);
       if (!address || !classCode) {
         return "bad value for --function: " + Quoted(value) +
                " (B:D.F=VALUE, e.g. 01:00.0=0x01060100; B:D.F may be 0000:B:D.F)";
       }
       return AddFunction(state, *address, static_cast<std::uint32_t>(*classCode));
     }},
    {"--enumeration", true,
     [](ParseState& state, const std::string&, const std::string& value) {
       constexpr std::pair<const char*, Enumeration> Choices[] = {
           {"before", Enumeration::Before},
           {"after", Enumeration::After},
           {"never", Enumeration::Never},
       };
       for (const auto& [text, choice] : Choices) {
         if (value == text) {
           state.options.scenario.enumeration = choice;
           return std::string();
         }
       }
       return "bad value for --enumeration: " + Quoted(value) + " (before, after or never)";
     }},
};

const OptionRow* FindOption(const std::string& name) {
  for (const OptionRow& row : OptionTable) {
    if (name == row.name) {
      return &row;
    }
  }
  return nullptr;
}

// The error for an argument that is no option raidsim knows.
std::string UnknownArgument(const std::string& argument) {
  if (argument.starts_with("-")) {
    return "unknown option " + Quoted(argument);
  }
  return "unexpected argument " + Quoted(argument) + " (raidsim takes options only)";
}

} // namespace

ParsedOptions ParseOptions(const std::vector<std::string>& arguments) {
  ParseState state;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    if (arguments[i] == "--") {
      // The end of the options; raidsim takes no other arguments.
      if (i + 1 < arguments.size()) {
        return UsageError{"after '--': " + UnknownArgument(arguments[i + 1])};
      }
      break;
    }
    std::string name = arguments[i];
    std::optional<std::string> inlineValue;
    if (const std::size_t equals = name.find('='); name.starts_with("--") && equals != name.npos) {
      inlineValue = name.substr(equals + 1);
      name.resize(equals);
    }
    const OptionRow* row = FindOption(name);
    if (row == nullptr) {
      return UsageError{UnknownArgument(arguments[i])};
    }
    std::string value;
    if (!row->takesValue && inlineValue) {
      return UsageError{"option " + name + " takes no value"};
    }
    if (row->takesValue && inlineValue) {
      value = *inlineValue;
    } else if (row->takesValue) {
      if (i + 1 >= arguments.size()) {
        return UsageError{"option " + name + " needs a value"};
      }
      value = arguments[++i];
    }
    if (std::string error = row->apply(state, name, value); !error.empty()) {
      return UsageError{std::move(error)};
    }
  }
  if (state.functionsGiven) {
    state.options.scenario.functions = std::move(state.functions);
  }
  if (state.options.help || state.options.version) {
    return std::move(state.options);
  }
  if (std::string error = CheckTogether(state.options); !error.empty()) {
    return UsageError{std::move(error)};
  }
  if (state.options.node && state.options.conversion) {
    state.options.conversion = *state.options.conversion == sim::ConversionKind::PathToText
                                   ? sim::ConversionKind::NodeToText
                                   : sim::ConversionKind::TextToNode;
  }
  return std::move(state.options);
}

} // namespace raidsim
