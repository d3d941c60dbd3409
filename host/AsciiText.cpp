/*
 * Narrows UTF-16 text unit by unit, so a surrogate pair yields two '?'.
 */
#include "host/AsciiText.h"

namespace host {

std::string AsciiText(std::u16string_view text) {
  std::string ascii;
  ascii.reserve(text.size());
  for (const char16_t c : text) {
    ascii += c < 0x80 ? static_cast<char>(c) : '?';
  }
  return ascii;
}

} // namespace host
