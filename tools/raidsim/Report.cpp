/*
 * Turns one scenario and its run result into the report raidsim prints, either as aligned text or
 * as one JSON object. TextReport and JsonReport walk the same PlatformFacts table and both take
 * their fault sentence from FaultText, so the two reports agree on facts and wording. FaultText
 * builds that sentence from where the instruction lies and, for a stray read or write, a guess at
 * the cause drawn from the image's sections and the configuration-space window. The JSON helpers
 * return fragments that bring their own leading comma, and JsonCalls also closes the outer object,
 * so it has to be appended last.
 */
#include "tools/raidsim/Report.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "host/HexText.h"
#include "sim/PcieConfigSpace.h"
#include "sim/StatusNames.h"
#include "sim/UefiNames.h"

namespace raidsim {

using sim::Enumeration;
using sim::PciFunction;
using sim::RunResult;
using sim::Scenario;

namespace {

// Pads to eight digits, so 0x1234 gives "0x00001234"; InstructionPlace uses it for image offsets.
std::string Hex32(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", value);
  return text;
}

// Not padded, unlike Hex32. The cast makes the argument match %llX on platforms where
// std::uint64_t is unsigned long. The longest result is 18 characters and the terminating zero.
std::string Hex64(std::uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(value));
  return text;
}

std::string JsonString(const std::string& text) {
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') {
      quoted += '\\';
      quoted += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char escape[8];
      // Six characters and the terminating zero fit the 8 bytes, since the value is below 0x20
      // here.
      std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned char>(c));
      quoted += escape;
    } else {
      quoted += c;
    }
  }
  return quoted + "\"";
}

// One call as a JSON object: "call" (or "platform" for the platform's own
// action), every field the log holds in its order (a named number followed
// by "<key>_name"), then "status" when the call returns one. The same facts
// as the text report's line.
std::string JsonRecord(const sim::CallRecord& record) {
  std::string json = "{";
  json += record.kind == sim::RecordKind::Platform ? "\"platform\": " : "\"call\": ";
  json += JsonString(record.name);
  for (const sim::CallField& field : record.fields) {
    json += ", " + JsonString(field.key) + ": ";
    // A value that is not a string is read as a 64-bit number, and std::get throws if it is
    // neither; a new alternative in the field's variant needs a branch here.
    if (const auto* text = std::get_if<std::string>(&field.value)) {
      json += JsonString(*text);
    } else {
      json += std::to_string(std::get<std::uint64_t>(field.value));
    }
    if (!field.name.empty()) {
      json += ", " + JsonString(field.key + "_name") + ": " + JsonString(field.name);
    }
  }
  if (record.status) {
    json += ", \"status\": " + JsonString(sim::StatusName(*record.status));
  }
  return json + "}";
}

// Absent and empty are different results: a variable that exists with no data still gets its "(0
// bytes)".
std::string VariableText(const std::optional<sim::ByteString>& bytes) {
  if (!bytes) {
    return "absent";
  }
  return host::BytesToHex(bytes->data(), bytes->size()) + " (" + std::to_string(bytes->size()) +
         " bytes)";
}

// There is no default label, so a compiler that warns about unhandled enumerators points here when
// one is added. The empty string is reached only by a value that no case names.
const char* EnumerationText(Enumeration enumeration) {
  switch (enumeration) {
  case Enumeration::Before:
    return "installed before the entry";
  case Enumeration::After:
    return "installed after the entry returned";
  case Enumeration::Never:
    return "never installed";
  }
  return "";
}

// The short JSON values for the states that EnumerationText words for the text report; a new state
// needs a case in both.
const char* EnumerationName(Enumeration enumeration) {
  switch (enumeration) {
  case Enumeration::Before:
    return "before";
  case Enumeration::After:
    return "after";
  case Enumeration::Never:
    return "never";
  }
  return "";
}

// The null is returned without quotes, so a reader can tell an unset status from a status name.
std::string JsonStatusOrNull(const std::optional<EFI_STATUS>& status) {
  return status ? JsonString(sim::StatusName(*status)) : "null";
}

// One fact of the scenario as both reports give it: the text report's
// label and value (no line when the value is empty) and the JSON key and
// value. The rows are in the order both reports list them.
struct PlatformFact {
  // At most 23 characters, or the padding in PlatformLabel fails.
  const char* Label;
  // Written between quotes without escaping, so it must not hold a quote, a backslash or a control
  // character.
  const char* Key;
  std::string (*Text)(const Scenario& scenario);
  // Must return a finished JSON value, quotes included, because JsonPlatform inserts it as it
  // stands.
  std::string (*Json)(const Scenario& scenario);
};

