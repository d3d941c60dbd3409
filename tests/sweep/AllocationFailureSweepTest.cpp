// Every input of the device-path fuzz corpora, run with each of its pool
// allocations failing in turn: the n-th allocation fails, for n = 1, 2, ...
// until the call makes fewer than n allocations. A call that meets a failed
// allocation must fail cleanly (an error status, no result, no block left
// allocated) or, if it still succeeds, give exactly the result of the
// undisturbed call.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "fuzz/DevicePathCalls.h"
#include "sim/Pool.h"

namespace {

using qevfuzz::FormatEntry;

struct CorpusFile {
  std::string Target;
  std::string Name;
};

void PrintTo(const CorpusFile& file, std::ostream* out) {
  *out << file.Target << "/" << file.Name;
}

std::vector<CorpusFile> CorpusFiles(const std::string& target) {
  std::vector<CorpusFile> files;
  for (const auto& entry :
       std::filesystem::directory_iterator(std::filesystem::path(QEV_FUZZ_CORPUS_DIR) / target)) {
    if (entry.is_regular_file()) {
      files.push_back({target, entry.path().filename().string()});
    }
  }
  std::sort(files.begin(), files.end(),
            [](const CorpusFile& a, const CorpusFile& b) { return a.Name < b.Name; });
  return files;
}

std::vector<std::uint8_t> Read(const CorpusFile& file) {
  return qevfuzz::ReadFileBytes(
      (std::filesystem::path(QEV_FUZZ_CORPUS_DIR) / file.Target / file.Name).string());
}

// Allocations any one call in the corpora makes are far fewer than this.
constexpr std::uint64_t AllocationLimit = 100000;

class AllocationSweep : public testing::TestWithParam<CorpusFile> {
protected:
  sim::Pool pool;
  sim::ScopedPoolServices services{pool};

  // Sweeps call (which returns an outcome whose result is already freed).
  // failedCleanly(outcome, reference) checks a call that met a failure and
  // failed; same(outcome, reference) checks one that succeeded.
  template <typename Call, typename Succeeded, typename FailedCleanly, typename Same>
  void Sweep(const std::string& what, Call call, Succeeded succeeded, FailedCleanly failedCleanly,
             Same same) {
    SCOPED_TRACE(what);
    const auto reference = call();
    ASSERT_EQ(pool.LiveBlocks(), 0u);
    for (std::uint64_t n = 1; n < AllocationLimit; ++n) {
      SCOPED_TRACE("allocation " + std::to_string(n) + " fails");
      const std::uint64_t failedBefore = pool.FailedAllocations();
      pool.FailNthAllocation(n);
      const auto outcome = call();
      pool.FailNthAllocation(0);
      const bool met = pool.FailedAllocations() != failedBefore;
      EXPECT_EQ(outcome.LiveAfterCall, succeeded(outcome) ? 1u : 0u);
      ASSERT_EQ(pool.LiveBlocks(), 0u);
      ASSERT_EQ(pool.BadFrees(), 0u);
      if (succeeded(outcome)) {
        same(outcome, reference);
      } else if (met) {
        failedCleanly(outcome, reference);
      } else {
        EXPECT_FALSE(succeeded(reference)) << "failed although every allocation succeeded";
      }
      if (!met || HasFatalFailure()) {
        // n passed the number of allocations the call makes. A result is
        // always a pool block, so a successful call met at least one failure.
        EXPECT_TRUE(!succeeded(reference) || n > 1);
        return;
      }
    }
    FAIL() << "more than " << AllocationLimit << " allocations";
  }

  void SweepParse(const std::string& what, const std::vector<CHAR16>& text, bool single) {
    Sweep(
        what,
        [&] {
          std::vector<CHAR16> copy(text);
          copy.push_back(0);
          return qevfuzz::ParseText(copy.data(), single, pool);
        },
        [](const qevfuzz::ParseOutcome& o) { return o.Status == EFI_SUCCESS; },
        [](const qevfuzz::ParseOutcome& o, const qevfuzz::ParseOutcome& reference) {
          EXPECT_TRUE(o.PathNull);
          if (reference.Status == EFI_SUCCESS) {
            EXPECT_EQ(o.Status, EFI_OUT_OF_RESOURCES);
          } else {
            EXPECT_TRUE(o.Status == EFI_OUT_OF_RESOURCES || o.Status == reference.Status)
                << "status 0x" << std::hex << o.Status;
          }
        },
        [](const qevfuzz::ParseOutcome& o, const qevfuzz::ParseOutcome& reference) {
          EXPECT_EQ(reference.Status, EFI_SUCCESS);
          EXPECT_EQ(o.Bytes, reference.Bytes);
        });
  }

