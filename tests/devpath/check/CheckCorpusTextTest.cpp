// The fuzz corpora hold the device paths the fuzzers start from: the bytes
// of fuzz_devpath_format and the texts of fuzz_devpath_parse. What the
// formatter prints for each, without DisplayOnly, passes the strict check,
// except for the kinds the round-trip exceptions name.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "devpath/check/StrictText.h"
#include "fuzz/DevicePathCalls.h"
#include "fuzz/RoundTripExceptions.h"
#include "host/AsciiText.h"
#include "sim/Pool.h"

namespace {

using qevfuzz::FormatEntry;

std::vector<std::filesystem::path> CorpusFiles(const char* target) {
  std::vector<std::filesystem::path> files;
  for (const auto& entry :
       std::filesystem::directory_iterator(std::filesystem::path(QEV_FUZZ_CORPUS_DIR) / target)) {
    if (entry.is_regular_file()) {
      files.push_back(entry.path());
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

class CorpusText : public testing::Test {
protected:
  sim::Pool pool;
  sim::ScopedPoolServices services{pool};

  // Formats bytes as entry with both AllowShortcuts settings and checks each
  // text; returns the number of texts checked.
  int CheckFormatted(FormatEntry entry, const std::vector<std::uint8_t>& bytes,
                     const std::string& source) {
    const bool single = entry == FormatEntry::Node;
    if (qevfuzz::KnownRoundTripException(bytes.data(), bytes.size(), single, false) != nullptr) {
      return 0;
    }
    int checked = 0;
    for (bool shortcuts : {false, true}) {
      const qevfuzz::FormatOutcome formatted =
          qevfuzz::FormatBytes(entry, bytes.data(), bytes.size(), false, shortcuts, pool);
      if (formatted.Status != EFI_SUCCESS) {
        continue;
      }
      const UINTN problems = single ? CheckDeviceNodeText(formatted.Text.c_str(), nullptr, nullptr)
                                    : CheckDevicePathText(formatted.Text.c_str(), nullptr, nullptr);
      EXPECT_EQ(problems, 0u) << source << ": " << host::AsciiText(formatted.Text);
      ++checked;
    }
    return checked;
  }
};

TEST_F(CorpusText, FormattedBytesPass) {
  int checked = 0;
  for (const auto& file : CorpusFiles("devpath_format")) {
    const std::vector<std::uint8_t> bytes = qevfuzz::ReadFileBytes(file.string());
    for (FormatEntry entry : {FormatEntry::Path, FormatEntry::Node}) {
      checked += CheckFormatted(entry, bytes, file.filename().string());
    }
  }
  EXPECT_GT(checked, 20);
}

TEST_F(CorpusText, ParsedTextsFormatToPassingText) {
  int checked = 0;
  for (const auto& file : CorpusFiles("devpath_parse")) {
    const std::vector<std::uint8_t> data = qevfuzz::ReadFileBytes(file.string());
    const qevfuzz::ParseInput input = qevfuzz::DecodeParseInput(data.data(), data.size());
    for (bool single : {false, true}) {
      std::vector<CHAR16> text(input.Text);
      text.push_back(0);
      const qevfuzz::ParseOutcome parsed = qevfuzz::ParseText(text.data(), single, pool);
      if (parsed.Status == EFI_SUCCESS) {
        checked += CheckFormatted(single ? FormatEntry::Node : FormatEntry::Path, parsed.Bytes,
                                  file.filename().string());
      }
    }
  }
  EXPECT_GT(checked, 20);
}

} // namespace
