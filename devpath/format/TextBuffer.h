// The growing CHAR16 text that every node formatter appends to.
#pragma once

#include "print/Format.h"
#include "uefi/Uefi.h"

// How a TextBuffer grows.
enum TextGrowth : UINT8 {
  // Each append measures its piece with the engine, grows the block when it
  // does not fit to room for the text and twice the piece (PoolRealloc, so
  // everything beyond the text is zero), then writes it: AppendFormatted's
  // own rule.
  TextGrowthExact = 0,
  // For an owner that appends many pieces (the whole-path formatter): each
  // append writes its piece straight into the spare room with one engine
  // pass, and only a piece that does not fit is measured and the block at
  // least doubled, by a copy into a fresh block that is not zero-filled. The
  // text is always ended by its zero; the bytes beyond it are unspecified.
  TextGrowthGeometric,
};

// A text in a pool block. A new TextBuffer is all zero (exact growth); its
// owner frees Text with FreePool. Once an allocation has failed the buffer is
// "failed": Text is null, CharCount 0 and Capacity TextBufferFailedCapacity,
// the earlier text has been freed, and every later append does nothing, so a
// partial text is never mistaken for a complete one.
struct TextBuffer {
  CHAR16* Text;
  UINT64 CharCount;
  UINT64 Capacity;
  TextGrowth Growth;
};

inline constexpr UINT64 TextBufferFailedCapacity = 0xFFFFFFFFFFFFFFFFULL;

// True once an append (or a formatter's own copy) could not get memory.
inline bool TextBufferFailed(const TextBuffer* buffer) {
  return buffer->Text == nullptr && buffer->Capacity == TextBufferFailedCapacity;
}

// Frees the text and puts the buffer into the failed state.
void MarkTextBufferFailed(TextBuffer* buffer);

// Appends the text of a CHAR16 format and its argument slots. With exact
// growth the text is measured with the engine's count-only pass, the block
// grown if needed, and the text written with a second pass over the same
// arguments; a growth makes room for the text and twice the new piece. With
// geometric growth see TextGrowthGeometric. Returns Text after the append:
// null when the buffer is (or has just become) failed.
CHAR16* AppendFormattedList(TextBuffer* buffer, const CHAR16* format, ArgumentList arguments);

// Makes room for at least count more characters and the terminator, at least
// doubling the block when it grows (zero-filled beyond the text with exact
// growth, not with geometric growth). A caller that appends many pieces (the
// whole-path formatter) reserves ahead with it, so a long text is copied only
// O(1) times per character. False once the buffer is failed.
bool ReserveTextRoom(TextBuffer* buffer, UINT64 count);

// Appends one character (a separator) with the same growth rule and failure
// behaviour as AppendFormatted, without a pass through the print engine.
CHAR16* AppendTextCharacter(TextBuffer* buffer, CHAR16 character);

// AppendFormattedList for a format known to be terminated within TextBound
// characters (a literal checked at compile time): the same result, without
// the engine measuring the format on each pass.
CHAR16* AppendCheckedFormatList(TextBuffer* buffer, const CHAR16* format, ArgumentList arguments);

// AppendFormattedList for a literal format, checked at compile time against
// the arguments, each widened into a 64-bit slot as the print engine's
// entries do.
template <typename... Args>
CHAR16* AppendFormatted(TextBuffer* buffer, WideCheckedFormat<Args...> format, Args... args) {
  const UINT64 slots[sizeof...(Args) + 1] = {ToFormatSlot(args)..., 0};
  return AppendCheckedFormatList(buffer, format.Text, ArgumentList{slots, sizeof...(Args)});
}
