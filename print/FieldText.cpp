/*
 * Turns conversions that are neither numbers nor strings into a field's text, and settles the
 * length of string fields. ConvertOther takes at most one argument slot and returns a FieldText
 * that may point into the caller's storage, so storage must outlive the field. MeasureFieldText
 * completes what ConvertString leaves open, the distance to the terminating zero.
 */
#include "print/FieldText.h"

#include "lib/memory/Unaligned.h"
#include "lib/text/TextLength.h"
#include "print/FormatArguments.h"

namespace {

// Every number and string conversion of the converter's table takes an
// argument in the compile-time check's table too.
constexpr bool ConversionTablesAgree() {
  for (const ConversionTraitsRow& row : ConversionTraitsRows) {
    // Only this direction is checked: c, g, t and r take arguments but have no traits row.
    if (AcceptedArgumentKinds(static_cast<UINT32>(row.Conversion)) == 0) {
      return false;
    }
  }
  return true;
}
static_assert(ConversionTablesAgree());

constexpr UINT8 LineBreakText[] = "\r\n";

// A text length cut to the precision when one was given.
UINT64 CapAtPrecision(const FormatSpecification& spec, UINT64 length) {
  // Precision 3 cuts 7 characters to 3; precision 10 leaves 7, and LayOutField then fills the
  // other 3 with spaces.
  return (spec.Flags & FlagPrecisionGiven) != 0 && spec.Precision < length ? spec.Precision
                                                                           : length;
}

// A one-character CHAR16 text in storage.
FieldText CharacterField(const FormatSpecification& spec, UINT16 character, UINT64 length,
                         FieldStorage& storage) {
  WriteUnaligned16(storage.Unit, character);
  return TextField(FieldKind::WideText, storage.Unit, CapAtPrecision(spec, length), spec.Precision);
}

} // namespace

void MeasureFieldText(FieldText& field) {
  if (field.Kind == FieldKind::AsciiString) {
    // Length holds the read limit on entry and the measured length afterwards; the changed Kind
    // makes a second call do nothing.
    field.Length = AsciiLengthWithin(field.Text, field.Length);
    field.Kind = FieldKind::AsciiText;
  } else if (field.Kind == FieldKind::WideString) {
    field.Length = WideLengthWithin(field.Text, field.Length);
    field.Kind = FieldKind::WideText;
  }
}

FieldText ConvertOther(const FormatSpecification& spec, ArgumentCursor& arguments,
                       FieldStorage& storage) {
  switch (spec.Conversion) {
  case 0:
    // The format ended: only the width, as spaces.
    return TextField(FieldKind::AsciiText, LineBreakText, 0, 0);
  case 'c': {
    const UINT16 character = static_cast<UINT16>(arguments.Take());
    // A zero character has length 0, leaving only padding and precision fill.
    return CharacterField(spec, character, character != 0 ? 1 : 0, storage);
  }
  case 'g':
  case 't':
  case 'r': {
    const UINT64 slot = arguments.Take();
    const ConversionText text = spec.Conversion == 'g' ? GuidConversionText(slot, storage.Scratch)
                                : spec.Conversion == 't'
                                    ? TimeConversionText(slot, storage.Scratch)
                                    : StatusConversionText(slot, storage.Scratch);
    return TextField(FieldKind::AsciiText, reinterpret_cast<const UINT8*>(text.Text),
                     CapAtPrecision(spec, text.Length), spec.Precision);
  }
  // Both line breaks share one text: \n prints CR and LF, \r just its first byte.
  case '\n':
    return TextField(FieldKind::AsciiText, LineBreakText, CapAtPrecision(spec, 2), spec.Precision);
  case '\r':
    return TextField(FieldKind::AsciiText, LineBreakText, CapAtPrecision(spec, 1), spec.Precision);
  default:
    // A conversion character outside the table prints itself.
    return CharacterField(spec, static_cast<UINT16>(spec.Conversion), 1, storage);
  }
}
