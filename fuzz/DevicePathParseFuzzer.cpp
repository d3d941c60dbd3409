// Fuzzes device-path text parsing: the whole-path parser and the single-node
// parser on text built from the fuzz bytes, and the NodeParserTable routine
// that the input selects on the same text as its argument text.
//
// Input: see ParseInput in DevicePathCalls.h.
//
// Checks: the result is one well-formed pool block or an error with nothing
// allocated; a table routine builds a node of its row's type and subtype
// whose Length lies inside its block; every parsed path or node formats to
// text that parses again and formats to the same text; and a text without
// strict problems parses, formats and parses back to the same bytes.

#include "devpath/parse/NodeParserTable.h"
#include "fuzz/DevicePathCalls.h"
#include "fuzz/DevicePathChecks.h"
#include "fuzz/FuzzSupport.h"

namespace {

using qevfuzz::FormatEntry;

// Formats what was parsed and runs the round trip from that text.
void RoundTrip(FormatEntry entry, const std::vector<std::uint8_t>& bytes, const sim::Pool& pool) {
  qevfuzz::FormatOutcome formatted =
      qevfuzz::FormatBytes(entry, bytes.data(), bytes.size(), false, false, pool);
  qevfuzz::CheckFormatOutcome(formatted, bytes.size());
  QEV_FUZZ_CHECK(formatted.Status == EFI_SUCCESS);
  qevfuzz::CheckRoundTrip(entry, formatted.Text, false, false, bytes.data(), bytes.size(), pool);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qevfuzz::ParseInput input = qevfuzz::DecodeParseInput(data, size);
  qevfuzz::PoolScope poolScope;
  const sim::Pool& pool = poolScope.Pool();

  for (bool single : {false, true}) {
    qevfuzz::WideText text = qevfuzz::WideText::FromUnits(input.Text.data(), input.Text.size());
    qevfuzz::ParseOutcome parsed = qevfuzz::ParseText(text.Data(), single, pool);
    qevfuzz::CheckParseOutcome(parsed, single);
    QEV_FUZZ_CHECK(std::equal(input.Text.begin(), input.Text.end(), text.Data()));
    qevfuzz::CheckStrictTextRoundTrip(std::u16string(input.Text.begin(), input.Text.end()), single,
                                      pool);
    if (parsed.Status == EFI_SUCCESS) {
      RoundTrip(single ? FormatEntry::Node : FormatEntry::Path, parsed.Bytes, pool);
    }
    poolScope.CheckClean();
  }

  qevfuzz::WideText arguments = qevfuzz::WideText::FromUnits(input.Text.data(), input.Text.size());
  qevfuzz::NodeOutcome node = qevfuzz::ParseWithEntry(input.Entry, arguments.Data(), pool);
  if (!node.Null) {
    QEV_FUZZ_CHECK(node.LiveAfterCall == 1);
    QEV_FUZZ_CHECK(node.Bytes.size() >= 4);
    std::uint8_t type = qevfuzz::NodeParserType(input.Entry);
    std::uint8_t subType = qevfuzz::NodeParserSubType(input.Entry);
    QEV_FUZZ_CHECK(type == NodeKindAny || node.Bytes[0] == type);
    QEV_FUZZ_CHECK(subType == NodeKindAny || node.Bytes[1] == subType);
    RoundTrip(FormatEntry::Node, node.Bytes, pool);
  } else {
    QEV_FUZZ_CHECK(node.LiveAfterCall == 0);
  }
  return 0;
}
