#include "print/FormatCore.h"

#include "lib/text/TextLength.h"
#include "print/BoundedTextLength.h"
#include "print/FieldText.h"
#include "print/FormatOutput.h"
#include "print/FormatSpecification.h"

namespace {

// The fields of %c, %g, %t, %r, line breaks and the rest, kept out of the
// element loop so that its registers and stack frame serve numbers and
// strings.
template <typename Output>
[[gnu::noinline]] void EmitOtherField(Output& output, const FormatSpecification& spec,
                                      ArgumentCursor& arguments) {
  FieldStorage storage;
  const FieldText field = ConvertOther(spec, arguments, storage);
  output.PutField(spec, field, LayOutField(spec, field.Precision, field.Length));
}

// Converts one parsed element into its field text, lays the field out and
// hands it to the output. Each kind of conversion has its own path, so that
// the compiler keeps a number's or a string's field in registers. A string
// with neither width nor precision is its own field: a writing output
// copies it in one pass instead of measuring it first.
template <typename Output>
[[gnu::always_inline]] inline void EmitField(Output& output, const FormatSpecification& spec,
                                             ArgumentCursor& arguments) {
  const ConversionTraits traits = TraitsOfConversion(spec.Conversion);
  switch (traits.Class) {
  case ConversionClass::Number: {
    const FieldText field = ConvertNumber(spec, traits, arguments.Take());
    output.PutField(spec, field, LayOutField(spec, field.Precision, field.Length));
    return;
  }
  case ConversionClass::AsciiString:
  case ConversionClass::WideString: {
    FieldText field =
        ConvertString(spec, arguments.Take(), traits.Class == ConversionClass::WideString);
    if constexpr (Output::Writes) {
      if ((spec.Flags & (FlagWidthGiven | FlagPrecisionGiven)) == 0) {
        output.PutStringUntilZero(field);
        return;
      }
    }
    MeasureFieldText(field);
    output.PutField(spec, field, LayOutField(spec, field.Precision, field.Length));
    return;
  }
  case ConversionClass::Other:
    EmitOtherField(output, spec, arguments);
    return;
  }
}

// The element loop: plain runs, line breaks and % elements until the
// terminator, or until a buffer is full.
template <typename FormatChar, typename Output>
[[gnu::noinline]] void EmitElements(const FormatChar* position, ArgumentCursor& arguments,
                                    Output& output) {
  for (;;) {
    position = output.PutPlainRun(position);
    const UINT32 character = *position;
    if (character == 0 || output.Full()) {
      return;
    }
    FormatSpecification spec = FreshSpecification();
    if (character != '%') {
      position = ReadLineBreak(position, spec.Conversion);
    } else if (TraitsOfConversion(position[1]).Class != ConversionClass::Other) {
      // The usual element: a number or string conversion right after the %,
      // which the parser would read with every field left fresh.
      spec.Conversion = position[1];
      position += 2;
    } else {
      position = ParseSpecification(position + 1, spec, arguments);
    }
    EmitField(output, spec, arguments);
  }
}

template <typename FormatChar>
UINT64 FormatWith(void* buffer, UINT64 size, UINTN flags, const FormatChar* format,
                  ArgumentList arguments) {
  ArgumentCursor cursor{arguments, 0};
  if ((flags & CountOnly) != 0) {
    CountingOutput output{0};
    EmitElements(format, cursor, output);
    return output.Count;
  }
  UINT8* const start = static_cast<UINT8*>(buffer);
  if ((flags & WideOutput) != 0) {
    BoundedOutput<2> output{start, start + (size - 1) * 2};
    EmitElements(format, cursor, output);
    StoreOutputChar<2>(output.Position, 0);
    return static_cast<UINT64>(output.Position - start) / 2;
  }
  BoundedOutput<1> output{start, start + (size - 1)};
  EmitElements(format, cursor, output);
  StoreOutputChar<1>(output.Position, 0);
  return static_cast<UINT64>(output.Position - start);
}

// The entry checks on everything but the format's length.
bool CallRefused(const void* buffer, UINT64 size, UINTN flags, const void* format) {
  // A count-only call never writes, so its buffer and size play no part
  // beyond the size check.
  const bool countOnly = (flags & CountOnly) != 0;
  return format == nullptr || size > TextBound || (!countOnly && (size == 0 || buffer == nullptr));
}

UINT64 FormatMeasured(void* buffer, UINT64 size, UINTN flags, const void* format,
                      ArgumentList arguments) {
  if ((flags & WideFormat) != 0) {
    return FormatWith(buffer, size, flags, static_cast<const CHAR16*>(format), arguments);
  }
  return FormatWith(buffer, size, flags, static_cast<const UINT8*>(format), arguments);
}

} // namespace

UINT64 FormatCore(void* buffer, UINT64 size, UINTN flags, const void* format,
                  ArgumentList arguments) {
  if (CallRefused(buffer, size, flags, format)) {
    return 0;
  }
  const UINT64 formatLength =
      (flags & WideFormat) != 0
          ? TextLengthBounded(static_cast<const CHAR16*>(format), TextBound + 1)
          : AsciiTextLength(static_cast<const CHAR8*>(format));
  if (formatLength > TextBound) {
    return 0;
  }
  return FormatMeasured(buffer, size, flags, format, arguments);
}

UINT64 FormatCoreMeasuredFormat(void* buffer, UINT64 size, UINTN flags, const void* format,
                                ArgumentList arguments) {
  if (CallRefused(buffer, size, flags, format)) {
    return 0;
  }
  return FormatMeasured(buffer, size, flags, format, arguments);
}
