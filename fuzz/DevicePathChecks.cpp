#include "fuzz/DevicePathChecks.h"

#include <cstdio>

#include "fuzz/FuzzSupport.h"

namespace qevfuzz {

namespace {

void PrintText(const char* label, const std::u16string& text) {
  std::fprintf(stderr, "%s (%zu characters): ", label, text.size());
  for (char16_t c : text) {
    if (c >= 0x20 && c < 0x7F) {
      std::fputc(static_cast<int>(c), stderr);
    } else {
      std::fprintf(stderr, "\\u%04X", static_cast<unsigned>(c));
    }
  }
  std::fputc('\n', stderr);
}

void PrintBytes(const char* label, const std::vector<std::uint8_t>& bytes) {
  std::fprintf(stderr, "%s (%zu bytes):", label, bytes.size());
  for (std::uint8_t byte : bytes) {
    std::fprintf(stderr, " %02X", byte);
  }
  std::fputc('\n', stderr);
}

} // namespace

void CheckParseOutcome(const ParseOutcome& outcome, bool singleNode) {
  if (outcome.Status != EFI_SUCCESS) {
    QEV_FUZZ_CHECK((outcome.Status & 0x8000000000000000ULL) != 0);
    QEV_FUZZ_CHECK(outcome.PathNull);
    QEV_FUZZ_CHECK(outcome.LiveAfterCall == 0);
    return;
  }
  QEV_FUZZ_CHECK(!outcome.PathNull);
  QEV_FUZZ_CHECK(outcome.LiveAfterCall == 1);
  QEV_FUZZ_CHECK(outcome.BlockSize != 0);
  const std::vector<std::uint8_t>& bytes = outcome.Bytes;
  std::size_t offset = 0;
  bool ended = false;
  while (offset < bytes.size()) {
    QEV_FUZZ_CHECK(!ended);
    QEV_FUZZ_CHECK(bytes.size() - offset >= 4);
    std::size_t length = bytes[offset + 2] | bytes[offset + 3] << 8;
    QEV_FUZZ_CHECK(length >= 4 && length <= bytes.size() - offset);
    bool end = bytes[offset] == 0x7F && bytes[offset + 1] == 0xFF;
    if (end) {
      QEV_FUZZ_CHECK(length == 4 && !singleNode);
      ended = true;
    }
    offset += length;
    if (singleNode) {
      QEV_FUZZ_CHECK(offset == bytes.size());
    }
  }
  QEV_FUZZ_CHECK(singleNode ? !bytes.empty() : ended);
}

void CheckFormatOutcome(const FormatOutcome& outcome, std::size_t inputSize) {
  if (outcome.Status != EFI_SUCCESS) {
    QEV_FUZZ_CHECK((outcome.Status & 0x8000000000000000ULL) != 0);
    QEV_FUZZ_CHECK(outcome.TextNull);
    QEV_FUZZ_CHECK(outcome.LiveAfterCall == 0);
    QEV_FUZZ_CHECK(outcome.Error != 0);
    QEV_FUZZ_CHECK(outcome.ErrorOffset <= inputSize);
    return;
  }
  QEV_FUZZ_CHECK(outcome.Error == 0);
  QEV_FUZZ_CHECK(!outcome.TextNull);
  QEV_FUZZ_CHECK(outcome.LiveAfterCall == 1);
  QEV_FUZZ_CHECK(outcome.Terminated);
  QEV_FUZZ_CHECK(outcome.ConsumedBytes <= inputSize);
  for (char16_t c : outcome.Text) {
    QEV_FUZZ_CHECK(c != 0);
  }
}

void CheckRoundTrip(FormatEntry entry, const std::u16string& text, bool displayOnly,
                    bool allowShortcuts, const sim::Pool& pool) {
  bool single = entry == FormatEntry::Node;
  WideText copy = WideText::FromUnits(text.data(), text.size());
  ParseOutcome parsed = ParseText(copy.Data(), single, pool);
  if (parsed.Status != EFI_SUCCESS) {
    PrintText("formatted text", text);
    std::fprintf(stderr, "parse status 0x%llX, error %d at character %llu\n",
                 static_cast<unsigned long long>(parsed.Status), parsed.Error,
                 static_cast<unsigned long long>(parsed.ErrorOffset));
    Fail(__FILE__, __LINE__, "round trip: the formatted text does not parse");
  }
  CheckParseOutcome(parsed, single);
  FormatOutcome again = FormatBytes(entry, parsed.Bytes.data(), parsed.Bytes.size(), displayOnly,
                                    allowShortcuts, pool);
  CheckFormatOutcome(again, parsed.Bytes.size());
  if (again.Status != EFI_SUCCESS || again.Text != text) {
    std::fprintf(stderr, "flags: DisplayOnly %d, AllowShortcuts %d\n", displayOnly ? 1 : 0,
                 allowShortcuts ? 1 : 0);
    PrintText("formatted text", text);
    PrintBytes("parsed back", parsed.Bytes);
    PrintText("formatted again", again.Text);
    Fail(__FILE__, __LINE__, "round trip: formatting the parsed text gives another text");
  }
}

} // namespace qevfuzz
