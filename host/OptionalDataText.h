// How the optional data of a load option (the bytes after its device paths)
// is shown: as text only when it reads as text a person wrote, otherwise as
// bytes. One rule for devpath boot list, devpath format --load-option and
// the host API.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace host {

// The optional data read as text where it is text. The shapes found in real
// entries:
//   - a UCS-2 text (a Linux kernel's command line, a shell's arguments), at
//     most one zero character after it;
//   - an ASCII text (arguments some loaders take), at most one zero after it;
//   - a text of at least MinimumLeadingText characters ended by a zero and
//     followed by binary bytes (Windows' "WINDOWS" and its boot
//     configuration reference, a vendor's text with bytes after it).
// A UCS-2 text has only printable characters (none that
// IsEscapedCharacter escapes, no surrogate, no noncharacter) and at least
// half of them Latin-1: bytes that happen to pair into printable units
// (ASCII read as UCS-2 gives CJK characters) are not taken for text. ASCII
// is tried first: ASCII text has no zero byte, while UCS-2 text of Latin
// characters has one in every character.
struct OptionalDataText {
  enum Kind { Bytes, Ucs2, Ascii };
  Kind Encoding = Bytes;
  std::string Text; // UTF-8, without its zero
  bool TrailingZero = false;
  // How many bytes of the data the text and its zero take; any after them
  // are binary.
  std::size_t TextSize = 0;
};

inline constexpr std::size_t MinimumLeadingText = 4;

OptionalDataText ClassifyOptionalData(const std::vector<std::uint8_t>& data);

// The data on one line: "UCS-2 text: root=/dev/sda2 ro", "ASCII text ended by
// a zero: WINDOWS, then 22 bytes: 01 00 ...", or "30 bytes: 57 49 ...". The
// text is escaped by the rule of EscapeForMessage.
std::string DescribeOptionalData(const std::vector<std::uint8_t>& data);

} // namespace host
