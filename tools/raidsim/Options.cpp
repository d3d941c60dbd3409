/*
 * Turns raidsim's arguments into an Options value, or into a UsageError for the first thing found
 * wrong. One constexpr table drives it: ParseOptions lets the option reader match arguments
 * against the rows, then calls the matched row's function, which parses the value and writes it
 * into a shared ParseState. A row's function reports a bad value by returning a text, and an empty
 * text means success. What depends on several options is settled after the last argument: the list
 * of PCI functions, the combinations that are refused, and the change from path to node
 * conversions. The usage text is built from the same rows, so a new option needs a row and no
 * second list of names.
 */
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
#include "tools/common/OptionDocs.h"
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
  // from_chars does not accept a 0x prefix in base 16, so it is cut off here. A bare "0x" keeps
  // base 10: the 0 is read, the x is left over, and the check on the end refuses the text.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  // The whole text must be used up, so "12a" is refused although 12 was read from it. A number too
  // large for 64 bits comes back as an error from from_chars, and one that fits is still held to
  // the caller's limit. A minus sign or a leading space fails too, as from_chars takes neither for
  // an unsigned value.
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || value > limit) {
    return std::nullopt;
  }
  return value;
}

// Reads one or two hexadecimal digits without a prefix, for the parts of a function address and
// for the byte pairs of a variable. "1f" gives 31; "001" is refused for its length although its
// value is small.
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
  // Two colons mean that a segment stands in front. With three or more nothing is cut off, and the
  // text fails below because a field then holds a colon.
  if (std::count(text.begin(), text.end(), ':') == 2) {
    const std::size_t segmentEnd = text.find(':');
    const std::string_view segment = text.substr(0, segmentEnd);
    // The segment must be exactly four zeros: "0000:03:05.1" goes on as "03:05.1", while
    // "0:03:05.1" and "0001:03:05.1" are refused.
    if (segment.size() != 4 || segment.find_first_not_of('0') != std::string_view::npos) {
      return std::nullopt;
    }
    text.remove_prefix(segmentEnd + 1);
  }
  const std::size_t colon = text.find(':');
  const std::size_t dot = text.find('.');
  // A dot in front of the colon has to be refused here, because the length dot - colon - 1 below
  // would wrap around to a huge unsigned number.
  if (colon == std::string_view::npos || dot == std::string_view::npos || dot < colon) {
    return std::nullopt;
  }
  // For "03:05.1" the colon is at 2 and the dot at 5, so the fields are "03", "05" and "1". The
  // limits are those of PCI: 8 bits of bus, 5 of device and 3 of function, so "03:20.0" fails
  // because 0x20 is above 0x1F.
  const auto bus = ParseHexField(text.substr(0, colon), 0xFF);
  const auto device = ParseHexField(text.substr(colon + 1, dot - colon - 1), 0x1F);
  const auto function = ParseHexField(text.substr(dot + 1), 7);
  if (!bus || !device || !function) {
    return std::nullopt;
  }
  return sim::RoutingId(*bus, *device, *function);
}

// Gives the bytes of a variable from either form of the value. The word "absent" is not known
// here; the row of --variable handles it before calling this.
std::optional<sim::ByteString> ParseVariable(std::string_view text) {
  if (text.starts_with("hex:")) {
    text.remove_prefix(4);
    // An odd number of digits would leave half a byte at the end, and no digits at all would make
    // an empty variable; both are refused.
    if (text.empty() || text.size() % 2 != 0) {
      return std::nullopt;
    }
    sim::ByteString bytes;
    // The bytes keep the order in which they are written: "hex:0c00" gives 0C and then 00.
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
  // The lowest byte goes first whatever the byte order of the host: 0x0102 becomes 02 01 followed
  // by six zero bytes. The length is 8 even for a small number, so a shorter variable has to be
  // given with hex:.
  for (int i = 0; i < 8; ++i) {
    bytes[i] = static_cast<std::uint8_t>(*value >> (8 * i));
  }
  return bytes;
}

} // namespace

