// Device paths whose text is known not to survive a parse and a second
// format, because of how the text form itself is defined. Each entry names
// the node kind and the reason; the fuzzers skip the round-trip comparison
// for such a path (and only for it) unless the environment variable
// QEV_FUZZ_STRICT_ROUND_TRIP=1 is set.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qevfuzz {

// The reason why the text of the path (or, with singleNode, the one node) in
// bytes may not round-trip, or null when it must.
const char* KnownRoundTripException(const std::uint8_t* bytes, std::size_t size, bool singleNode,
                                    bool displayOnly);

// True when QEV_FUZZ_STRICT_ROUND_TRIP=1: known exceptions are findings too.
bool StrictRoundTrip();

} // namespace qevfuzz
