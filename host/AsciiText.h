// CHAR16 text as a narrow string, for messages and comparisons in the tests.
#pragma once

#include <string>
#include <string_view>

namespace host {

// Each character below 0x80 as itself, any other as '?'.
std::string AsciiText(std::u16string_view text);

} // namespace host
