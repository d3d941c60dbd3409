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
    return false;
  }
  if (utf8.size() - *index <= extra) {
    return false;
  }
  for (size_t i = 1; i <= extra; ++i) {
    const auto next = static_cast<unsigned char>(utf8[*index + i]);
    if ((next & 0xC0) != 0x80) {
      return false;
    }
    value = (value << 6) | (next & 0x3F);
  }
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    return false;
  }
  *codePoint = value;
  *index += extra + 1;
  return true;
}

// Characters an error line shows escaped: the C0 and C1 controls and DEL,
// and the format characters that reorder or hide text on a terminal.
bool NeedsEscape(std::uint32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0xAD || (c >= 0x200B && c <= 0x200F) ||
         (c >= 0x2028 && c <= 0x202E) || (c >= 0x2060 && c <= 0x2069) || c == 0xFEFF;
}

std::string HexEscape(const char* prefix, std::uint32_t value, int digits) {
  static constexpr char hex[] = "0123456789abcdef";
  std::string out = prefix;
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) {
    out += hex[(value >> shift) & 0xF];
  }
  return out;
}

} // namespace

std::string EscapeForMessage(std::string_view utf8, size_t limit) {
  std::string out;
  size_t index = 0;
  for (size_t shown = 0; index < utf8.size(); ++shown) {
    if (shown == limit) {
      return out + "...";
    }
    const size_t start = index;
    std::uint32_t c;
    if (!DecodeOne(utf8, &index, &c)) {
      out += HexEscape("\\x", static_cast<unsigned char>(utf8[start]), 2);
      index = start + 1;
    } else if (NeedsEscape(c)) {
      out += c < 0x80 ? HexEscape("\\x", c, 2) : HexEscape("\\u", c, 4);
    } else {
      out.append(utf8, start, index - start);
    }
  }
  return out;
}

std::string QuoteForMessage(std::u16string_view text) {
  // Twice the units shown: enough for EchoLimit characters made of pairs.
  std::string quoted =
      "\"" + EscapeForMessage(Ucs2ToUtf8(text.substr(0, 2 * (EchoLimit + 1)))) + "\"";
  const size_t characters = CharacterNumber(text, text.size()) - 1;
  if (characters > EchoLimit) {
    quoted += " (" + std::to_string(characters) + " characters)";
  }
  return quoted;
}

std::string EscapeFirstCharacter(std::string_view utf8) {
  size_t end = 0;
  std::uint32_t c;
  if (!DecodeOne(utf8, &end, &c)) {
    end = 1;
  }
  return EscapeForMessage(utf8.substr(0, end));
}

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
    if (kind != Utf8Problem::None) {
      *problem = Utf8Problem{kind, character, start};
      return false;
    }
    if (codePoint > 0xFFFF) {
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
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < ucs2.size() && ucs2[i + 1] >= 0xDC00 &&
        ucs2[i + 1] <= 0xDFFF) {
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
    number += ucs2[i] < 0xDC00 || ucs2[i] > 0xDFFF || i == 0 || ucs2[i - 1] < 0xD800 ||
              ucs2[i - 1] > 0xDBFF;
  }
  return number;
}

bool HexToBytes(std::string_view text, std::vector<std::uint8_t>* bytes, std::string* error) {
  bytes->clear();
  host::HexTextProblem problem;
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
