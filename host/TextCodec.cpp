/*
 * Converts between UTF-8 and UTF-16 and prepares text for messages. DecodeOne is the one UTF-8
 * decoder, so conversion, escaping and stepping through characters agree on what is malformed. It
 * moves the index only on success, and its callers rely on that to report or skip the faulty byte.
 * The escaping functions share one loop, Escape, and differ in the limit, the extra characters and
 * the treatment of backslashes.
 */
#include "host/TextCodec.h"

#include <cstdint>

namespace host {

namespace {

// Decodes the UTF-8 sequence at utf8[*index]; advances *index past it.
// Returns false for a sequence that is not well-formed UTF-8.
bool DecodeOne(std::string_view utf8, size_t* index, std::uint32_t* codePoint) {
  const auto lead = static_cast<unsigned char>(utf8[*index]);
  size_t extra;
  std::uint32_t value;
  // The smallest code point that needs this length. C0 AF would decode to 0x2F, below 0x80, and is
  // refused as overlong.
  std::uint32_t minimum;
  if (lead < 0x80) {
    *codePoint = lead;
    ++*index;
    return true;
  } else if ((lead & 0xE0) == 0xC0) {
    extra = 1;
    value = lead & 0x1F;
    minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2;
    value = lead & 0x0F;
    minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3;
    value = lead & 0x07;
    minimum = 0x10000;
  } else {
    // A continuation byte (80 to BF) or F8 and above cannot start a sequence.
    return false;
  }
  // The lead and all its continuation bytes must fit: with 2 bytes left and extra 2, the sequence
  // is cut short. This also keeps the loop below inside the text.
  if (utf8.size() - *index <= extra) {
    return false;
  }
  for (size_t i = 1; i <= extra; ++i) {
    const auto next = static_cast<unsigned char>(utf8[*index + i]);
    if ((next & 0xC0) != 0x80) {
      return false;
    }
    // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
    value = (value << 6) | (next & 0x3F);
  }
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    return false;
  }
  *codePoint = value;
  *index += extra + 1;
  return true;
}

std::string HexEscape(const char* prefix, std::uint32_t value, int digits) {
  static constexpr char hex[] = "0123456789abcdef";
  std::string out = prefix;
  // Starts at the highest digit, so leading zeros are kept: 0x1B with 2 digits uses shifts 4 and 0
  // and gives "1b".
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) {
    out += hex[(value >> shift) & 0xF];
  }
  return out;
}

// Both ends belong to the range.
struct CodePointRange {
  std::uint32_t First;
  std::uint32_t Last;
};

// The controls (C0, DEL, C1) and the characters that reorder, hide or join
// text without showing themselves: the bidirectional controls (U+061C,
// U+200E-U+200F, U+202A-U+202E, U+2066-U+2069), the other format characters
// (soft hyphen, zero-width space and joiners, word joiner, invisible
// operators, byte-order mark, interlinear annotation, tags, the shorthand
// and musical formats, the prepended number signs), the line and paragraph
// separators, variation selectors, the blank fillers of Hangul and
// Khmer, and the noncharacters U+FFFE and U+FFFF.
constexpr CodePointRange EscapedRanges[] = {
    {0x0000, 0x001F},   {0x007F, 0x009F},   {0x00AD, 0x00AD},   {0x034F, 0x034F},
    {0x0600, 0x0605},   {0x061C, 0x061C},   {0x06DD, 0x06DD},   {0x070F, 0x070F},
    {0x0890, 0x0891},   {0x08E2, 0x08E2},   {0x115F, 0x1160},   {0x17B4, 0x17B5},
    {0x180B, 0x180F},   {0x200B, 0x200F},   {0x2028, 0x202E},   {0x2060, 0x206F},
    {0x3164, 0x3164},   {0xFE00, 0xFE0F},   {0xFEFF, 0xFEFF},   {0xFFA0, 0xFFA0},
    {0xFFF9, 0xFFFB},   {0xFFFE, 0xFFFF},   {0x110BD, 0x110BD}, {0x110CD, 0x110CD},
    {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0000, 0xE0FFF},
};