namespace {

// What the options build up while they are read.
struct ParseState {
  Options options;
  std::vector<PciFunction> functions;
  // The addresses taken so far, from --nvme and --function alike, so that the same function cannot
  // be given once through each.
  std::set<std::uint16_t> seen;
  // Tells ParseOptions to replace the scenario's own functions. While it is false, those defaults
  // stay in place.
  bool functionsGiven = false;
};

// Applies one option with its value (empty for a flag); returns what is
// wrong with the value, or an empty text.
using ApplyOption = std::string (*)(ParseState& state, const std::string& name,
                                    const std::string& value);

// A row of the option table: what the reader, the usage text and the
// completion need, and what the option does.
struct OptionRow : tool_options::OptionSpec {
  // A plain function pointer, to which a lambda without captures converts in a constant
  // expression; that lets the table be constexpr. For the same reason a row's function must reach
  // what it changes through the state argument.
  ApplyOption apply;
};

// The status names a failure option takes: every one but EFI_SUCCESS.
std::string StatusWords() {
  std::string words = sim::StatusNameList();
  std::replace(words.begin(), words.end(), ',', ' ');
  // The space is part of the text searched for, so that erasing the name takes its separator along
  // and leaves no empty word in the list.
  const std::string success = "EFI_SUCCESS ";
  if (const std::size_t at = words.find(success); at != std::string::npos) {
    words.erase(at, success.size());
  }
  return words;
}

constexpr const char* StatusValue = "a UEFI status name";

// Shared by the options that make a firmware service fail. The target is written before the value
// is judged, so after an error it holds nothing or EFI_SUCCESS; ParseOptions then returns the
// error and drops the whole state.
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

// Adds a function in command-line order. The insertion into the set is also the test for a
// duplicate: it reports false when the address was already there, and the list is then left as it
// was.
std::string AddFunction(ParseState& state, std::uint16_t routingId, std::uint32_t classCode) {
  if (!state.seen.insert(routingId).second) {
    return "function " + FunctionText(routingId) + " is given twice";
  }
  state.functions.push_back({routingId, classCode, 0});
  state.functionsGiven = true;
  return "";
}

// Reads a byte for --pcd and --capacity. The target changes only on success, and the limit of 0xFF
// makes the narrowing cast lossless.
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
  // A conversion already set means that one of the two options came before, so this test must
  // precede the assignment below. It covers the same option given twice as well as one of each.
  if (state.options.conversion) {
    return "--to-text and --from-text are given together, or one of them twice";
  }
  if (value.empty()) {
    return "option " + name + " needs a file name (or - for standard input)";
  }
  // The kind is the one for whole paths here, even if --node was already read; ParseOptions
  // changes it once the options have been checked together.
  state.options.conversion = kind;
  state.options.conversionFile = value;
  return "";
}

// What is wrong with the options taken together; empty when nothing is.
std::string CheckTogether(const Options& options) {
  // Must run while the conversion still has its path kind. The test of the to-text flags below
  // compares with PathToText alone, so after the change for --node it would refuse a valid
  // "--to-text FILE --node --display-only".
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
  // Reached only without a conversion, where these flags would have nothing to act on; they are
  // refused instead of being silently ignored.
  if (options.node || options.displayOnly || options.shortcuts) {
    return "--node, --display-only and --shortcuts go with --to-text or --from-text";
  }
  return "";
}

// Sets a flag and returns the empty text that stands for success, so that a row's function can do
// both in one statement.
std::string Flag(bool& target) {
  target = true;
  return std::string();
}

