// What the host API's sources share: the pool block of a conversion, the
// guard every public call runs in, the library's formatter on byte views, and
// the library's error records as Error values. Internal to the API's
// archive; not installed.
#pragma once

#include <cstddef>
#include <string>

#include "api/Errors.h"
#include "api/HostBootServices.h"
#include "devpath/format/FormatDevicePath.h"
#include "devpath/parse/DevicePathText.h"
#include "host/TextCodec.h"
#include "qev/DevicePath.hpp"
#include "uefi/ModuleGlobals.h"

namespace qev::internal {

// Frees a pool block of a successful conversion when the copy is made (or
// the copy runs out of memory).
struct PoolBlock {
  void* Block;
  ~PoolBlock() { ModuleBootServices->FreePool(Block); }
};

// Runs a conversion with the host boot services in place; host memory
// running out becomes an OutOfMemory error.
template <typename Conversion>
auto Convert(Conversion conversion) noexcept -> decltype(conversion()) {
  UseHostBootServices();
  return CatchOutOfMemory(conversion);
}

enum class FormatKind { Path, Node, LoadOption };

// The text of data, or the error; *consumed is the length of the path (or
// the node, or the load option) that was formatted.
Result<std::string> FormatBytes(ByteView data, FormatKind kind, FormatOptions options,
                                std::size_t* consumed);
// The same for data that must hold the path or node and nothing after it.
Result<std::string> FormatWhole(ByteView data, FormatKind kind, FormatOptions options);

// The error of text that is not UTF-8 (or holds a NUL character).
Error Utf8Error(const host::Utf8Problem& problem);
// The error of a text the parser refused; text is the text as written, with
// the result's places already moved to it.
Error TextError(const DevicePathTextResult& result, const std::u16string& text);
// The error of bytes the formatter refused; base is added to its offset.
Error FormatError(const FormattedText& result, std::size_t base);
// An error at byte offset of the input: problem, then the place, " at byte
// N", or with place " (" place " at byte N)".
Error ByteError(ErrorCode code, std::string problem, std::size_t offset,
                const char* place = nullptr);

} // namespace qev::internal
