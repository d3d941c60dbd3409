// The device-path text entries as the fuzzers and the allocation-failure
// sweep call them: each call's result copied out of pool memory (which is
// then freed), together with what the pool showed about it, and the input
// layouts of the two device-path fuzz targets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "sim/Pool.h"
#include "uefi/Uefi.h"

namespace qevfuzz {

// --- parsing ----------------------------------------------------------------

struct ParseOutcome {
  EFI_STATUS Status = EFI_SUCCESS;
  bool PathNull = true;
  std::vector<std::uint8_t> Bytes; // Size bytes of Path
  std::uint64_t BlockSize = 0;     // the pool block's size, 0 when not a live block
  std::uint64_t LiveAfterCall = 0; // pool blocks right after the call
  int Error = 0;
  UINTN ErrorOffset = 0;
};

// ParseDevicePathText, or ParseDeviceNodeText when singleNode is set.
ParseOutcome ParseText(const CHAR16* text, bool singleNode, const sim::Pool& pool);

struct NodeOutcome {
  bool Null = true;
  std::vector<std::uint8_t> Bytes; // the node's Length bytes
  std::uint64_t BlockSize = 0;
  std::uint64_t LiveAfterCall = 0;
};

std::size_t NodeParserCount();
std::u16string NodeParserName(std::size_t index);
// Type and subtype that the entry's routine must build (its table row's);
// NodeKindAny (0xFF) where the arguments give it.
std::uint8_t NodeParserType(std::size_t index);
std::uint8_t NodeParserSubType(std::size_t index);
// Calls the table entry's routine on text, which it leaves as it is.
NodeOutcome ParseWithEntry(std::size_t index, CHAR16* text, const sim::Pool& pool);

// --- formatting ---------------------------------------------------------------

enum class FormatEntry { Path, Node, LoadOption };

struct FormatOutcome {
  EFI_STATUS Status = EFI_SUCCESS;
  bool TextNull = true;
  std::u16string Text;     // TextLength characters of Text
  bool Terminated = false; // Text[TextLength] is zero
  std::uint64_t BlockSize = 0;
  std::uint64_t LiveAfterCall = 0;
  int Error = 0;
  UINTN ErrorOffset = 0;
  UINTN ConsumedBytes = 0;
};

FormatOutcome FormatBytes(FormatEntry entry, const std::uint8_t* bytes, std::size_t size,
                          bool displayOnly, bool allowShortcuts, const sim::Pool& pool);

// --- input layouts ------------------------------------------------------------

// fuzz_devpath_parse: byte 0 mode (bit 0: the text is UTF-16LE byte pairs,
// otherwise one byte per character), byte 1 the NodeParserTable entry (mod
// the entry count) that also parses the text as argument text, the rest the
// text.
struct ParseInput {
  bool Wide = false;
  std::size_t Entry = 0;
  std::vector<CHAR16> Text; // without terminator
};
ParseInput DecodeParseInput(const std::uint8_t* data, std::size_t size);

// fuzz_devpath_format: the whole input is the bytes handed to every entry.

// Reads a whole file; empty on error.
std::vector<std::uint8_t> ReadFileBytes(const std::string& path);

} // namespace qevfuzz