  void SweepFormat(const std::string& what, FormatEntry entry,
                   const std::vector<std::uint8_t>& bytes) {
    for (int flags = 0; flags < 4; ++flags) {
      const bool displayOnly = (flags & 1) != 0;
      const bool allowShortcuts = (flags & 2) != 0;
      Sweep(
          what + " DisplayOnly " + std::to_string(displayOnly) + " AllowShortcuts " +
              std::to_string(allowShortcuts),
          [&] {
            return qevfuzz::FormatBytes(entry, bytes.data(), bytes.size(), displayOnly,
                                        allowShortcuts, pool);
          },
          [](const qevfuzz::FormatOutcome& o) { return o.Status == EFI_SUCCESS; },
          [](const qevfuzz::FormatOutcome& o, const qevfuzz::FormatOutcome& reference) {
            EXPECT_TRUE(o.TextNull);
            if (reference.Status == EFI_SUCCESS) {
              EXPECT_EQ(o.Status, EFI_OUT_OF_RESOURCES);
            } else {
              EXPECT_TRUE(o.Status == EFI_OUT_OF_RESOURCES || o.Status == reference.Status)
                  << "status 0x" << std::hex << o.Status;
            }
          },
          [](const qevfuzz::FormatOutcome& o, const qevfuzz::FormatOutcome& reference) {
            EXPECT_EQ(reference.Status, EFI_SUCCESS);
            EXPECT_TRUE(o.Text == reference.Text) << "the text differs from the undisturbed one";
          });
    }
  }
};

class ParseCorpusSweep : public AllocationSweep {};
class FormatCorpusSweep : public AllocationSweep {};

// The whole-path and single-node parsers and the input's table routine, then
// the formatters on every path the input parses to.
TEST_P(ParseCorpusSweep, FailsCleanlyAtEveryAllocation) {
  const std::vector<std::uint8_t> bytes = Read(GetParam());
  const qevfuzz::ParseInput input = qevfuzz::DecodeParseInput(bytes.data(), bytes.size());
  SweepParse("ParseDevicePathText", input.Text, false);
  SweepParse("ParseDeviceNodeText", input.Text, true);

  Sweep(
      "NodeParserTable entry " + std::to_string(input.Entry),
      [&] {
        std::vector<CHAR16> copy(input.Text);
        copy.push_back(0);
        return qevfuzz::ParseWithEntry(input.Entry, copy.data(), pool);
      },
      [](const qevfuzz::NodeOutcome& o) { return !o.Null; },
      [](const qevfuzz::NodeOutcome&, const qevfuzz::NodeOutcome&) {},
      [](const qevfuzz::NodeOutcome& o, const qevfuzz::NodeOutcome& reference) {
        EXPECT_FALSE(reference.Null);
        EXPECT_EQ(o.Bytes, reference.Bytes);
      });

  std::vector<CHAR16> text(input.Text);
  text.push_back(0);
  const qevfuzz::ParseOutcome parsed = qevfuzz::ParseText(text.data(), false, pool);
  if (parsed.Status == EFI_SUCCESS) {
    SweepFormat("FormatDevicePath of the parsed path", FormatEntry::Path, parsed.Bytes);
  }
}

TEST_P(FormatCorpusSweep, FailsCleanlyAtEveryAllocation) {
  const std::vector<std::uint8_t> bytes = Read(GetParam());
  SweepFormat("FormatDevicePath", FormatEntry::Path, bytes);
  SweepFormat("FormatDevicePathNode", FormatEntry::Node, bytes);
  SweepFormat("FormatLoadOption", FormatEntry::LoadOption, bytes);
}

std::string FileName(const testing::TestParamInfo<CorpusFile>& info) {
  std::string name = info.param.Name;
  for (char& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c))) {
      c = '_';
    }
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Corpus, ParseCorpusSweep, testing::ValuesIn(CorpusFiles("devpath_parse")),
                         FileName);
INSTANTIATE_TEST_SUITE_P(Corpus, FormatCorpusSweep,
                         testing::ValuesIn(CorpusFiles("devpath_format")), FileName);

} // namespace
