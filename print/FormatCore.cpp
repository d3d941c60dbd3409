#include "lib/text/TextLength.h"
#include "print/Conversions.h"
#include "print/Format.h"
#include "print/FormatField.h"

namespace {

constexpr UINT8 NullStringText[] = "<null string>";
constexpr UINT8 LineBreakText[] = "\r\n";

// Characters below '%' that are plain (not 0, line feed or carriage return);
// every character above '%' is plain.
constexpr UINT64 PlainBelowPercent =
    ((1ULL << '%') - 1) & ~((1ULL << 0) | (1ULL << '\n') | (1ULL << '\r'));

constexpr bool IsPlainCharacter(UINT32 character) {
  return character > '%' || ((PlainBelowPercent >> character) & 1) != 0;
}

// Sends the run of plain characters at position to output and returns the
// position after it. A run is as many one-character elements; once the
// buffer is full the rest of the run is not needed.
template <typename FormatChar, typename Output>
const FormatChar* EmitPlainRun(const FormatChar* position, Output& output) {
  if constexpr (!Output::Writes) {
    const FormatChar* start = position;
    while (IsPlainCharacter(*position)) {
      ++position;
    }
    output.Add(static_cast<UINT64>(position - start));
  } else {
    constexpr UINTN CharSize = Output::CharacterSize;
    UINT8* out = output.Position;
    for (UINT64 room = output.Room(); room != 0 && IsPlainCharacter(*position); --room) {
      StoreOutputChar<CharSize>(out, static_cast<UINT16>(*position++));
      out += CharSize;
    }
    output.Position = out;
  }
  return position;
}

// The text of a line break starting at position ("\r\n", or "\r" for a
// carriage return not followed by a line feed); returns its length and
// advances position past the element.
template <typename FormatChar>
UINT64 ReadLineBreak(const FormatChar*& position) {
  const UINT32 first = position[0];
  const UINT32 second = position[1];
  if (first == '\n') {
    position += second == '\r' ? 2 : 1;
    return 2;
  }
  if (second == '\n') {
    position += 2;
    return 2;
  }
  position += 1;
  return 1;
}

// A text length cut to the precision when one was given.
UINT64 CapAtPrecision(const FieldSpec& spec, UINT64 length) {
  return (spec.Flags & FlagPrecisionGiven) != 0 && spec.Precision < length ? spec.Precision
                                                                           : length;
}

// One %-element, position at the character after the %. Returns the
// position after the element; at the format's terminator when the format
// ended inside the element.
template <typename FormatChar, typename Output>
const FormatChar* EmitSpecification(const FormatChar* position, UINTN callerFlags,
                                    ArgumentCursor& arguments, Output& output) {
  FieldSpec spec = FreshFieldSpec(callerFlags);
  position = ParseSpecification(position, spec, arguments);
  const UINT32 conversion = *position;
  switch (conversion) {
  case 0:
    // The format ended: only the width, as spaces.
    EmitTextField(output, spec, 0, LineBreakText, 0, false);
    return position;
  case 'a':
  case 's':
  case 'S': {
    bool wide = conversion != 'a';
    const UINT8* text = reinterpret_cast<const UINT8*>(static_cast<UINTN>(arguments.Take()));
    if (text == nullptr) {
      text = NullStringText;
      wide = false;
    }
    if constexpr (Output::Writes) {
      // Without width or precision the text is its own field: copy it in
      // one pass instead of measuring it first.
      if ((spec.Flags & (FlagWidthGiven | FlagPrecisionGiven)) == 0) {
        if (wide) {
          output.PutWideUntilZero(text, TextBound);
        } else {
          output.PutAsciiUntilZero(text, TextBound);
        }
        return position + 1;
      }
    }
    const UINT64 limit = TextLimit(spec);
    const UINT64 length = wide ? WideLengthWithin(text, limit) : AsciiLengthWithin(text, limit);
    // Without a precision a string's content width is its length alone.
    EmitTextField(output, spec, (spec.Flags & FlagPrecisionGiven) != 0 ? spec.Precision : 0, text,
                  length, wide);
    return position + 1;
  }
  case 'c': {
    UINT8 unit[2];
    const UINT16 character = static_cast<UINT16>(arguments.Take());
    WriteUnaligned16(unit, character);
    EmitTextField(output, spec, spec.Precision, unit, CapAtPrecision(spec, character != 0 ? 1 : 0),
                  true);
    return position + 1;
  }
  case 'd':
  case 'u':
  case 'x':
  case 'X':
  case 'p': {
    NumberText number;
    BuildNumberText(conversion, arguments.Take(), spec, number);
    EmitNumberField(output, spec, number);
    return position + 1;
  }
  case 'g':
  case 't':
  case 'r': {
    ScratchText scratch;
    const UINT64 slot = arguments.Take();
    const ConversionText text = conversion == 'g'   ? GuidConversionText(slot, scratch)
                                : conversion == 't' ? TimeConversionText(slot, scratch)
                                                    : StatusConversionText(slot, scratch);
    EmitTextField(output, spec, spec.Precision, reinterpret_cast<const UINT8*>(text.Text),
                  CapAtPrecision(spec, text.Length), false);
    return position + 1;
  }
  case '\n':
  case '\r': {
    const UINT64 length = ReadLineBreak(position);
    EmitTextField(output, spec, spec.Precision, LineBreakText, CapAtPrecision(spec, length), false);
    return position;
  }
  default: {
    // A conversion character outside the table prints itself.
    UINT8 unit[2];
    WriteUnaligned16(unit, static_cast<UINT16>(conversion));
    EmitTextField(output, spec, spec.Precision, unit, CapAtPrecision(spec, 1), true);
    return position + 1;
  }
  }
}

// The element loop: plain runs, line breaks and specifications until the
// terminator, or until a buffer is full.
template <typename FormatChar, typename Output>
void EmitElements(const FormatChar* position, UINTN callerFlags, ArgumentCursor& arguments,
                  Output& output) {
  for (;;) {
    position = EmitPlainRun(position, output);
    const UINT32 character = *position;
    if (character == 0 || output.Full()) {
      return;
    }
    if (character == '%') {
      position = EmitSpecification(position + 1, callerFlags, arguments, output);
    } else {
      const UINT64 length = ReadLineBreak(position);
      EmitTextField(output, FreshFieldSpec(callerFlags), 1, LineBreakText, length, false);
    }
  }
}

template <typename FormatChar>
UINT64 FormatWith(void* buffer, UINT64 size, UINTN flags, const FormatChar* format,
                  ArgumentList arguments) {
  ArgumentCursor cursor{arguments, 0};
  if ((flags & CountOnly) != 0) {
    CountingOutput output{0};
    EmitElements(format, flags, cursor, output);
    return output.Count;
  }
  UINT8* const start = static_cast<UINT8*>(buffer);
  if ((flags & WideOutput) != 0) {
    BoundedOutput<2> output{start, start + (size - 1) * 2};
    EmitElements(format, flags, cursor, output);
    StoreOutputChar<2>(output.Position, 0);
    return static_cast<UINT64>(output.Position - start) / 2;
  }
  BoundedOutput<1> output{start, start + (size - 1)};
  EmitElements(format, flags, cursor, output);
  StoreOutputChar<1>(output.Position, 0);
  return static_cast<UINT64>(output.Position - start);
}

} // namespace

UINT64 FormatCore(void* buffer, UINT64 size, UINTN flags, const void* format,
                  ArgumentList arguments) {
  // A count-only call never writes, so its buffer and size play no part
  // beyond the size check.
  const bool countOnly = (flags & CountOnly) != 0;
  if (format == nullptr || size > TextBound || (!countOnly && (size == 0 || buffer == nullptr))) {
    return 0;
  }
  if ((flags & WideFormat) != 0) {
    const CHAR16* wideFormat = static_cast<const CHAR16*>(format);
    if (TextLengthBounded(wideFormat, TextBound + 1) > TextBound) {
      return 0;
    }
    return FormatWith(buffer, size, flags, wideFormat, arguments);
  }
  const CHAR8* asciiFormat = static_cast<const CHAR8*>(format);
  if (AsciiTextLength(asciiFormat) > TextBound) {
    return 0;
  }
  return FormatWith(buffer, size, flags, reinterpret_cast<const UINT8*>(asciiFormat), arguments);
}
