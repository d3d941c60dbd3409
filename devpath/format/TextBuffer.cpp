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

// Makes room for count more characters and the terminator by the growth rule:
// when (CharCount + count) * 2 + 2 bytes do not fit, the block becomes
// (CharCount + 2 + 2 * count) * 2 bytes. False (buffer failed) without memory.
bool ReserveText(TextBuffer* buffer, UINT64 count) {
  const UINT64 needed = (buffer->CharCount + count) * 2 + 2;
  if (needed <= buffer->Capacity) {
    return true;
  }
  const UINT64 capacity = (buffer->CharCount + 2 + 2 * count) * 2;
  CHAR16* grown = static_cast<CHAR16*>(PoolRealloc(buffer->CharCount * 2, capacity, buffer->Text));
  if (grown == nullptr) {
    MarkTextBufferFailed(buffer);
    return false;
  }
  buffer->Text = grown;
  buffer->Capacity = capacity;
  return true;
}

} // namespace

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
