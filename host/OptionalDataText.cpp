/*
 * Tries the data as ASCII, then as UCS-2, and falls back to bytes. Each attempt measures the
 * leading run of acceptable characters, and TextExtent decides from its length whether what
 * follows fits a text. The one-line description is written from that result, with TextSize marking
 * where the binary rest begins.
 */
#include "host/OptionalDataText.h"

#include "host/HexText.h"
#include "host/TextCodec.h"

namespace host {

namespace {

bool IsTextByte(std::uint8_t c) {
  return c >= 0x20 && c < 0x7F;
}

// Surrogates are refused even in pairs, so a character above U+FFFF ends the run.
bool IsTextUnit(char16_t c) {
  return c >= 0x20 && !(c >= 0xD800 && c <= 0xDFFF) && !IsEscapedCharacter(c);
}

// How much of the data a text of count characters of unitSize bytes takes,
// with what follows it, or 0 when it is no text of these shapes: the whole
// data; the text and one zero; or a long enough text, a zero and more bytes.
std::size_t TextExtent(const std::vector<std::uint8_t>& data, std::size_t count,
                       std::size_t unitSize, bool* trailingZero) {
  const std::size_t end = count * unitSize;
  *trailingZero = false;
  if (count == 0) {
    return 0;
  }
  if (end == data.size()) {
    return end;
  }
  // The size test comes first and stops the loop from reading past the data when less than one
  // unit is left.
  bool zero = data.size() - end >= unitSize;
  for (std::size_t i = end; zero && i < end + unitSize; ++i) {
    zero = data[i] == 0;
  }
  // "WINDOWS", a zero and 22 more bytes pass, as 7 characters reach the minimum, and take 8 bytes.
  // "abc", a zero and one more byte give 0.
  if (!zero || (end + unitSize != data.size() && count < MinimumLeadingText)) {
    return 0;
  }
  *trailingZero = true;
  return end + unitSize;
}

} // namespace

OptionalDataText ClassifyOptionalData(const std::vector<std::uint8_t>& data) {
  OptionalDataText result;
  std::size_t ascii = 0;
  while (ascii < data.size() && IsTextByte(data[ascii])) {
    ++ascii;
  }
  result.TextSize = TextExtent(data, ascii, 1, &result.TrailingZero);
  if (result.TextSize != 0) {
    result.Encoding = OptionalDataText::Ascii;
    result.Text.assign(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(ascii));
    return result;
  }
  std::u16string text;
  std::size_t latin1 = 0;
  // An odd last byte is never paired; it counts as data after the text.
  for (std::size_t i = 0; i + 1 < data.size(); i += 2) {
    // Low byte first: 41 00 is U+0041.
    const auto unit = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
    if (!IsTextUnit(unit)) {
      break;
    }
    text.push_back(unit);
    latin1 += unit < 0x100 ? 1 : 0;
  }
  // With no characters at all the comparison holds as 0 >= 0, and TextExtent then returns 0 for
  // the empty count.
  result.TextSize =
      2 * latin1 >= text.size() ? TextExtent(data, text.size(), 2, &result.TrailingZero) : 0;
  if (result.TextSize != 0) {
    result.Encoding = OptionalDataText::Ucs2;
    result.Text = Ucs2ToUtf8(text);
    return result;
  }
  result.TrailingZero = false;
  return result;
}

std::string DescribeOptionalData(const std::vector<std::uint8_t>& data) {
  const OptionalDataText text = ClassifyOptionalData(data);
  if (text.Encoding == OptionalDataText::Bytes) {
    return ByteCountText(data.size()) + ": " + BytesToSpacedHex(data.data(), data.size());
  }
  std::string line = text.Encoding == OptionalDataText::Ucs2 ? "UCS-2 text" : "ASCII text";
  line += (text.TrailingZero ? " ended by a zero: " : ": ") +
          EscapeForMessage(text.Text, std::string::npos);
  if (text.TextSize < data.size()) {
    line += ", then " + ByteCountText(data.size() - text.TextSize) + ": " +
            BytesToSpacedHex(data.data() + text.TextSize, data.size() - text.TextSize);
  }
  return line;
}

} // namespace host
