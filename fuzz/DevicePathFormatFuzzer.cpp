// Fuzzes device-path formatting: the whole-path formatter, the single-node
// formatter and the load-option decoder on arbitrary bytes, each with every
// combination of DisplayOnly and AllowShortcuts.
//
// Input: the bytes themselves, in a heap block of exactly their size.
//
// Checks: the result is one terminated pool block or an error with nothing
// allocated; the input is never written; whatever text the path and node
// formatters produce parses without error and formats again, with the same
// flags, to the same text; a text printed without DisplayOnly passes the
// strict check (but for the round-trip exceptions); and a node without a
// formatter row parses back from its generic text to the same bytes.

#include <cstring>
#include <memory>
#include <vector>

#include "fuzz/DevicePathCalls.h"
#include "fuzz/DevicePathChecks.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::unique_ptr<std::uint8_t[]> bytes(new std::uint8_t[size == 0 ? 1 : size]);
  std::memcpy(bytes.get(), data, size);
  qevfuzz::PoolScope poolScope;
  const sim::Pool& pool = poolScope.Pool();

  using qevfuzz::FormatEntry;
  for (FormatEntry entry : {FormatEntry::Path, FormatEntry::Node, FormatEntry::LoadOption}) {
    for (int flags = 0; flags < 4; ++flags) {
      bool displayOnly = (flags & 1) != 0;
      bool allowShortcuts = (flags & 2) != 0;
      qevfuzz::FormatOutcome outcome =
          qevfuzz::FormatBytes(entry, bytes.get(), size, displayOnly, allowShortcuts, pool);
      qevfuzz::CheckFormatOutcome(outcome, size);
      QEV_FUZZ_CHECK(std::memcmp(bytes.get(), data, size) == 0);
      if (outcome.Status == EFI_SUCCESS && entry != FormatEntry::LoadOption) {
        if (!displayOnly) {
          qevfuzz::CheckFormattedTextIsStrict(entry, outcome.Text, bytes.get(), size);
        }
        std::vector<std::uint8_t> parsed = qevfuzz::CheckRoundTrip(
            entry, outcome.Text, displayOnly, allowShortcuts, bytes.get(), size, pool);
        // A node without a formatter row prints in the generic form, which
        // parses back to the very same bytes.
        if (entry == FormatEntry::Node && !parsed.empty() &&
            qevfuzz::HasNoFormatterRow(bytes[0], bytes[1])) {
          QEV_FUZZ_CHECK(parsed.size() == outcome.ConsumedBytes);
          QEV_FUZZ_CHECK(std::memcmp(parsed.data(), bytes.get(), parsed.size()) == 0);
        }
      }
      poolScope.CheckClean();
    }
  }
  return 0;
}