// The escape of one character: \xNN below U+0080, \uNNNN, \UNNNNNNNN.
std::string CharacterEscape(std::uint32_t c) {
  return c < 0x80      ? HexEscape("\\x", c, 2)
         : c <= 0xFFFF ? HexEscape("\\u", c, 4)
                       : HexEscape("\\U", c, 8);
}

// Escapes utf8 by the rule of IsEscapedCharacter, plus the ASCII characters
// of also; a backslash becomes "\\\\" when escapeBackslash. At most limit
// characters, then "...".
std::string Escape(std::string_view utf8, size_t limit, std::string_view also,
                   bool escapeBackslash) {
  std::string out;
  size_t index = 0;
  // Counts characters of the input, not of the output: an escape counts as one, and so does a
  // malformed byte.
  for (size_t shown = 0; index < utf8.size(); ++shown) {
    // Reached only while input remains, so a text of exactly limit characters gets no "...".
    if (shown == limit) {
      return out + "...";
    }
    const size_t start = index;
    std::uint32_t c;
    if (!DecodeOne(utf8, &index, &c)) {
      // The index has not moved, so just this byte is escaped and decoding resumes at the next
      // one: E2 28 gives "\xe2(".
      out += HexEscape("\\x", static_cast<unsigned char>(utf8[start]), 2);
      index = start + 1;
    } else if (c == '\\' && escapeBackslash) {
      // Tested before also, so a backslash listed there is still doubled, not written as \x5c.
      out += "\\\\";
    } else if (IsEscapedCharacter(c) ||
               (c < 0x80 && also.find(static_cast<char>(c)) != std::string_view::npos)) {
      // The test for c below 0x80 keeps the cast to char from turning U+012F into '/' (0x2F).
      out += CharacterEscape(c);
    } else {
      out.append(utf8, start, index - start);
    }
  }
  return out;
}

} // namespace

bool IsEscapedCharacter(std::uint32_t c) {
  for (const CodePointRange& range : EscapedRanges) {
    if (c >= range.First && c <= range.Last) {
      return true;
    }
  }
  return false;
}

std::string EscapeForMessage(std::string_view utf8, size_t limit) {
  return Escape(utf8, limit, {}, false);
}

// A limit of npos is never reached, so nothing is cut.
std::string EscapeUntrustedText(std::string_view utf8, std::string_view also) {
  return Escape(utf8, std::string_view::npos, also, true);
}

bool NextUtf8Character(std::string_view utf8, size_t* index, std::uint32_t* codePoint) {
  return *index < utf8.size() && DecodeOne(utf8, index, codePoint);
}

// Converting room for one character more than EchoLimit lets EscapeForMessage see that text
// remains and add "...". Even if all are pairs, 2 * 61 = 122 units hold 61 characters. A pair
// split at that edge lies past the limit and is not shown.
std::string QuoteForMessage(std::u16string_view text) {
  // Twice the units shown: enough for EchoLimit characters made of pairs.
  std::string quoted =
      "\"" + EscapeForMessage(Ucs2ToUtf8(text.substr(0, 2 * (EchoLimit + 1)))) + "\"";
  // Counted over the whole text, not the part converted above. The number at the end offset is one
  // past the last character: "abc" gives 4 - 1 = 3.
  const size_t characters = CharacterNumber(text, text.size()) - 1;
  if (characters > EchoLimit) {
    quoted += " (" + std::to_string(characters) + " characters)";
  }
  return quoted;
}

// Needs a non-empty text, because DecodeOne reads the first byte without checking.
std::string EscapeFirstCharacter(std::string_view utf8) {
  size_t end = 0;
  std::uint32_t c;
  if (!DecodeOne(utf8, &end, &c)) {
    end = 1;
  }
  return EscapeForMessage(utf8.substr(0, end));
}

