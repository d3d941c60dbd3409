/*
 * Looks up fields in recorded calls and turns the records into one-line text. The lookups share
 * one search by key and fall back to an empty result instead of failing. A line is built from the
 * record's name, its input fields, its status and its output fields, in that order, and a whole
 * log is described by repeating this for chosen records. GUIDs become a short protocol name where
 * one is known, otherwise their digits.
 */
#include "sim/CallLog.h"

#include <cstdio>

#include "lib/memory/GuidEquals.h"
#include "sim/StatusNames.h"
#include "uefi/Protocols.h"

namespace sim {

// The first field with the key wins. The pointer leads into fields, so it is good only until that
// vector changes.
const CallField* CallRecord::Find(const std::string& key) const {
  for (const CallField& field : fields) {
    if (field.key == key) {
      return &field;
    }
  }
  return nullptr;
}

std::string CallRecord::Text(const std::string& key) const {
  const CallField* field = Find(key);
  // The type is checked first because std::get throws on the wrong alternative; a number under
  // this key therefore reads as empty text.
  if (field == nullptr || !std::holds_alternative<std::string>(field->value)) {
    return {};
  }
  return std::get<std::string>(field->value);
}

std::uint64_t CallRecord::Number(const std::string& key) const {
  const CallField* field = Find(key);
  // A result of 0 can also be a recorded 0; call Find to tell the two apart.
  if (field == nullptr || !std::holds_alternative<std::uint64_t>(field->value)) {
    return 0;
  }
  return std::get<std::uint64_t>(field->value);
}

namespace {

std::string FieldText(const CallField& field, bool named) {
  if (const auto* text = std::get_if<std::string>(&field.value)) {
    return *text;
  }
  // The longest decimal has 20 digits and the longest hex form 18 characters, so either fits with
  // its terminator.
  char number[24];
  const auto value = static_cast<unsigned long long>(std::get<std::uint64_t>(field.value));
  std::snprintf(number, sizeof number, field.style == FieldStyle::Hex ? "0x%llX" : "%llu", value);
  return !named || field.name.empty() ? number : field.name + " (" + number + ")";
}

std::string JoinFields(const CallRecord& record, bool output, bool named) {
  std::string text;
  for (const CallField& field : record.fields) {
    if (field.output != output) {
      continue;
    }
    if (!text.empty()) {
      text += ", ";
    }
    text += field.key + "=" + FieldText(field, named);
  }
  return text;
}

} // namespace

std::string DescribeRecord(const CallRecord& record, bool named) {
  std::string line = record.name;
  if (record.kind == RecordKind::Call || record.kind == RecordKind::Platform) {
    line += "(" + JoinFields(record, false, named) + ")";
  }
  // Tests that a status is present, not its value, so a status of 0 is still printed.
  if (record.status) {
    line += " = " + StatusName(*record.status);
  }
  const std::string outputs = JoinFields(record, true, named);
  if (!outputs.empty()) {
    line += " -> " + outputs;
  }
  return line;
}

std::vector<std::string> DescribeCalls(const CallLog& log) {
  std::vector<std::string> lines;
  for (const CallRecord& record : log) {
    if (record.kind == RecordKind::Call || record.kind == RecordKind::Notify) {
      lines.push_back(DescribeRecord(record));
    }
  }
  return lines;
}

std::string GuidText(const EFI_GUID& guid) {
  // Holds 32 digits, 4 hyphens and the terminator, 37 in all.
  char text[40];
  std::snprintf(text, sizeof text, "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", guid.Data1,
                guid.Data2, guid.Data3, guid.Data4[0], guid.Data4[1], guid.Data4[2], guid.Data4[3],
                guid.Data4[4], guid.Data4[5], guid.Data4[6], guid.Data4[7]);
  return text;
}

std::string ProtocolName(const EFI_GUID& guid) {
  struct NamedGuid {
    const EFI_GUID* guid;
    const char* name;
  };
  static constexpr NamedGuid Names[] = {
      {&PcdProtocolGuid, "PCD"},
      {&PciEnumerationCompleteProtocolGuid, "PciEnumerationComplete"},
      {&RaidServiceProtocolGuid, "RaidService"},
      {&LoadedImageProtocolGuid, "LoadedImage"},
      {&DevicePathToTextProtocolGuid, "DevicePathToText"},
      {&DevicePathFromTextProtocolGuid, "DevicePathFromText"},
      {&DevicePathUtilitiesProtocolGuid, "DevicePathUtilities"},
      {&DevicePathProviderProtocolGuid, "DevicePathProvider"},
  };
  for (const NamedGuid& entry : Names) {
    if (GuidEquals(*entry.guid, guid)) {
      return entry.name;
    }
  }
  return GuidText(guid);
}

} // namespace sim