// The member is a template argument rather than a parameter, so each instance is a plain function
// whose address fits PlatformFact::Text.
template <std::optional<EFI_STATUS> Scenario::*Status>
std::string StatusText(const Scenario& scenario) {
  const std::optional<EFI_STATUS>& status = scenario.*Status;
  // An unset status gives an empty string, which makes TextReport leave the row out.
  return status ? sim::StatusName(*status) : std::string();
}

// The JSON counterpart keeps its key and gives null when the status is unset.
template <std::optional<EFI_STATUS> Scenario::*Status>
std::string StatusJson(const Scenario& scenario) {
  return JsonStatusOrNull(scenario.*Status);
}

// The lambdas capture nothing, so they convert to the function pointers of PlatformFact. Adding,
// removing or moving a row changes both reports.
constexpr PlatformFact PlatformFacts[] = {
    {"PCD token 119", "pcd",
     [](const Scenario& scenario) {
       return scenario.pcd ? std::to_string(*scenario.pcd) : std::string("(no PCD protocol)");
     },
     [](const Scenario& scenario) {
       return scenario.pcd ? std::to_string(*scenario.pcd) : std::string("null");
     }},
    {"QEV_RAID before entry", "variable_before",
     [](const Scenario& scenario) { return VariableText(scenario.variable); },
     [](const Scenario& scenario) {
       return scenario.variable ? JsonString(host::BytesToHex(scenario.variable->data(),
                                                              scenario.variable->size()))
                                : std::string("null");
     }},
    {"RAID service", "raid_capacity",
     [](const Scenario& scenario) {
       // The capacity counts only when the service is installed; otherwise both reports ignore
       // whatever the scenario holds there.
       return scenario.raidService ? "capacity " + std::to_string(scenario.capacity)
                                   : std::string("not installed");
     },
     [](const Scenario& scenario) {
       return scenario.raidService ? std::to_string(scenario.capacity) : std::string("null");
     }},
    {"Enumeration complete", "enumeration",
     [](const Scenario& scenario) { return std::string(EnumerationText(scenario.enumeration)); },
     [](const Scenario& scenario) { return JsonString(EnumerationName(scenario.enumeration)); }},
    {"GetVariable returns", "get_variable_status", StatusText<&Scenario::getVariableStatus>,
     StatusJson<&Scenario::getVariableStatus>},
    {"SetVariable returns", "set_variable_status", StatusText<&Scenario::setVariableStatus>,
     StatusJson<&Scenario::setVariableStatus>},
    {"CreateEvent returns", "create_event_status", StatusText<&Scenario::createEventStatus>,
     StatusJson<&Scenario::createEventStatus>},
};

// The column of the values in the text report's "Platform" section.
constexpr std::size_t PlatformValueColumn = 25;

// A label of the "Platform" section, indented and padded to the values.
std::string PlatformLabel(const std::string& label) {
  // For "RAID service", 2 spaces, 12 characters and 25 - 2 - 12 = 11 spaces put the value at
  // column 25. A label longer than 23 characters would wrap the unsigned subtraction to a huge
  // count, and the string constructor would throw.
  return "  " + label + std::string(PlatformValueColumn - 2 - label.size(), ' ');
}

// The scenario as the text report's "Platform" section gives it.
std::string JsonPlatform(const Scenario& scenario) {
  std::string json;
  for (const PlatformFact& fact : PlatformFacts) {
    // The string is empty only before the first fact, and that is when the opening brace is
    // written instead of a comma.
    json += (json.empty() ? "{\"" : ", \"") + std::string(fact.Key) + "\": " + fact.Json(scenario);
  }
  // Starts with a comma and relies on the loop having opened the object, so PlatformFacts must
  // keep at least one row.
  json += ", \"functions\": [";
  for (std::size_t i = 0; i < scenario.functions.size(); ++i) {
    const PciFunction& function = scenario.functions[i];
    json += (i == 0 ? "{\"function\": " : ", {\"function\": ") +
            JsonString(FunctionText(function.routingId)) +
            ", \"class\": " + std::to_string(function.classCode) +
            ", \"class_text\": " + JsonString(sim::PciClassText(function.classCode)) + "}";
  }
  return json + "]}";
}

