#include "devpath/parse/NewNode.h"

#include "driver/ModuleGlobals.h"
#include "lib/memory/Bytes.h"
#include "lib/memory/Pool.h"
#include "lib/memory/Unaligned.h"

EFI_DEVICE_PATH_PROTOCOL* NewNode(UINT8 type, UINT8 subType, UINT16 length) {
  if (length < DEVICE_PATH_HEADER_LENGTH) {
    return nullptr;
  }
  auto* node = static_cast<EFI_DEVICE_PATH_PROTOCOL*>(PoolAlloc(length));
  if (node == nullptr) {
    return nullptr;
  }
  ZeroBytes(node, length);
  node->Type = type;
  node->SubType = subType;
  WriteUnaligned16(node->Length, length);
  return node;
}

EFI_DEVICE_PATH_PROTOCOL* NewSizedNode(UINT8 type, UINT8 subType, UINTN length) {
  if (length > DEVICE_PATH_NODE_MAX_LENGTH) {
    return nullptr;
  }
  return NewNode(type, subType, static_cast<UINT16>(length));
}

void FreePoolBlock(void* block) {
  ModuleBootServices->FreePool(block);
}
