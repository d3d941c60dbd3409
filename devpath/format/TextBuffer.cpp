#include "devpath/format/TextBuffer.h"

#include "driver/ModuleGlobals.h"
#include "lib/memory/Pool.h"

void MarkTextBufferFailed(TextBuffer* buffer) {
  if (buffer->Text != nullptr) {
    ModuleBootServices->FreePool(buffer->Text);
  }
  buffer->Text = nullptr;
  buffer->CharCount = 0;
  buffer->Capacity = TextBufferFailedCapacity;
}

namespace {

// Moves the text into a zero-filled block of capacity bytes. False (buffer
// failed) without memory.
bool GrowTextBlock(TextBuffer* buffer, UINT64 capacity) {
  CHAR16* grown = static_cast<CHAR16*>(PoolRealloc(buffer->CharCount * 2, capacity, buffer->Text));
  if (grown == nullptr) {
    MarkTextBufferFailed(buffer);
    return false;
  }
  buffer->Text = grown;
  buffer->Capacity = capacity;
  return true;
}

// Makes room for count more characters and the terminator. When
// (CharCount + count) * 2 + 2 bytes do not fit, the block becomes
// (CharCount + 2 + 2 * count) * 2 bytes: room for the text and twice the new
// piece. False (buffer failed) without memory.
bool ReserveText(TextBuffer* buffer, UINT64 count) {
  const UINT64 needed = (buffer->CharCount + count) * 2 + 2;
  if (needed <= buffer->Capacity) {
    return true;
  }
  return GrowTextBlock(buffer, (buffer->CharCount + 2 + 2 * count) * 2);
}

} // namespace

bool ReserveTextRoom(TextBuffer* buffer, UINT64 count) {
  if (TextBufferFailed(buffer)) {
    return false;
  }
  const UINT64 needed = (buffer->CharCount + count) * 2 + 2;
  if (needed <= buffer->Capacity) {
    return true;
  }
  return GrowTextBlock(buffer, needed > 2 * buffer->Capacity ? needed : 2 * buffer->Capacity);
}

CHAR16* AppendTextCharacter(TextBuffer* buffer, CHAR16 character) {
  if (TextBufferFailed(buffer) || !ReserveText(buffer, 1)) {
    return nullptr;
  }
  buffer->Text[buffer->CharCount] = character;
  buffer->CharCount += 1;
  buffer->Text[buffer->CharCount] = 0;
  return buffer->Text;
}

CHAR16* AppendFormattedList(TextBuffer* buffer, const CHAR16* format, ArgumentList arguments) {
  if (TextBufferFailed(buffer)) {
    return nullptr;
  }
  const UINT64 count =
      FormatCore(nullptr, 0, CountOnly | WideFormat | WideOutput, format, arguments);
  if (!ReserveText(buffer, count)) {
    return nullptr;
  }
  // The room handed to the engine is exactly the text and its terminator: the
  // rest of a large block could exceed the engine's size bound and be refused.
  const UINT64 written = FormatCore(buffer->Text + buffer->CharCount, count + 1,
                                    WideFormat | WideOutput, format, arguments);
  if (written != count) {
    MarkTextBufferFailed(buffer);
    return nullptr;
  }
  buffer->CharCount += count;
  return buffer->Text;
}
