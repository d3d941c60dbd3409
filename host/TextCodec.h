// Host helpers shared by the devpath subcommands and the host API: UTF-8 and
// UCS-2 text, text for error lines, and hexadecimal bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/HexText.h"

namespace host {

// Why a UTF-8 text could not become UTF-16, and where.
struct Utf8Problem {
  enum Kind {
    None,
    // A byte sequence that is not UTF-8 (bad lead or continuation byte,
    // overlong form, encoded surrogate, past U+10FFFF, cut short).
    InvalidUtf8,
    // U+0000, which would end the text early.
    NulCharacter,
  };
  Kind Problem = None;
  // 1-based character number of the faulty character (for InvalidUtf8 the
  // character it would have been).
  size_t Character = 0;
  // 0-based byte offset of its first byte.
  size_t Byte = 0;
};

// Converts UTF-8 to the UTF-16 of CHAR16 text: a character above U+FFFF
// becomes a surrogate pair. Returns false and fills *problem on failure.
bool Utf8ToUcs2(std::string_view utf8, std::u16string* ucs2, Utf8Problem* problem);

// One line naming the problem: "invalid UTF-8 at byte 5", "NUL character
// at character 3".
std::string DescribeUtf8Problem(const Utf8Problem& problem);

// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD and a pair the
// character it encodes.
std::string Ucs2ToUtf8(std::u16string_view ucs2);

// How many characters of an input an error line shows at most.
inline constexpr size_t EchoLimit = 60;

// The one rule for text a tool prints but did not write (input, file
// names, descriptions, paths read from variables): true for a control
// character (C0, DEL, C1) and for a character that reorders, hides or joins
// text invisibly (the bidirectional controls U+061C, U+200E-U+200F,
// U+202A-U+202E and U+2066-U+2069, zero-width characters, the other format
// characters, line and paragraph separators, variation selectors, invisible
// fillers), which are shown as escapes instead.
bool IsEscapedCharacter(std::uint32_t codePoint);

// An input text (UTF-8, perhaps malformed) as an error line may show it:
// printable characters as they stand; a byte that is not UTF-8 as \xNN and a
// character of IsEscapedCharacter as \xNN, \uNNNN or \UNNNNNNNN; at most
// limit characters, and "..." after a text that was cut.
std::string EscapeForMessage(std::string_view utf8, size_t limit = EchoLimit);

// EscapeForMessage of the whole text, with also a backslash written as "\\"
// (so that every escape reads back unambiguously) and each ASCII character
// of also escaped as \xNN.
std::string EscapeUntrustedText(std::string_view utf8, std::string_view also = {});

// Decodes the UTF-8 character at utf8[*index] into *codePoint and moves
// *index past it; false (nothing moved) at the end or at a byte that does
// not start a well-formed character.
bool NextUtf8Character(std::string_view utf8, size_t* index, std::uint32_t* codePoint);

// A piece of input text in quotes for an error line: EscapeForMessage of it,
// and when it was cut, its length after the quotes ("NNN..." (5000
// characters)).
std::string QuoteForMessage(std::u16string_view text);

// The first character of a non-empty utf8 (or its first byte, when that does
// not start a UTF-8 character) as EscapeForMessage shows it.
std::string EscapeFirstCharacter(std::string_view utf8);

// The 1-based number of the character at UTF-16 offset in ucs2, a surrogate
// pair counted as one character.
size_t CharacterNumber(std::u16string_view ucs2, size_t offset);

// The bytes of hexadecimal text, either case, white space (space, tab, CR,
// LF) ignored. False, with *error naming the fault and its 1-based character
// ("not a hexadecimal digit 'z' at character 3"), for any other character or
// an odd number of digits.
bool HexToBytes(std::string_view text, std::vector<std::uint8_t>* bytes, std::string* error);

} // namespace host
