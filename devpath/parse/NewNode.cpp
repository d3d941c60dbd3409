#include "devpath/parse/NewNode.h"

#include "devpath/parse/NodeArena.h"
#include "lib/memory/Bytes.h"
#include "lib/memory/Pool.h"
#include "lib/memory/Unaligned.h"

namespace {

// Zero-fills the length bytes at bytes (null: none) and sets the header.
EFI_DEVICE_PATH_PROTOCOL* SetNodeHeader(void* bytes, UINT8 type, UINT8 subType, UINT16 length) {
  auto* node = static_cast<EFI_DEVICE_PATH_PROTOCOL*>(bytes);
  if (node == nullptr) {
    return nullptr;
  }
  ZeroBytes(node, length);
  node->Type = type;
  node->SubType = subType;
  WriteUnaligned16(node->Length, length);
  return node;
}

// Bytes of node per character of text. Every common node takes at most the
// usual density (Pci(0x1F,0x2) is 6 bytes for its 14 characters with the
// separator, a file path 2 bytes per character and 6), so a path of common
// nodes fits the first planned block. No node takes more than the most
// (HD() is 42 bytes for 5 characters, an end-of-instance node 4 bytes for its
// ","), and the end node comes on top.
constexpr UINTN UsualBytesPerCharacter = 2;
constexpr UINTN UsualSlack = 64;
constexpr UINTN MostBytesPerCharacter = 11;
constexpr UINTN MostSlack = 2 * DEVICE_PATH_HEADER_LENGTH;

// The length of the text, four characters a step: each is read only once the
// one before it is known not to be the terminator.
UINTN RestLength(const CHAR16* rest) {
  UINTN length = 0;
  for (;; length += 4) {
    if (rest[length] == 0) {
      return length;
    }
    if (rest[length + 1] == 0) {
      return length + 1;
    }
    if (rest[length + 2] == 0) {
      return length + 2;
    }
    if (rest[length + 3] == 0) {
      return length + 3;
    }
  }
}

// The capacity the next growth tries first.
UINTN NextArenaCapacity(NodeArena* arena) {
  if (!arena->Measured && arena->Rest != nullptr) {
    arena->Measured = true;
    const UINTN rest = RestLength(arena->Rest);
    arena->Planned = arena->Size + MostBytesPerCharacter * rest + MostSlack;
    const UINTN usual = arena->Size + UsualBytesPerCharacter * rest + UsualSlack;
    if (usual > arena->Capacity) {
      return usual;
    }
  }
  if (arena->Planned > arena->Capacity) {
    return arena->Planned;
  }
  return 2 * arena->Capacity;
}

} // namespace

bool ReserveNodeArena(NodeArena* arena, UINTN extra) {
  if (arena->Capacity - arena->Size >= extra) {
    return true;
  }
  UINTN capacity = NextArenaCapacity(arena);
  while (capacity - arena->Size < extra) {
    capacity = capacity < DEVICE_PATH_HEADER_LENGTH ? DEVICE_PATH_HEADER_LENGTH : 2 * capacity;
  }
  auto* bytes = static_cast<UINT8*>(PoolGrow(arena->Size, capacity, arena->Bytes));
  if (bytes == nullptr) {
    return false;
  }
  arena->Bytes = bytes;
  arena->Capacity = capacity;
  return true;
}

EFI_DEVICE_PATH_PROTOCOL* NewNode(UINT8 type, UINT8 subType, UINT16 length) {
  if (length < DEVICE_PATH_HEADER_LENGTH) {
    return nullptr;
  }
  return SetNodeHeader(PoolAlloc(length), type, subType, length);
}

EFI_DEVICE_PATH_PROTOCOL* NewNodeAtEnd(NodeArena* path, UINT8 type, UINT8 subType, UINT16 length) {
  if (length < DEVICE_PATH_HEADER_LENGTH ||
      (path->Capacity - path->Size < length && !ReserveNodeArena(path, length))) {
    return nullptr;
  }
  return SetNodeHeader(path->Bytes + path->Size, type, subType, length);
}

EFI_DEVICE_PATH_PROTOCOL* NewSizedNode(UINT8 type, UINT8 subType, UINTN length) {
  if (length > DEVICE_PATH_NODE_MAX_LENGTH) {
    return nullptr;
  }
  return NewNode(type, subType, static_cast<UINT16>(length));
}