std::string Joined(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) {
    // No names give an empty string; the callers test for an empty list first and then leave the
    // line out.
    text += (text.empty() ? "" : ", ") + name;
  }
  return text;
}

// The services called that the simulation does not model, each once, in
// the order of their first call.
std::vector<std::string> NotProvidedCalls(const sim::CallLog& calls) {
  // A linear search instead of a set keeps the order of first calls. Only kept records are
  // searched, so a service first called after the cut is not named.
  std::vector<std::string> names;
  for (const sim::CallRecord& record : calls) {
    if (record.kind == sim::RecordKind::Call && sim::Platform::NotProvided(record.name) &&
        std::find(names.begin(), names.end(), record.name) == names.end()) {
      names.push_back(record.name);
    }
  }
  return names;
}

// A JSON member listing names, when there are any.
std::string JsonNames(const char* key, const std::vector<std::string>& names) {
  // An empty list leaves the member out altogether instead of writing an empty array.
  if (names.empty()) {
    return "";
  }
  std::string json = std::string(", \"") + key + "\": [";
  for (std::size_t i = 0; i < names.size(); ++i) {
    json += (i == 0 ? "" : ", ") + JsonString(names[i]);
  }
  return json + "]";
}

// The count of records not kept, when there were any.
std::string CutMember(const RunResult& result) {
  return result.cutRecords == 0 ? std::string()
                                : ", \"cut_records\": " + std::to_string(result.cutRecords);
}

// The calls member and the end of the report: every record but the marks.
std::string JsonCalls(const sim::CallLog& calls) {
  // A flag tracks the first record because the skipped marks make the position in the log useless
  // for placing commas.
  std::string json = ", \"calls\": [";
  bool first = true;
  for (const sim::CallRecord& record : calls) {
    if (record.kind == sim::RecordKind::Marker) {
      continue;
    }
    json += first ? "\n  " : ",\n  ";
    json += JsonRecord(record);
    first = false;
  }
  // The closing text ends both the array and the whole report object. With no record written, the
  // brackets stay on one line as "[]".
  return json + (first ? "]}\n" : "\n]}\n");
}

} // namespace

// The shift turns the byte limit into whole MiB: 3145728 bytes would read as 3, and any fraction
// is dropped.
std::string CutText(const RunResult& result) {
  return "the report is cut here: " + std::to_string(result.cutRecords) +
         " more records were made and not kept (a report keeps at most " +
         std::to_string(sim::MaxKeptRecords) + " records and " +
         std::to_string(sim::MaxKeptBytes >> 20) + " MiB of them)";
}

// The high byte is the bus, the next five bits the device and the low three the function. For
// 0x0329, that is 0x03, 0x65 & 0x1F = 5 and 1, giving "03:05.1".
std::string FunctionText(std::uint16_t routingId) {
  char text[16];
  std::snprintf(text, sizeof text, "%02x:%02x.%x", routingId >> 8, (routingId >> 3) & 0x1F,
                routingId & 7);
  return text;
}