// Every option, in the order of the usage text; the usage text, the
// completion and the docs test read these rows.
constexpr OptionRow OptionTable[] = {
    {{.Name = "--pcd",
      .ValueName = "a number from 0 to 255",
      .Value = "N",
      .Help = "PCD token 119's byte (default 1)",
      .Heading = "Platform:"},
     [](ParseState& state, const std::string& name, const std::string& value) {
       // The scenario's field is an optional, which ApplyByte cannot take as its target, so the
       // byte is read into a local first and stored only if it is good.
       std::uint8_t pcd = 0;
       std::string error = ApplyByte(pcd, name, value);
       if (error.empty()) {
         state.options.scenario.pcd = pcd;
       }
       return error;
     }},
    {{.Name = "--no-pcd-protocol", .Help = "install no PCD protocol"},
     [](ParseState& state, const std::string&, const std::string&) {
       // An empty optional stands for no protocol. Options take effect in the order they are read,
       // so a --pcd after this one sets the byte again, and the later of the two wins.
       state.options.scenario.pcd.reset();
       return std::string();
     }},
    {{.Name = "--variable",
      .ValueName = "absent, a number or hex:BYTES",
      .Value = "absent|N|hex:BYTES",
      .Help = "\"QEV_RAID\" before the entry (default absent):\n"
              "a number stored as 8 little-endian bytes, or\n"
              "raw bytes, one or more (hex:0c00): UEFI has\n"
              "no empty variable",
      .CompleteWords = [] { return std::string("absent 0 12 hex:"); }},
     [](ParseState& state, const std::string&, const std::string& value) {
       // The word is compared before ParseVariable sees the value, since that function would
       // refuse it. The reset also undoes an earlier --variable.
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
    {{.Name = "--get-variable-status",
      .ValueName = StatusValue,
      .Value = "S",
      .Help = "GetVariable returns status S",
      .CompleteWords = StatusWords},
     [](ParseState& state, const std::string& name, const std::string& value) {
       return ApplyStatus(state.options.scenario.getVariableStatus, name, value);
     }},
    {{.Name = "--set-variable-status",
      .ValueName = StatusValue,
      .Value = "S",
      .Help = "SetVariable returns status S",
      .CompleteWords = StatusWords},
     [](ParseState& state, const std::string& name, const std::string& value) {
       return ApplyStatus(state.options.scenario.setVariableStatus, name, value);
     }},
    {{.Name = "--create-event-status",
      .ValueName = StatusValue,
      .Value = "S",
      .Help = "CreateEvent returns status S\n"
              "S is a UEFI status name other than\n"
              "EFI_SUCCESS (EFI_DEVICE_ERROR, ...); an\n"
              "unknown name prints the whole list. With a\n"
              "warning (EFI_WARN_...) the service does its\n"
              "work and returns the warning",
      .CompleteWords = StatusWords},
     [](ParseState& state, const std::string& name, const std::string& value) {
       return ApplyStatus(state.options.scenario.createEventStatus, name, value);
     }},
    {{.Name = "--nvme",
      .ValueName = "a function address B:D.F",
      .Value = "B:D.F",
      .Help = "an NVM Express controller (repeatable)"},
     [](ParseState& state, const std::string&, const std::string& value) {
       const auto address = ParseFunctionAddress(value);
       if (!address) {
         return "bad address for --nvme: " + Quoted(value) +
                " (B:D.F in hex, e.g. 03:05.1, or 0000:B:D.F; segment 0 only)";
       }
       return AddFunction(state, *address, NvmExpressClassCode);
     }},
    {{.Name = "--function",
      .ValueName = "B:D.F=VALUE",
      .Value = "B:D.F=VALUE",
      .Help = "any function, VALUE being its register 8,\n"
              "e.g. 0x01060100 (repeatable)\n"
              "B:D.F is hexadecimal as lspci prints it, or\n"
              "0000:B:D.F as lspci -D does (segment 0). With\n"
              "neither option: AHCI at 01:00.0, NVMe at\n"
              "02:00.0 and 03:00.0"},
     [](ParseState& state, const std::string&, const std::string& value) {
       // In "01:00.0=0x01060100" the sign is at 7, so the address is the text before it and the
       // number starts at 8. Without a sign the address is taken from the whole value, and the
       // missing number gets it refused below.
       const std::size_t equals = value.find('=');
       const auto address = ParseFunctionAddress(std::string_view(value).substr(0, equals));
       // The missing sign is tested before the addition because npos + 1 wraps around to 0, which
       // would hand the whole value to ParseNumber.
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
    {{.Name = "--capacity",
      .ValueName = "a number from 0 to 255",
      .Value = "N",
      .Help = "the RAID service's reply to a query (default 32);\n"
              "the driver records at most 32 controllers, so\n"
              "with more exactly the first 32 are handed over"},
     [](ParseState& state, const std::string& name, const std::string& value) {
       return ApplyByte(state.options.scenario.capacity, name, value);
     }},
    {{.Name = "--no-raid-service", .Help = "install no RAID service protocol"},
     [](ParseState& state, const std::string&, const std::string&) {
       state.options.scenario.raidService = false;
       return std::string();
     }},
    {{.Name = "--enumeration",
      .ValueName = "before, after or never",
      .Value = "before|after|never",
      .Help = "when the enumeration-complete protocol is\n"
              "installed (default before the entry)",
      .CompleteWords = [] { return std::string("before after never"); }},
     [](ParseState& state, const std::string&, const std::string& value) {
       constexpr std::pair<const char*, Enumeration> Choices[] = {
           {"before", Enumeration::Before},
           {"after", Enumeration::After},
           {"never", Enumeration::Never},
       };
       // The comparison is exact, so "Before" or a shortened word falls through to the error
       // below.
       for (const auto& [text, choice] : Choices) {
         if (value == text) {
           state.options.scenario.enumeration = choice;
           return std::string();
         }
       }
       return "bad value for --enumeration: " + Quoted(value) + " (before, after or never)";
     }},
    {{.Name = "--image",
      .ValueName = "a file name",
      .Value = "FILE",
      .Help = "load the firmware image FILE as a firmware\n"
              "loader does and run its entry point instead of\n"
              "the driver linked into raidsim",
      .Heading = "Driver:",
      .CompleteFiles = true},
     [](ParseState& state, const std::string&, const std::string& value) {
       state.options.image = value;
       // An empty name must be an error: Main takes an empty image name to mean that none was
       // given and would run the linked driver.
       return std::string(value.empty() ? "option --image needs a file name" : "");
     }},
    {{.Name = "--to-text",
      .ValueName = "a file name (or - for standard input)",
      .Value = "FILE",
      .Help = "after the entry returned EFI_SUCCESS, convert\n"
              "each line of FILE (- for standard input), a\n"
              "device path in hexadecimal, through the image's\n"
              "own device-path to-text protocol, and print\n"
              "one line of text per line instead of the report\n"
              "(a control or invisible character escaped as\n"
              "devpath escapes them)",
      .Heading = "Protocols of an image (the provider image QevDevicePath.efi):",
      .CompleteFiles = true},
     [](ParseState& state, const std::string& name, const std::string& value) {
       return SetConversion(state, name, value, sim::ConversionKind::PathToText);
     }},
    {{.Name = "--from-text",
      .ValueName = "a file name (or - for standard input)",
      .Value = "FILE",
      .Help = "the same with a device-path text on each line\n"
              "(UTF-8), through the image's from-text\n"
              "protocol, printing the bytes in hexadecimal",
      .CompleteFiles = true},
     [](ParseState& state, const std::string& name, const std::string& value) {
       return SetConversion(state, name, value, sim::ConversionKind::TextToPath);
     }},
    {{.Name = "--node", .Help = "each line is one node (the node conversions)"},
     [](ParseState& state, const std::string&, const std::string&) {
       // Only recorded here, because --node may come before or after the conversion it modifies.
       // ParseOptions combines the two at the end.
       return Flag(state.options.node);
     }},
    {{.Name = "--display-only", .Help = "the to-text protocol's DisplayOnly flag"},
     [](ParseState& state, const std::string&, const std::string&) {
       return Flag(state.options.displayOnly);
     }},
    {{.Name = "--shortcuts",
      .Help = "the to-text protocol's AllowShortcuts flag\n"
              "A line the protocol returns null for prints as\n"
              "a line holding one tab; a path is followed in\n"
              "memory by zero bytes, so one without its end\n"
              "node meets a malformed node there"},
     [](ParseState& state, const std::string&, const std::string&) {
       return Flag(state.options.shortcuts);
     }},
    {{.Name = "--time-limit",
      .ValueName = "a number of seconds",
      .Value = "SECONDS",
      .Help = "the run's deadline (default 30, from 3 to\n"
              "3600): a driver still running after two thirds\n"
              "of it is stopped and reported where it ran; a\n"
              "run not over at the deadline itself is lost",
      .Heading = "Limits:"},
     [](ParseState& state, const std::string& name, const std::string& value) {
       // ParseNumber checks the upper bound alone, so the lower one is tested here. With the range
       // of 3 to 3600 seconds, "2" passes the first test and fails the second.
       const auto seconds = ParseNumber(value, sim::MaxRunSeconds);
       if (!seconds || *seconds < sim::MinRunSeconds) {
         return "bad value for " + name + ": " + Quoted(value) + " (a number of seconds from " +
                std::to_string(sim::MinRunSeconds) + " to " + std::to_string(sim::MaxRunSeconds) +
                ")";
       }
       state.options.scenario.seconds = static_cast<unsigned>(*seconds);
       return std::string();
     }},
    {{.Name = "--json", .Help = "a JSON report instead of the text one", .Heading = "Output:"},
     [](ParseState& state, const std::string&, const std::string&) {
       return Flag(state.options.json);
     }},
    {{.Name = "--help", .Help = "this text"},
     [](ParseState& state, const std::string&, const std::string&) {
       return Flag(state.options.help);
     }},
    {{.Name = "-h"},
     [](ParseState& state, const std::string&, const std::string&) {
       // A row holds a single name, so the short form has a row of its own that sets the same flag
       // as --help. It carries no help text.
       return Flag(state.options.help);
     }},
    {{.Name = "--version", .Help = "the version"},
     [](ParseState& state, const std::string&, const std::string&) {
       return Flag(state.options.version);
     }},
};

// The error for an argument that is no option raidsim knows.
std::string UnknownArgument(const std::string& argument) {
  // An operand may start with a dash when it follows "--", so this case is not limited to
  // arguments in front of it.
  if (argument.starts_with("-")) {
    // Worded as the option reader words an unknown option.
    return "unknown option " + host::EscapeForMessage(argument);
  }
  return "unexpected argument " + Quoted(argument) + " (raidsim takes options only)";
}

} // namespace

// Puts the text made from the option rows between two fixed parts. The figures in the fixed parts
// are typed in by hand and have to follow the code: the 20 s, for example, is two thirds of the
// default limit of 30 s.
std::string UsageText() {
  return R"(Usage: raidsim [OPTIONS] [--]

Boots the RAID-mode driver on a simulated UEFI platform and reports every
firmware call it makes, in order, with the final "QEV_RAID" variable, the
number of PCI configuration reads and the NVMe controllers handed to the
RAID service.

)" + tool_options::OptionHelp(OptionTable) +
         R"(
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

tool_options::OptionTable Table() {
  return OptionTable;
}

// Stops at the first error in argument order, so a bad value is reported before any conflict
// between options, which is looked for only after the loop.
ParsedOptions ParseOptions(const std::vector<std::string>& arguments) {
  ParseState state;
  // The reader expects arguments laid out as main gets them, so a program name fills the first
  // place. The pointers lead into the caller's strings, which must stay unchanged while the reader
  // is in use.
  std::vector<const char*> argv{"raidsim"};
  for (const std::string& argument : arguments) {
    argv.push_back(argument.c_str());
  }
  tool_options::OptionReader reader(static_cast<int>(argv.size()), argv.data(), OptionTable);
  for (tool_options::OptionReader::Kind kind; (kind = reader.Next()) != reader.End;) {
    if (kind == reader.Bad) {
      return UsageError{reader.Error()};
    }
    if (kind == reader.Operand) {
      // raidsim takes no arguments besides its options.
      const std::string argument(reader.Value());
      // The prefix explains an argument such as --json in "raidsim -- --json": it is a known
      // option, but behind "--" it counts as an operand and is refused.
      return UsageError{(reader.OptionsEnded() ? "after '--': " : "") + UnknownArgument(argument)};
    }
    // The reader's index is the position in the table it was given, so it must be applied to that
    // same table.
    const OptionRow& row = OptionTable[reader.Index()];
    if (std::string error = row.apply(state, std::string(row.Name), std::string(reader.Value()));
        !error.empty()) {
      return UsageError{std::move(error)};
    }
  }
  // Given functions replace the default ones as a whole and are not added to them: a single --nvme
  // 05:00.0 leaves a platform with that one function.
  if (state.functionsGiven) {
    state.options.scenario.functions = std::move(state.functions);
  }
  // Help and version are answered before the options are checked together, so "raidsim --help
  // --node" prints the help. An option that is wrong by itself has already ended the call inside
  // the loop.
  if (state.options.help || state.options.version) {
    // The move is spelled out because a member of a local variable is not moved from implicitly on
    // return; without it the options would be copied.
    return std::move(state.options);
  }
  if (std::string error = CheckTogether(state.options); !error.empty()) {
    return UsageError{std::move(error)};
  }
  // CheckTogether has already refused --node without a conversion. "--from-text FILE --node"
  // arrives here as TextToPath and leaves as TextToNode, so the callers see the final kind and
  // need not look at the node flag.
  if (state.options.node && state.options.conversion) {
    state.options.conversion = *state.options.conversion == sim::ConversionKind::PathToText
                                   ? sim::ConversionKind::NodeToText
                                   : sim::ConversionKind::TextToNode;
  }
  return std::move(state.options);
}

} // namespace raidsim
