// Calls into the device-path protocols a loaded image installed, made in the
// run's child process once the entry returned: each input goes through the
// image's own to-text or from-text protocol, and what comes back (a text, a
// path, or null) is copied out of the simulation's pool, bounded by the pool
// block it lies in, and freed as a caller would.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/FaultGuard.h"
#include "sim/Platform.h"

namespace sim {

enum class ConversionKind : std::uint8_t { PathToText, NodeToText, TextToPath, TextToNode };

struct ConversionRequest {
  ConversionKind kind = ConversionKind::PathToText;
  // The to-text protocols' flags.
  bool displayOnly = false;
  bool allowShortcuts = false;
  // The device paths or nodes (bytes) for the to-text kinds; the texts as
  // UTF-16LE bytes, without a terminating zero, for the from-text kinds.
  std::vector<std::string> inputs;
};

// What one call gave back.
enum class ConversionOutcome : std::uint8_t {
  Value,     // a text (UTF-16LE bytes, without its zero) or a path's bytes
  Null,      // the protocol returned null
  NotInPool, // it returned memory that is no live block of the pool
};

struct Conversion {
  ConversionOutcome outcome = ConversionOutcome::Null;
  std::string bytes;
};

// Calls the protocol on one input; the caller runs it guarded. interface is
// the installed to-text or from-text interface, as the kind needs.
Conversion Convert(Platform& platform, const ConversionRequest& request, const std::string& input,
                   const void* interface);

// Whether the kind is a to-text one (a path or node in, a text out).
bool IsToText(ConversionKind kind);

// A text as a from-text input: its UTF-16LE bytes, without a zero.
std::string Utf16Input(std::u16string_view text);

// The line of one conversion, as devpath format and devpath parse print
// theirs: a text as UTF-8 with what the tools escape escaped (the image
// wrote it), a path as lower-case hexadecimal, anything else one tab.
std::string ConversionLine(const Conversion& conversion, ConversionKind kind);

// The protocol a request's kind calls.
const EFI_GUID& ConversionProtocol(ConversionKind kind);

} // namespace sim
