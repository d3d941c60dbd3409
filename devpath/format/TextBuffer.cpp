#include "devpath/format/TextBuffer.h"

#include "lib/memory/Pool.h"
#include "lib/text/TextLength.h"

void MarkTextBufferFailed(TextBuffer* buffer) {
  PoolFree(buffer->Text);
  buffer->Text = nullptr;
  buffer->CharCount = 0;
  buffer->Capacity = TextBufferFailedCapacity;
}

namespace {

// Moves the text into a block of capacity bytes: zero-filled beyond the text
// with exact growth (PoolRealloc), a plain copy of the text and its zero with
// geometric growth. False (buffer failed) without memory.
bool GrowTextBlock(TextBuffer* buffer, UINT64 capacity) {
  CHAR16* grown = nullptr;
  if (buffer->Growth == TextGrowthExact) {
    grown = static_cast<CHAR16*>(PoolRealloc(buffer->CharCount * 2, capacity, buffer->Text));
  } else {
    // The text and its zero, so the moved (or new, empty) text is still
    // ended.
    const bool moved = buffer->Text != nullptr;
    grown = static_cast<CHAR16*>(PoolGrow(buffer->CharCount * 2 + 2, capacity, buffer->Text));
    if (grown != nullptr && !moved) {
      grown[0] = 0;
    }
  }
  if (grown == nullptr) {
    MarkTextBufferFailed(buffer);
    return false;
  }
  buffer->Text = grown;
  buffer->Capacity = capacity;
  return true;
}

// The bytes that count more characters and the terminator take.
UINT64 NeededBytes(const TextBuffer* buffer, UINT64 count) {
  return (buffer->CharCount + count) * 2 + 2;
}

// Grows a block that does not hold needed bytes to at least needed and at
// least twice its size. False (buffer failed) without memory.
bool ReserveDoubling(TextBuffer* buffer, UINT64 needed) {
  if (needed <= buffer->Capacity) {
    return true;
  }
  return GrowTextBlock(buffer, needed > 2 * buffer->Capacity ? needed : 2 * buffer->Capacity);
}

// Makes room for count more characters and the terminator. With exact
// growth, when they do not fit the block becomes (CharCount + 2 + 2 * count)
// * 2 bytes: room for the text and twice the new piece; with geometric growth
// it at least doubles. False (buffer failed) without memory.
bool ReserveText(TextBuffer* buffer, UINT64 count) {
  const UINT64 needed = NeededBytes(buffer, count);
  if (buffer->Growth == TextGrowthGeometric) {
    return ReserveDoubling(buffer, needed);
  }
  if (needed <= buffer->Capacity) {
    return true;
  }
  return GrowTextBlock(buffer, (buffer->CharCount + 2 + 2 * count) * 2);
}

// The engine entry an append calls: FormatCore, or for a format checked at
// compile time FormatCoreMeasuredFormat, which skips measuring the format.
typedef UINT64 (*FormatEntry)(void* buffer, UINT64 size, UINTN flags, const void* format,
                              ArgumentList arguments);

// One engine pass into the spare room of a geometric buffer. True when the
// whole piece fitted and was appended; false when it may have been cut short,
// and the caller appends it by measuring first. The engine refuses a size
// above TextBound, so the room offered stops there.
bool TryWriteInPlace(TextBuffer* buffer, FormatEntry engine, const CHAR16* format,
                     ArgumentList arguments) {
  if (buffer->Growth != TextGrowthGeometric || buffer->Text == nullptr) {
    return false;
  }
  UINT64 room = buffer->Capacity / 2 - buffer->CharCount;
  if (room > TextBound) {
    room = TextBound;
  }
  if (room < 2) {
    return false;
  }
  const UINT64 written =
      engine(buffer->Text + buffer->CharCount, room, WideFormat | WideOutput, format, arguments);
  if (written + 1 >= room) {
    return false;
  }
  buffer->CharCount += written;
  return true;
}

// An append (see AppendFormattedList) through the given engine entry.
CHAR16* AppendWithEngine(TextBuffer* buffer, FormatEntry engine, const CHAR16* format,
                         ArgumentList arguments) {
  if (TextBufferFailed(buffer)) {
    return nullptr;
  }
  if (TryWriteInPlace(buffer, engine, format, arguments)) {
    return buffer->Text;
  }
  const UINT64 count = engine(nullptr, 0, CountOnly | WideFormat | WideOutput, format, arguments);
  if (!ReserveText(buffer, count)) {
    return nullptr;
  }
  // The room handed to the engine is exactly the text and its terminator: the
  // rest of a large block could exceed the engine's size bound and be refused.
  const UINT64 written = engine(buffer->Text + buffer->CharCount, count + 1,
                                WideFormat | WideOutput, format, arguments);
  if (written != count) {
    MarkTextBufferFailed(buffer);
    return nullptr;
  }
  buffer->CharCount += count;
  return buffer->Text;
}

} // namespace

bool ReserveTextRoom(TextBuffer* buffer, UINT64 count) {
  if (TextBufferFailed(buffer)) {
    return false;
  }
  return ReserveDoubling(buffer, NeededBytes(buffer, count));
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
  return AppendWithEngine(buffer, FormatCore, format, arguments);
}

CHAR16* AppendCheckedFormatList(TextBuffer* buffer, const CHAR16* format, ArgumentList arguments) {
  return AppendWithEngine(buffer, FormatCoreMeasuredFormat, format, arguments);
}