// On failure *ucs2 keeps the characters converted before the faulty one.
bool Utf8ToUcs2(std::string_view utf8, std::u16string* ucs2, Utf8Problem* problem) {
  ucs2->clear();
  *problem = Utf8Problem{};
  size_t index = 0;
  for (size_t character = 1; index < utf8.size(); ++character) {
    const size_t start = index;
    std::uint32_t codePoint;
    Utf8Problem::Kind kind = Utf8Problem::None;
    if (!DecodeOne(utf8, &index, &codePoint)) {
      kind = Utf8Problem::InvalidUtf8;
    } else if (codePoint == 0) {
      kind = Utf8Problem::NulCharacter;
    }
    // The problem records start, not index, because decoding a NUL has already moved index past
    // it.
    if (kind != Utf8Problem::None) {
      *problem = Utf8Problem{kind, character, start};
      return false;
    }
    if (codePoint > 0xFFFF) {
      // U+1F600 leaves 0xF600: the upper ten bits, 0x3D, give 0xD83D, and the lower ten, 0x200,
      // give 0xDE00, which the push below the block appends.
      codePoint -= 0x10000;
      ucs2->push_back(static_cast<char16_t>(0xD800 + (codePoint >> 10)));
      codePoint = 0xDC00 + (codePoint & 0x3FF);
    }
    ucs2->push_back(static_cast<char16_t>(codePoint));
  }
  return true;
}

std::string DescribeUtf8Problem(const Utf8Problem& problem) {
  switch (problem.Problem) {
  case Utf8Problem::InvalidUtf8:
    // Byte is a 0-based offset and is shown from 1; Character already counts from 1.
    return "invalid UTF-8 at byte " + std::to_string(problem.Byte + 1);
  case Utf8Problem::NulCharacter:
    return "NUL character at character " + std::to_string(problem.Character);
  case Utf8Problem::None:
    break;
  }
  return "no problem";
}

std::string Ucs2ToUtf8(std::u16string_view ucs2) {
  std::string utf8;
  for (size_t i = 0; i < ucs2.size(); ++i) {
    std::uint32_t c = ucs2[i];
    // A high surrogate counts as half of a pair only when a low one follows directly; at the end
    // of the text it is unpaired.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < ucs2.size() && ucs2[i + 1] >= 0xDC00 &&
        ucs2[i + 1] <= 0xDFFF) {
      // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The extra step of i skips the low
      // half.
      c = 0x10000 + ((c - 0xD800) << 10) + (ucs2[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    if (c < 0x80) {
      utf8 += static_cast<char>(c);
    } else if (c < 0x800) {
      utf8 += static_cast<char>(0xC0 | (c >> 6));
      utf8 += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      // U+20AC is written as E2 82 AC: the top four bits, then two groups of six.
      utf8 += static_cast<char>(0xE0 | (c >> 12));
      utf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      utf8 += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      utf8 += static_cast<char>(0xF0 | (c >> 18));
      utf8 += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      utf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      utf8 += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return utf8;
}

size_t CharacterNumber(std::u16string_view ucs2, size_t offset) {
  size_t number = 1;
  for (size_t i = 0; i < offset && i < ucs2.size(); ++i) {
    // Each unit adds one, except a low surrogate directly after a high one, which belongs to the
    // character already counted. An offset past the end counts the whole text.
    number += ucs2[i] < 0xDC00 || ucs2[i] > 0xDFFF || i == 0 || ucs2[i - 1] < 0xD800 ||
              ucs2[i - 1] > 0xDBFF;
  }
  return number;
}

bool HexToBytes(std::string_view text, std::vector<std::uint8_t>* bytes, std::string* error) {
  // The decoder called below appends, so bytes from an earlier use must go first.
  bytes->clear();
  host::HexTextProblem problem;
  // The type of the third argument selects the overload from host/HexText.h; this function is not
  // calling itself.
  if (host::HexToBytes(text, bytes, &problem)) {
    return true;
  }
  *error = problem.Fault == host::HexTextFault::OddDigitCount
               ? "odd number of hexadecimal digits"
               : "not a hexadecimal digit '" + EscapeFirstCharacter(text.substr(problem.Position)) +
                     "' at character " + std::to_string(problem.Position + 1);
  return false;
}

} // namespace host
