// The structure of device-path text the walker reads, in parse and strict
// mode alike: node and instance separators, and nested parentheses.
#pragma once

#include "uefi/Uefi.h"

// "/" between nodes and "," between instances, outside parentheses.
constexpr bool IsPathSeparator(CHAR16 character) {
  return character == u'/' || character == u',';
}

// The index of the ")" that closes the "(" at open, counting nested pairs,
// or the index of the terminating zero when none closes it.
constexpr UINTN FindClosingParenthesis(const CHAR16* text, UINTN open) {
  UINTN depth = 1;
  UINTN i = open + 1;
  for (; text[i] != 0; ++i) {
    // "(", ")" and the zero are below "*": most characters pass one test.
    if (text[i] > u')') {
      continue;
    }
    if (text[i] == u'(') {
      ++depth;
    } else if (text[i] == u')' && --depth == 0) {
      break;
    }
  }
  return i;
}

static_assert(FindClosingParenthesis(u"A(b(c)d)e", 1) == 7);
static_assert(FindClosingParenthesis(u"A(b(c)", 1) == 6);
static_assert(FindClosingParenthesis(u"A()", 1) == 2);
