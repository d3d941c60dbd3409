// Writes one variable of the global GUID through the host API, as a program
// built on the library would: the efivarfs test guest uses it for the
// writes devpath boot never makes (a volatile variable, which the firmware
// refuses at run time).
//
//   write-variable DIR NAME ATTRIBUTES HEX-DATA
//
// Exit status 0 when the write succeeded, 1 with the API's message on
// standard error when it failed, 2 for bad arguments.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>

#include "qev/VariableFiles.hpp"

namespace {

bool HexDigit(char c, unsigned* value) {
  if (c >= '0' && c <= '9') {
    *value = static_cast<unsigned>(c - '0');
  } else if (c >= 'a' && c <= 'f') {
    *value = static_cast<unsigned>(c - 'a' + 10);
  } else if (c >= 'A' && c <= 'F') {
    *value = static_cast<unsigned>(c - 'A' + 10);
  } else {
    return false;
  }
  return true;
}

bool DecodeHex(std::string_view text, qev::Bytes* bytes) {
  if (text.size() % 2 != 0) {
    return false;
  }
  for (std::size_t i = 0; i < text.size(); i += 2) {
    unsigned high = 0;
    unsigned low = 0;
    if (!HexDigit(text[i], &high) || !HexDigit(text[i + 1], &low)) {
      return false;
    }
    bytes->push_back(static_cast<std::uint8_t>(high * 16 + low));
  }
  return true;
}

} // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fputs("usage: write-variable DIR NAME ATTRIBUTES HEX-DATA\n", stderr);
    return 2;
  }
  char* end = nullptr;
  const unsigned long attributes = std::strtoul(argv[3], &end, 0);
  qev::Variable variable;
  if (*argv[3] == '\0' || *end != '\0' || attributes > 0xFFFFFFFFul ||
      !DecodeHex(argv[4], &variable.Data)) {
    std::fputs("write-variable: ATTRIBUTES is a number, HEX-DATA pairs of hex digits\n", stderr);
    return 2;
  }
  variable.Attributes = static_cast<std::uint32_t>(attributes);
  auto opened = qev::VariableDirectory::Open(argv[1]);
  if (!opened) {
    std::fprintf(stderr, "write-variable: %s\n", opened.Error().Message.c_str());
    return 1;
  }
  qev::VariableDirectory directory = std::move(opened).Value();
  const auto written = directory.Write(argv[2], variable);
  if (!written) {
    std::fprintf(stderr, "write-variable: %s\n", written.Error().Message.c_str());
    return 1;
  }
  return 0;
}
