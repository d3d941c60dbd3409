// The record of every firmware call made into the simulated platform, in
// order, with its arguments and result, as reports and tests read it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "uefi/Uefi.h"

namespace sim {

enum class FieldStyle { Decimal, Hex, Text };

struct CallField {
  std::string key;
  std::variant<std::uint64_t, std::string> value;
  FieldStyle style = FieldStyle::Decimal;
  // Set for what the service handed back (an event, a value, a capacity).
  bool output = false;
  // The number's name ("EVT_NOTIFY_SIGNAL", "NV|BS|RT"), shown beside it;
  // empty when it has none.
  std::string name;
};

enum class RecordKind {
  Call,     // a service called through the tables or a protocol interface
  Notify,   // the platform entered a notify routine
  Platform, // the platform itself acted (installed a protocol)
  Marker,   // a note of the runner (entry called or returned); text only
};

struct CallRecord {
  RecordKind kind = RecordKind::Call;
  std::string name;
  std::vector<CallField> fields;
  std::optional<EFI_STATUS> status;
  // How many notify routines were running when the record was made.
  unsigned depth = 0;

  const CallField* Find(const std::string& key) const;
  // The field's text or number; empty text or 0 when it is missing.
  std::string Text(const std::string& key) const;
  std::uint64_t Number(const std::string& key) const;
};

using CallLog = std::vector<CallRecord>;

// One line such as "SetVariable(name=QEV_RAID, attributes=7,
// data=0c00000000000000) = EFI_SUCCESS" or "Get8(token=119) -> value=1".
// With named, a number that has a name shows it first: "attributes=NV|BS|RT
// (7)".
std::string DescribeRecord(const CallRecord& record, bool named = false);

// The calls of a log (Call and Notify records), one DescribeRecord line each.
std::vector<std::string> DescribeCalls(const CallLog& log);

// The registry text of a GUID, upper case.
std::string GuidText(const EFI_GUID& guid);

// "PCD", "PciEnumerationComplete", "RaidService", or the GUID's text.
std::string ProtocolName(const EFI_GUID& guid);

} // namespace sim