namespace {

// Where the faulting instruction lies, for a fault's text.
std::string InstructionPlace(const RunResult& result) {
  // The run must have a fault, as it is dereferenced unchecked; FaultText tests that before
  // calling. An instruction of 0 means the run was stopped while entering a firmware call, so it
  // is ruled out before any address is compared.
  const std::uint64_t instruction = result.fault->instruction;
  if (instruction == 0) {
    return "on entry to a firmware call";
  }
  // No image was loaded when the size is 0, so there is no base to count an offset from and the
  // raw address is given.
  if (result.image.size == 0) {
    return "by the instruction at " + Hex64(instruction) +
           " in the linked driver or the simulation";
  }
  // With a base of 0x10000000, an instruction at 0x10001234 is reported as offset 0x00001234,
  // which can be looked up in the image file's sections wherever the image was loaded.
  if (result.image.Contains(instruction)) {
    return "by the instruction at image offset " +
           Hex32(static_cast<std::uint32_t>(instruction - result.image.base));
  }
  return "by the instruction at " + Hex64(instruction) + ", outside the image";
}

// The longest x86-64 instruction: a fetch fault this far past the
// instruction's start is the fetch of the instruction itself.
constexpr std::uint64_t MaxInstructionLength = 15;
// How far below the window a read still suggests a window elsewhere.
constexpr std::uint64_t NearWindow = std::uint64_t{2} << 30;

// What a section allows, for a hint: "readable", "not readable, ...".
std::string SectionHint(const peimage::Section& section, const sim::StrayFault& fault) {
  const std::string label = "section '" + section.Name + "'";
  // Tested first, since a jump into data is better explained by the missing execute right than by
  // a missing read or write right. The subtraction is unsigned: an address 15 bytes past the
  // instruction passes, while one byte before it wraps to a huge number and fails.
  if (fault.address - fault.instruction <= MaxInstructionLength &&
      (section.Characteristics & peimage::SectionExecute) == 0) {
    return "the code ran into " + label + ", which is not executable";
  }
  // Holds only when none of the three rights is set, and comes before the write test, so a write
  // to such a section is also reported as not readable.
  if ((section.Characteristics &
       (peimage::SectionRead | peimage::SectionWrite | peimage::SectionExecute)) == 0) {
    return "it lies in " + label + ", which the image does not mark readable";
  }
  if (fault.kind == sim::FaultKind::Write &&
      (section.Characteristics & peimage::SectionWrite) == 0) {
    return "it lies in " + label + ", which the image does not mark writable";
  }
  // No missing right explains the fault, so only the place is named.
  return "it lies in " + label;
}

std::string WindowText() {
  // Both ends are inclusive, hence the 1 taken off the end.
  return Hex64(sim::PcieWindowBase) + " to " + Hex64(sim::PcieWindowBase + sim::PcieWindowSize - 1);
}

// The likely cause of a stray read or write, from where it went.
std::string AccessHint(const RunResult& result) {
  // Needs a fault, like InstructionPlace. The image is tried before the window, so an address
  // inside the image is explained by its section. FaultText asks for this hint only for reads and
  // writes.
  const sim::StrayFault& fault = *result.fault;
  const std::uint64_t windowEnd = sim::PcieWindowBase + sim::PcieWindowSize;
  if (result.image.Contains(fault.address)) {
    const std::uint64_t offset = fault.address - result.image.base;
    for (const peimage::Section& section : result.image.sections) {
      if (section.Contains(offset)) {
        return SectionHint(section, fault);
      }
    }
    return "it lies in the image's headers or between its sections, which are read-only";
  }
  // One unsigned comparison checks both ends: an address below the base wraps to a number far
  // larger than the window's size.
  const bool inWindow = fault.address - sim::PcieWindowBase < sim::PcieWindowSize;
  if (fault.kind == sim::FaultKind::Write && inWindow) {
    return "the simulation serves only reads of the configuration space (" + WindowText() + ")";
  }
  // The distance is added to the address instead of being taken from the base, which could wrap
  // for a low base. With a base of 0xE0000000, for example, 0x60000000 still qualifies and
  // 0x5FFFFFFF does not. A write near the window but outside it gets the general hint below.
  if (fault.kind == sim::FaultKind::Read && fault.address + NearWindow >= sim::PcieWindowBase &&
      fault.address < windowEnd) {
    return "the driver may have been built for another configuration-space base (the "
           "simulation serves reads of " +
           WindowText() + ")";
  }
  return "nothing the simulation or the image maps is there";
}

} // namespace

