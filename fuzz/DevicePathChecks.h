// Invariants shared by the two device-path fuzz targets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/DevicePathCalls.h"
#include "sim/Pool.h"

namespace qevfuzz {

// A successful parse is one pool block holding a well-formed path: nodes of at
// least 4 bytes that exactly fill it, the last one (and only the last) the
// end-of-path node; a single node has no end node. A failed one leaves
// nothing allocated.
void CheckParseOutcome(const ParseOutcome& outcome, bool singleNode);

// A successful format is one pool block holding TextLength characters and a
// terminator; a failed one leaves nothing allocated.
void CheckFormatOutcome(const FormatOutcome& outcome, std::size_t inputSize);

// The round trip from formatted text: the text parses without error, and
// the result formats to the same text with the same flags. entry is Path or
// Node.
void CheckRoundTrip(FormatEntry entry, const std::u16string& text, bool displayOnly,
                    bool allowShortcuts, const sim::Pool& pool);

} // namespace qevfuzz
