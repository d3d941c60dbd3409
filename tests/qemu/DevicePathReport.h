// What the device-path test application reports about one provider of the
// three device-path protocols, as lines of text. The application runs it in
// the firmware on our provider image; the host comparison runs the same code
// on the host build of the same library and expects the same lines, byte for
// byte.
//
// A sink takes the pieces of a line: Put(const char*), PutText(const CHAR16*)
// (null as "null"; a character outside ' '..'~', and '`', as "`" and four
// hexadecimal digits, so a line stays ASCII and still tells every text
// apart), PutHex(bytes, count), PutDecimal(value) and EndLine().
//
// Freestanding: no library, no allocation besides the protocols' own.
#pragma once

#include "bench/corpus/DevicePathCorpus.h"
#include "uefi/Protocols.h"

namespace qemutest {

struct DevicePathProtocols {
  const EFI_DEVICE_PATH_TO_TEXT_PROTOCOL* ToText;
  const EFI_DEVICE_PATH_FROM_TEXT_PROTOCOL* FromText;
  const EFI_DEVICE_PATH_UTILITIES_PROTOCOL* Utilities;
  EFI_FREE_POOL FreePool;
};

// The most instances one path is walked for; a walk that goes on longer is a
// fault and reported as such.
inline constexpr UINTN MaxReportedInstances = 64;

// Room for a path with no end node within the utilities' 64 KiB bound.
inline constexpr UINTN UnendedPathBytes = 64 * 1024;

template <class Sink>
void PutPath(Sink& sink, const DevicePathProtocols& p, const void* path) {
  if (path == nullptr) {
    sink.Put("null");
    return;
  }
  const auto* node = static_cast<const EFI_DEVICE_PATH_PROTOCOL*>(path);
  sink.PutHex(path, p.Utilities->GetDevicePathSize(node));
}

// Puts the path's bytes and frees it.
template <class Sink>
void TakePath(Sink& sink, const DevicePathProtocols& p, void* path) {
  PutPath(sink, p, path);
  if (path != nullptr) {
    p.FreePool(path);
  }
}

inline UINT16 NodeLength(const void* node) {
  const UINT8* bytes = static_cast<const UINT8*>(node);
  return static_cast<UINT16>(bytes[2] | bytes[3] << 8);
}

// Puts the node's bytes (its Length of them) and frees it.
template <class Sink>
void TakeNode(Sink& sink, const DevicePathProtocols& p, void* node) {
  if (node == nullptr) {
    sink.Put("null");
    return;
  }
  sink.PutHex(node, NodeLength(node));
  p.FreePool(node);
}

// Calls visit(index, node) for each node of the size bytes at path before
// its end-of-path node, end-of-instance nodes left out.
template <class Visit>
void ForEachNode(const EFI_DEVICE_PATH_PROTOCOL* path, UINTN size, Visit visit) {
  const UINT8* bytes = reinterpret_cast<const UINT8*>(path);
  UINTN index = 0;
  for (UINTN at = 0; size - at >= DEVICE_PATH_HEADER_LENGTH;) {
    const UINT16 length = NodeLength(bytes + at);
    const bool endOfPath =
        bytes[at] == END_DEVICE_PATH_TYPE && bytes[at + 1] == END_ENTIRE_DEVICE_PATH_SUBTYPE;
    if (length < DEVICE_PATH_HEADER_LENGTH || length > size - at || endOfPath) {
      return;
    }
    if (bytes[at] != END_DEVICE_PATH_TYPE) {
      visit(index++, reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL*>(bytes + at));
    }
    at += length;
  }
}

// Puts the text and frees it.
template <class Sink>
void TakeText(Sink& sink, const DevicePathProtocols& p, CHAR16* text) {
  sink.PutText(text);
  if (text != nullptr) {
    p.FreePool(text);
  }
}

template <class Sink>
void StartLine(Sink& sink, const char* group, UINTN index, const char* what) {
  sink.Put(group);
  sink.Put(" ");
  sink.PutDecimal(index);
  sink.Put(" ");
  sink.Put(what);
}

// For a path of size bytes (found by the caller's own walk): its bytes, our
// size, our text in the four DisplayOnly/AllowShortcuts combinations, the
// full text converted back, and the instance walk.
template <class Sink>
void ReportPath(Sink& sink, const DevicePathProtocols& p, UINTN index,
                const EFI_DEVICE_PATH_PROTOCOL* path, UINTN size) {
  StartLine(sink, "dp", index, "hex ");
  sink.PutHex(path, size);
  sink.EndLine();
  StartLine(sink, "dp", index, "size ");
  sink.PutDecimal(p.Utilities->GetDevicePathSize(path));
  sink.Put(" bytes ");
  sink.PutDecimal(size);
  sink.EndLine();
  for (UINT8 flags = 0; flags < 4; ++flags) {
    const BOOLEAN displayOnly = (flags & 2) != 0 ? TRUE : FALSE;
    const BOOLEAN shortcuts = (flags & 1) != 0 ? TRUE : FALSE;
    StartLine(sink, "dp", index, displayOnly ? "text D" : "text -");
    sink.Put(shortcuts ? "S " : "- ");
    TakeText(sink, p, p.ToText->ConvertDevicePathToText(path, displayOnly, shortcuts));
    sink.EndLine();
  }
  CHAR16* full = p.ToText->ConvertDevicePathToText(path, FALSE, FALSE);
  StartLine(sink, "dp", index, "back ");
  TakePath(sink, p, full == nullptr ? nullptr : p.FromText->ConvertTextToDevicePath(full));
  sink.EndLine();
  if (full != nullptr) {
    p.FreePool(full);
  }
  ForEachNode(path, size, [&](UINTN node, const EFI_DEVICE_PATH_PROTOCOL* at) {
    CHAR16* text = p.ToText->ConvertDeviceNodeToText(at, FALSE, FALSE);
    StartLine(sink, "dp", index, "node ");
    sink.PutDecimal(node);
    sink.Put(" ");
    sink.PutText(text);
    sink.EndLine();
    StartLine(sink, "dp", index, "node-back ");
    sink.PutDecimal(node);
    sink.Put(" ");
    TakeNode(sink, p, text == nullptr ? nullptr : p.FromText->ConvertTextToDeviceNode(text));
    sink.EndLine();
    if (text != nullptr) {
      p.FreePool(text);
    }
  });
  StartLine(sink, "dp", index, "multi ");
  sink.PutDecimal(p.Utilities->IsDevicePathMultiInstance(path));
  sink.EndLine();
  EFI_DEVICE_PATH_PROTOCOL* cursor = const_cast<EFI_DEVICE_PATH_PROTOCOL*>(path);
  for (UINTN instance = 0; cursor != nullptr; ++instance) {
    StartLine(sink, "dp", index, "instance ");
    if (instance == MaxReportedInstances) {
      sink.Put("walk does not end");
      sink.EndLine();
      break;
    }
    sink.PutDecimal(instance);
    UINTN instanceSize = 0;
    EFI_DEVICE_PATH_PROTOCOL* copy = p.Utilities->GetNextDevicePathInstance(&cursor, &instanceSize);
    sink.Put(" size ");
    sink.PutDecimal(instanceSize);
    sink.Put(" ");
    TakePath(sink, p, copy);
    sink.EndLine();
    if (copy == nullptr) {
      break;
    }
  }
}

// Every corpus text to a path and back to text, in two of the forms.
template <class Sink>
void ReportCorpus(Sink& sink, const DevicePathProtocols& p) {
  UINTN index = 0;
  for (const char16_t* text : DevicePathCorpus) {
    EFI_DEVICE_PATH_PROTOCOL* path = p.FromText->ConvertTextToDevicePath(text);
    StartLine(sink, "corpus", index, "hex ");
    PutPath(sink, p, path);
    sink.EndLine();
    StartLine(sink, "corpus", index, "text ");
    TakeText(sink, p, p.ToText->ConvertDevicePathToText(path, FALSE, FALSE));
    sink.EndLine();
    StartLine(sink, "corpus", index, "display ");
    TakeText(sink, p, p.ToText->ConvertDevicePathToText(path, TRUE, TRUE));
    sink.EndLine();
    const UINTN size = path == nullptr ? 0 : p.Utilities->GetDevicePathSize(path);
    ForEachNode(path, size, [&](UINTN node, const EFI_DEVICE_PATH_PROTOCOL* at) {
      StartLine(sink, "corpus", index, "node ");
      sink.PutDecimal(node);
      sink.Put(" ");
      TakeText(sink, p, p.ToText->ConvertDeviceNodeToText(at, FALSE, FALSE));
      sink.EndLine();
    });
    if (path != nullptr) {
      p.FreePool(path);
    }
    ++index;
  }
}

// Bytes from the format fuzzer's corpus, well-formed and not.
struct CorpusBytes {
  const char* Name;
  const UINT8* Bytes;
  UINTN Size;
};

// Copies size bytes to the start of the UnendedPathBytes of scratch and
// fills the rest with 4-byte nodes and no end node, so that a walk past the
// input reads the same bytes in the firmware and on the host.
inline void PlaceInScratch(const UINT8* bytes, UINTN size, UINT8* scratch) {
  for (UINTN at = 0; at < UnendedPathBytes; ++at) {
    static constexpr UINT8 Filler[4] = {0x01, 0x01, 0x04, 0x00};
    scratch[at] = at < size ? bytes[at] : Filler[(at - size) % 4];
  }
}

// Every entry through the to-text calls, the size and the multi-instance
// test, and the full text back to bytes.
template <class Sink>
void ReportBytes(Sink& sink, const DevicePathProtocols& p, const CorpusBytes* entries, UINTN count,
                 UINT8* scratch) {
  for (UINTN index = 0; index < count; ++index) {
    const CorpusBytes& entry = entries[index];
    PlaceInScratch(entry.Bytes, entry.Size < UnendedPathBytes ? entry.Size : UnendedPathBytes,
                   scratch);
    const auto* path = reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL*>(scratch);
    StartLine(sink, "bytes", index, "name ");
    sink.Put(entry.Name);
    sink.Put(" size ");
    sink.PutDecimal(p.Utilities->GetDevicePathSize(path));
    sink.Put(" multi ");
    sink.PutDecimal(p.Utilities->IsDevicePathMultiInstance(path));
    sink.EndLine();
    StartLine(sink, "bytes", index, "text -- ");
    CHAR16* full = p.ToText->ConvertDevicePathToText(path, FALSE, FALSE);
    sink.PutText(full);
    sink.EndLine();
    StartLine(sink, "bytes", index, "text DS ");
    TakeText(sink, p, p.ToText->ConvertDevicePathToText(path, TRUE, TRUE));
    sink.EndLine();
    StartLine(sink, "bytes", index, "node ");
    TakeText(sink, p, p.ToText->ConvertDeviceNodeToText(path, FALSE, FALSE));
    sink.EndLine();
    StartLine(sink, "bytes", index, "back ");
    TakePath(sink, p, full == nullptr ? nullptr : p.FromText->ConvertTextToDevicePath(full));
    sink.EndLine();
    if (full != nullptr) {
      p.FreePool(full);
    }
  }
}

// The inputs of the utility cases.
namespace utility_input {
inline constexpr UINT8 EndOnly[] = {0x7F, 0xFF, 0x04, 0x00};
inline constexpr UINT8 Pci[] = {0x01, 0x01, 0x06, 0x00, 0x02, 0x1F, 0x7F, 0xFF, 0x04, 0x00};
inline constexpr UINT8 TwoInstances[] = {0x02, 0x01, 0x0C, 0x00, 0xD0, 0x41, 0x03, 0x0A, 0x00,
                                         0x00, 0x00, 0x00, 0x7F, 0x01, 0x04, 0x00, 0x01, 0x01,
                                         0x06, 0x00, 0x02, 0x1F, 0x7F, 0xFF, 0x04, 0x00};
inline constexpr UINT8 ZeroLength[] = {0x01, 0x01, 0x00, 0x00, 0x7F, 0xFF, 0x04, 0x00};
inline constexpr UINT8 LengthThree[] = {0x01, 0x01, 0x03, 0x00, 0x7F, 0xFF, 0x04, 0x00};
inline constexpr UINT8 LongEnd[] = {0x7F, 0xFF, 0x08, 0x00, 0xEE, 0xEE, 0xEE, 0xEE};
inline constexpr UINT8 SecondInstanceBroken[] = {0x01, 0x01, 0x06, 0x00, 0x02, 0x1F,
                                                 0x7F, 0x01, 0x04, 0x00, 0x01, 0x01,
                                                 0x00, 0x00, 0x7F, 0xFF, 0x04, 0x00};
} // namespace utility_input

inline const EFI_DEVICE_PATH_PROTOCOL* AsPath(const UINT8* bytes) {
  return reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL*>(bytes);
}

template <class Sink>
void ReportWalk(Sink& sink, const DevicePathProtocols& p, const char* name,
                EFI_DEVICE_PATH_PROTOCOL* start) {
  EFI_DEVICE_PATH_PROTOCOL* cursor = start;
  for (UINTN instance = 0; instance < MaxReportedInstances; ++instance) {
    UINTN size = 99;
    EFI_DEVICE_PATH_PROTOCOL* copy = p.Utilities->GetNextDevicePathInstance(&cursor, &size);
    sink.Put("util next ");
    sink.Put(name);
    sink.Put(" ");
    sink.PutDecimal(instance);
    sink.Put(" size ");
    sink.PutDecimal(size);
    sink.Put(cursor == nullptr ? " last " : " more ");
    TakePath(sink, p, copy);
    sink.EndLine();
    if (copy == nullptr || cursor == nullptr) {
      return;
    }
  }
}

// Every utility on well-formed, null and malformed input, one line each.
// unended is UnendedPathBytes of scratch memory.
template <class Sink>
void ReportUtilities(Sink& sink, const DevicePathProtocols& p, UINT8* unended) {
  using namespace utility_input;
  for (UINTN at = 0; at < UnendedPathBytes; at += 4) {
    unended[at] = 0x01;
    unended[at + 1] = 0x01;
    unended[at + 2] = 0x04;
    unended[at + 3] = 0x00;
  }
  const struct {
    const char* Name;
    const EFI_DEVICE_PATH_PROTOCOL* Path;
  } paths[] = {
      {"null", nullptr},
      {"end-only", AsPath(EndOnly)},
      {"pci", AsPath(Pci)},
      {"two-instances", AsPath(TwoInstances)},
      {"zero-length", AsPath(ZeroLength)},
      {"length-three", AsPath(LengthThree)},
      {"long-end", AsPath(LongEnd)},
      {"second-instance-broken", AsPath(SecondInstanceBroken)},
      {"no-end-in-64k", AsPath(unended)},
  };
  const EFI_DEVICE_PATH_UTILITIES_PROTOCOL& u = *p.Utilities;
  for (const auto& one : paths) {
    sink.Put("util size ");
    sink.Put(one.Name);
    sink.Put(" ");
    sink.PutDecimal(u.GetDevicePathSize(one.Path));
    sink.EndLine();
    sink.Put("util multi ");
    sink.Put(one.Name);
    sink.Put(" ");
    sink.PutDecimal(u.IsDevicePathMultiInstance(one.Path));
    sink.EndLine();
    sink.Put("util duplicate ");
    sink.Put(one.Name);
    sink.Put(" ");
    TakePath(sink, p, u.DuplicateDevicePath(one.Path));
    sink.EndLine();
    sink.Put("util to-text ");
    sink.Put(one.Name);
    sink.Put(" ");
    TakeText(sink, p, p.ToText->ConvertDevicePathToText(one.Path, FALSE, FALSE));
    sink.EndLine();
    ReportWalk(sink, p, one.Name, const_cast<EFI_DEVICE_PATH_PROTOCOL*>(one.Path));
    for (const auto& other : paths) {
      const struct {
        const char* Name;
        EFI_DEVICE_PATH_PROTOCOL* Result;
      } appends[] = {
          {"append-path", u.AppendDevicePath(one.Path, other.Path)},
          {"append-node", u.AppendDeviceNode(one.Path, other.Path)},
          {"append-instance", u.AppendDevicePathInstance(one.Path, other.Path)},
      };
      for (const auto& append : appends) {
        sink.Put("util ");
        sink.Put(append.Name);
        sink.Put(" ");
        sink.Put(one.Name);
        sink.Put(" ");
        sink.Put(other.Name);
        sink.Put(" ");
        TakePath(sink, p, append.Result);
        sink.EndLine();
      }
    }
  }
  EFI_DEVICE_PATH_PROTOCOL** noCursor = nullptr;
  UINTN size = 99;
  sink.Put("util next null-cursor ");
  TakePath(sink, p, u.GetNextDevicePathInstance(noCursor, &size));
  sink.Put(" size ");
  sink.PutDecimal(size);
  sink.EndLine();
  sink.Put("util node-to-text null ");
  TakeText(sink, p, p.ToText->ConvertDeviceNodeToText(nullptr, FALSE, FALSE));
  sink.EndLine();
  sink.Put("util node-to-text zero-length ");
  TakeText(sink, p, p.ToText->ConvertDeviceNodeToText(AsPath(ZeroLength), FALSE, FALSE));
  sink.EndLine();
  sink.Put("util from-text null ");
  TakePath(sink, p, p.FromText->ConvertTextToDevicePath(nullptr));
  sink.Put(" node ");
  TakeNode(sink, p, p.FromText->ConvertTextToDeviceNode(nullptr));
  sink.EndLine();
  sink.Put("util from-text unknown-name ");
  TakePath(sink, p, p.FromText->ConvertTextToDevicePath(u"PciRoot(0x0)/Pcie(0x1)"));
  sink.EndLine();
  sink.Put("util from-text node ");
  TakeNode(sink, p, p.FromText->ConvertTextToDeviceNode(u"Pci(0x1F,0x2)"));
  sink.Put(" two-nodes ");
  TakeNode(sink, p, p.FromText->ConvertTextToDeviceNode(u"Pci(0x1F,0x2)/Pci(0x0,0x0)"));
  sink.EndLine();
  const UINT16 lengths[] = {0, 3, 4, 9, 0xFFFF};
  for (const UINT16 length : lengths) {
    EFI_DEVICE_PATH_PROTOCOL* node = u.CreateDeviceNode(0x03, 0x0B, length);
    sink.Put("util create-node ");
    sink.PutDecimal(length);
    sink.Put(" ");
    if (node == nullptr) {
      sink.Put("null");
    } else {
      // The header and up to 12 bytes of the zero fill.
      sink.PutHex(node, length < 16 ? length : 16);
      p.FreePool(node);
    }
    sink.EndLine();
  }
}

} // namespace qemutest