std::string FaultText(const RunResult& result) {
  // A lost process is handled before the fault is looked at, because that result needs no fault to
  // be set and InstructionPlace would dereference one.
  if (result.lost) {
    return "the process running the driver " + sim::ChildEndText(*result.lost, result.seconds) +
           " before it reported the end of the run; the driver may have damaged the "
           "simulation's memory (the calls shown are those it reported)";
  }
  if (!result.fault) {
    return "";
  }
  const sim::StrayFault& fault = *result.fault;
  switch (fault.kind) {
  case sim::FaultKind::Timeout:
    return "no return: the driver was still running after " +
           std::to_string(sim::GuardSecondsOf(result.seconds)) + " s, stopped " +
           InstructionPlace(result) + "; it may loop forever";
  case sim::FaultKind::CallLimit:
    // The records that were cut are added back, so the limit on kept records does not lower the
    // number.
    return "no return: the driver made " + std::to_string(result.calls.size() + result.cutRecords) +
           " firmware calls and was stopped " + InstructionPlace(result) +
           "; it may call in a loop";
  case sim::FaultKind::Instruction:
    return "stray instruction fault (" + sim::SignalName(fault.signal) + ") " +
           InstructionPlace(result) + "; the image's code may be damaged";
  // These two kinds leave the switch for the shared text below, as they are the ones described by
  // the address they touched.
  case sim::FaultKind::Read:
  case sim::FaultKind::Write:
    break;
  }
  return std::string("stray ") + sim::FaultKindText(fault.kind) + " at " + Hex64(fault.address) +
         " (" + sim::SignalName(fault.signal) + ") " + InstructionPlace(result) + "; " +
         AccessHint(result);
}
// Writes three sections in order: the platform, the calls and the result. Lines of the result that
// would only say zero or nothing are left out for some facts, while others, such as the open
// events, are given each time the run reached its end.
std::string TextReport(const Scenario& scenario, const RunResult& result) {
  std::string text = "raidsim: the RAID-mode driver boots on a simulated platform\n\nPlatform\n";
  for (const PlatformFact& fact : PlatformFacts) {
    if (const std::string value = fact.Text(scenario); !value.empty()) {
      text += PlatformLabel(fact.Label) + value + "\n";
    }
  }
  const std::string functionsLabel = PlatformLabel("PCI functions");
  if (scenario.functions.empty()) {
    text += functionsLabel + "none\n";
  }
  for (std::size_t i = 0; i < scenario.functions.size(); ++i) {
    const PciFunction& function = scenario.functions[i];
    // The first function shares the label's line; later ones start with 25 spaces so that they
    // line up under it.
    text += (i == 0 ? functionsLabel : std::string(PlatformValueColumn, ' ')) +
            FunctionText(function.routingId) + "  " + sim::PciClassText(function.classCode) + "\n";
  }

  text += "\nFirmware calls\n";
  // Counts only records of kind Call. The other kinds put four spaces where the number stands,
  // matching the width of %4u.
  unsigned number = 0;
  for (const sim::CallRecord& record : result.calls) {
    // Two spaces, and two more for each level of nesting: depth 0 gives 2 and depth 2 gives 6, so
    // calls made inside a notify routine or another call can be set off from their caller.
    const std::string indent(2 + 2 * record.depth, ' ');
    char prefix[16];
    switch (record.kind) {
    case sim::RecordKind::Call:
      std::snprintf(prefix, sizeof prefix, "%4u", ++number);
      text +=
          prefix + indent + sim::DescribeRecord(record, true) +
          (sim::Platform::NotProvided(record.name) ? "  (not provided by the simulation)" : "") +
          "\n";
      break;
    case sim::RecordKind::Notify:
      text += "    " + indent + ">> notify routine of event " +
              std::to_string(record.Number("event")) + " runs\n";
      break;
    case sim::RecordKind::Platform:
      text += "    " + indent + "platform: " + sim::DescribeRecord(record, true) + "\n";
      break;
    case sim::RecordKind::Marker:
      text += "    " + indent + "-- " + record.name + "\n";
      break;
    }
  }

  if (result.cutRecords != 0) {
    text += "    -- " + CutText(result) + "\n";
  }

  text += "\nResult\n";
  // The process ended before it reported the end of the run, so the counters, the variable and the
  // controllers are not printed; the report stops after these two lines.
  if (result.lost) {
    return text + "  Simulation lost        " + FaultText(result) + "\n" +
           "  Entry status           unknown\n";
  }
  text += "  Open events            " + std::to_string(result.openEvents) + "\n";
  if (result.invalidEventUses != 0) {
    text += "  Bad event handles      " + std::to_string(result.invalidEventUses) +
            " (calls with a closed or never-created event)\n";
  }
  if (result.livePoolBlocks != 0) {
    text += "  Pool blocks left       " + std::to_string(result.livePoolBlocks) + "\n";
  }
  if (!result.installedProtocols.empty()) {
    text += "  Protocols installed    " + Joined(result.installedProtocols) + "\n";
  }
  if (const std::vector<std::string> missing = NotProvidedCalls(result.calls); !missing.empty()) {
    text += "  Not provided           called " + Joined(missing) +
            ", which this simulation does not provide (each call returned EFI_UNSUPPORTED)\n";
  }
  // A run stopped by a fault never returned from the entry, so result.entryStatus is not printed.
  if (result.fault) {
    text += "  Stray fault            " + FaultText(result) + "\n";
    text += "  Entry status           none (the run ended at the fault)\n";
  } else {
    text += "  Entry status           " + sim::StatusName(result.entryStatus) + "\n";
  }
  if (result.variable) {
    text += "  QEV_RAID               " +
            host::BytesToHex(result.variable->data.data(), result.variable->data.size()) +
            " (attributes " + sim::VariableAttributesName(result.variable->attributes) + " (" +
            std::to_string(result.variable->attributes) + "))\n";
  } else {
    text += "  QEV_RAID               absent\n";
  }
  text += "  Configuration reads    " + std::to_string(result.configReads) + "\n";
  text += "  Controllers handed     ";
  if (result.controllers.empty()) {
    text += "none";
  }
  for (std::size_t i = 0; i < result.controllers.size(); ++i) {
    char entry[16];
    // The entry is shown whole beside the function decoded from its low 16 bits: 0x0329 appears as
    // "03:05.1 (entry 0x0329)".
    std::snprintf(entry, sizeof entry, "0x%04X", result.controllers[i]);
    text += (i == 0 ? "" : ", ") + FunctionText(static_cast<std::uint16_t>(result.controllers[i])) +
            " (entry " + entry + ")";
  }
  return text + "\n";
}

