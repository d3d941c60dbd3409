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
// least 4 bytes that exactly fill it, the last one the 4-byte end-of-path
// node; a single node is one node that fills the block. A failed one leaves
// nothing allocated.
void CheckParseOutcome(const ParseOutcome& outcome, bool singleNode);

// A successful format is one pool block holding TextLength characters and a
// terminator; a failed one leaves nothing allocated.
void CheckFormatOutcome(const FormatOutcome& outcome, std::size_t inputSize);

// The round trip from formatted text: the text parses without error, and
// the result formats to the same text with the same flags. entry is Path or
// Node; source is what text was formatted from. Skipped for the paths listed
// in RoundTripExceptions.h.
// Returns the bytes that text parsed to (empty when the check was skipped).
std::vector<std::uint8_t> CheckRoundTrip(FormatEntry entry, const std::u16string& text,
                                         bool displayOnly, bool allowShortcuts,
                                         const std::uint8_t* source, std::size_t sourceSize,
                                         const sim::Pool& pool);

// The strict check's invariants. A text the formatter printed without
// DisplayOnly from source has no strict problem, unless source is one of the
// round-trip exceptions.
void CheckFormattedTextIsStrict(FormatEntry entry, const std::u16string& text,
                                const std::uint8_t* source, std::size_t sourceSize);

// A text without strict problems parses (or fails only for want of room: a
// node past 65,535 bytes), and its bytes format to a text that parses back
// to the same bytes, unless they are one of the round-trip exceptions.
void CheckStrictTextRoundTrip(const std::u16string& text, bool singleNode, const sim::Pool& pool);

// True when no NodeFormatterTable row has this type and subtype, so that the
// node prints in the generic form.
bool HasNoFormatterRow(std::uint8_t type, std::uint8_t subType);

} // namespace qevfuzz
