// EFI_LOAD_OPTION (uefi/LoadOption.h) as lines of text.
#include "uefi/LoadOption.h"
#include "devpath/format/FormatDevicePath.h"
#include "devpath/format/NodeFields.h"

namespace {

// The part of variable length starts here: the Description characters, their zero, the file path
// list, then the optional data.
constexpr UINTN LoadOptionDescriptionOffset = LoadOptionLayout::Description.Offset;

struct AttributeName {
  UINT32 Bit;
  const CHAR16* Name;
};

constexpr AttributeName AttributeNames[] = {
    {LOAD_OPTION_ACTIVE, u"ACTIVE"},
    {LOAD_OPTION_FORCE_RECONNECT, u"FORCE_RECONNECT"},
    {LOAD_OPTION_HIDDEN, u"HIDDEN"},
};

struct CategoryName {
  UINT32 Category;
  const CHAR16* Name;
};

constexpr CategoryName CategoryNames[] = {
    {LOAD_OPTION_CATEGORY_BOOT, u"CATEGORY_BOOT"},
    {LOAD_OPTION_CATEGORY_APP, u"CATEGORY_APP"},
};

// Writes the raw value first, then a name for each known bit, then the category, then any bits
// left over. For example 0x00000109 gives "Attributes: 0x00000109 ACTIVE HIDDEN CATEGORY_APP".
void AppendAttributes(TextBuffer* buffer, UINT32 attributes) {
  AppendFormatted(buffer, u"Attributes: 0x%08x", attributes);
  // Starts from the category mask so that category bits, which get their own text below, are not
  // listed again under OTHER.
  UINT32 known = LOAD_OPTION_CATEGORY;
  for (const AttributeName& name : AttributeNames) {
    known |= name.Bit;
    if ((attributes & name.Bit) != 0) {
      AppendFormatted(buffer, u" %s", name.Name);
    }
  }
  // The category is a number held in several bits, so it is compared as a whole. A bit test like
  // the one above could not find CATEGORY_BOOT, whose value is 0.
  const UINT32 category = attributes & LOAD_OPTION_CATEGORY;
  const CHAR16* categoryName = nullptr;
  for (const CategoryName& name : CategoryNames) {
    if (name.Category == category) {
      categoryName = name.Name;
    }
  }
  if (categoryName != nullptr) {
    AppendFormatted(buffer, u" %s", categoryName);
  } else {
    AppendFormatted(buffer, u" CATEGORY(0x%x)", category);
  }
  if ((attributes & ~known) != 0) {
    AppendFormatted(buffer, u" OTHER(0x%x)", attributes & ~known);
  }
  AppendFormatted(buffer, u"\n");
}

// Appends the Description line. The count characters (read unaligned, the
// option may sit at any address) are copied as they stand rather than through
// a %s of the print engine, which takes at most TextBound characters in one
// text: a Description has no length limit of its own.
void AppendDescription(TextBuffer* buffer, const UINT8* text, UINTN count) {
  AppendFormatted(buffer, u"Description: ");
  ReserveTextRoom(buffer, count);
  for (UINTN i = 0; i < count; ++i) {
    AppendTextCharacter(buffer, ReadUnaligned16(text + 2 * i));
  }
  AppendFormatted(buffer, u"\n");
}

// Builds the result for every failing exit of FormatLoadOption. A buffer that has already failed
// by itself is not marked a second time.
FormattedText LoadOptionFailure(TextBuffer* buffer, TextFormatError error, UINTN offset) {
  if (!TextBufferFailed(buffer)) {
    MarkTextBufferFailed(buffer);
  }
  FormattedText result{};
  result.Status = error == TextFormatOutOfMemory ? EFI_OUT_OF_RESOURCES : EFI_INVALID_PARAMETER;
  result.Error = error;
  result.ErrorOffset = offset;
  return result;
}

} // namespace

// The header, the end of the Description and the list length are all checked before anything is
// appended, so a malformed frame is reported before any text is made.
FormattedText FormatLoadOption(const void* option, UINTN size, BOOLEAN displayOnly,
                               BOOLEAN allowShortcuts, UINT32 textOptions) {
  const auto* bytes = static_cast<const UINT8*>(option);
  TextBuffer buffer{};
  if (size < LoadOptionLayout::HeaderLength) {
    return LoadOptionFailure(&buffer, TextFormatOptionTruncated, size);
  }
  const UINT32 attributes = ReadUnaligned32(bytes + LoadOptionLayout::Attributes.Offset);
  const UINT16 listLength = ReadUnaligned16(bytes + LoadOptionLayout::FilePathListLength.Offset);

  UINTN listStart = LoadOptionDescriptionOffset;
  while (true) {
    // The subtraction cannot wrap in later rounds, because listStart moves on by 2 only after two
    // bytes were found left. A single odd byte at the end is not read.
    if (size - listStart < 2) {
      return LoadOptionFailure(&buffer, TextFormatDescriptionUnended, LoadOptionDescriptionOffset);
    }
    const UINT16 character = ReadUnaligned16(bytes + listStart);
    listStart += 2;
    if (character == 0) {
      break;
    }
  }
  // Compared with the bytes left, so no sum can overflow. An equal length is accepted and means
  // that no optional data follows.
  if (listLength > size - listStart) {
    return LoadOptionFailure(&buffer, TextFormatFilePathListBeyondInput,
                             LoadOptionLayout::FilePathListLength.Offset);
  }

  AppendAttributes(&buffer, attributes);
  // listStart is already past the zero character, hence the 2 taken off. With the Description at
  // offset 6, the text "Hi" leaves listStart at 12, and (12 - 2 - 6) / 2 gives 2 characters.
  AppendDescription(&buffer, bytes + LoadOptionDescriptionOffset,
                    (listStart - 2 - LoadOptionDescriptionOffset) / 2);

  UINTN offset = listStart;
  const UINTN listEnd = listStart + listLength;
  // The list may hold several device paths, and each gets its own numbered line; a list length of
  // 0 gives none. The loop advances only by consumed, so it relies on each success consuming at
  // least one byte.
  for (UINTN index = 0; offset < listEnd; ++index) {
    AppendFormatted(&buffer, u"FilePath[%lu]: ", index);
    UINTN consumed = 0;
    UINTN errorOffset = 0;
    const TextFormatError error =
        AppendDevicePathText(&buffer, bytes + offset, listEnd - offset, displayOnly, allowShortcuts,
                             &consumed, &errorOffset, textOptions);
    if (error != TextFormatOk) {
      // errorOffset counts from the start of this path; adding offset makes it count from the
      // start of the option.
      return LoadOptionFailure(&buffer, error, offset + errorOffset);
    }
    AppendFormatted(&buffer, u"\n");
    offset += consumed;
  }
  AppendFormatted(&buffer, u"OptionalData: %lu bytes\n", size - listEnd);
  // The appends above are not checked one by one; this single test catches a buffer that failed in
  // any of them.
  if (TextBufferFailed(&buffer)) {
    return LoadOptionFailure(&buffer, TextFormatOutOfMemory, 0);
  }
  FormattedText result{};
  result.Status = EFI_SUCCESS;
  result.Error = TextFormatOk;
  result.Text = buffer.Text;
  result.TextLength = buffer.CharCount;
  // The whole input counts as consumed, the optional data included, although only its size is
  // printed.
  result.ConsumedBytes = size;
  return result;
}