std::string JsonReport(const Scenario& scenario, const RunResult& result) {
  // The status is null for an interrupted run, so a reader does not take a leftover value for the
  // driver's answer.
  std::string json = "{\"entry_status\": " +
                     (result.Interrupted() ? std::string("null")
                                           : JsonString(sim::StatusName(result.entryStatus)));
  // As in the text report, a lost run has no result members. The object still closes properly
  // because JsonCalls ends this branch too.
  if (result.lost) {
    json += ", \"fault\": {\"kind\": \"simulation lost\", \"signal\": " +
            (result.lost->signal != 0 ? JsonString(sim::SignalName(result.lost->signal))
                                      : std::string("null")) +
            ", \"text\": " + JsonString(FaultText(result)) + "}";
    json += CutMember(result);
    json += ", \"platform\": " + JsonPlatform(scenario) + JsonCalls(result.calls);
    return json;
  }
  if (result.fault) {
    // The offset is written only when the instruction lies in the image; elsewhere the subtraction
    // from the base would give a meaningless number.
    const bool inImage = result.image.Contains(result.fault->instruction);
    json += ", \"fault\": {\"kind\": " + JsonString(sim::FaultKindText(result.fault->kind)) +
            ", \"signal\": " +
            (result.fault->signal != 0 ? JsonString(sim::SignalName(result.fault->signal))
                                       : std::string("null")) +
            ", \"address\": " + std::to_string(result.fault->address) +
            (inImage ? ", \"image_offset\": " +
                           std::to_string(result.fault->instruction - result.image.base)
                     : std::string()) +
            ", \"text\": " + JsonString(FaultText(result)) + "}";
  }
  json += ", \"variable\": ";
  if (result.variable) {
    json +=
        "{\"attributes\": " + std::to_string(result.variable->attributes) + ", \"data\": " +
        JsonString(host::BytesToHex(result.variable->data.data(), result.variable->data.size())) +
        "}";
  } else {
    json += "null";
  }
  json += ", \"config_reads\": " + std::to_string(result.configReads);
  json += ", \"controllers\": [";
  for (std::size_t i = 0; i < result.controllers.size(); ++i) {
    json += (i == 0 ? "{\"function\": " : ", {\"function\": ") +
            JsonString(FunctionText(static_cast<std::uint16_t>(result.controllers[i]))) +
            ", \"entry\": " + std::to_string(result.controllers[i]) + "}";
  }
  json += "], \"open_events\": " + std::to_string(result.openEvents);
  // Unlike in the text report, zero counts are written, so these keys are present in the report of
  // each run that was not lost.
  json += ", \"bad_event_handles\": " + std::to_string(result.invalidEventUses);
  json += ", \"pool_blocks_left\": " + std::to_string(result.livePoolBlocks);
  json += JsonNames("installed_protocols", result.installedProtocols);
  json += JsonNames("not_provided", NotProvidedCalls(result.calls));
  json += CutMember(result);
  // Must stay last: JsonCalls writes the brace that ends the object, and a member added after it
  // would make the JSON invalid.
  json += ", \"platform\": " + JsonPlatform(scenario) + JsonCalls(result.calls);
  return json;
}

} // namespace raidsim
