// Many threads converting at once through the host boot services: every
// result must equal the one a single thread got, and the sanitizer build
// must see no fault in the shared allocator or the module globals.
#include "qev/DevicePath.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "uefi/ModuleGlobals.h"

namespace qev {
namespace {

constexpr int Threads = 16;
constexpr int Rounds = 300;

const char* const Texts[] = {
    ("PciRoot(0x0)/Pci(0x1F,0x2)/Sata(0x0,0xFFFF,0x0)/"
     "HD(1,GPT,0F0E0D0C-0B0A-0908-0706-050403020100,"
     "0x800,0x100000)/\\EFI\\BOOT\\BOOTX64.EFI"),
    "PciRoot(0x0)/Pci(0x1C,0x0)/Pci(0x0,0x0)/NVMe(0x1,00-00-00-00-00-00-00-00)",
    "PciRoot(0x0)/Pci(0x2,0x0)/MAC(525400123456,0x1)/IPv4(192.168.0.1)/Uri(http://a/b.iso)",
    "VenHw(5CF32E0B-8EDF-2E44-9CDA-93205E99EC1C,0102)/USB(0x1,0x0),Pci(0,0)",
    "PciRoot(0x0)/Pcie(0)", // an error, reported the same way in every thread
};

// What one conversion round gives: each text's bytes or error, its text
// formatted back, and a load option of all the paths encoded and decoded.
struct RoundResult {
  std::vector<std::string> Parsed;
  std::vector<std::string> Formatted;
  std::string LoadOptionText;
  bool LoadOptionRoundTrips = false;

  bool operator==(const RoundResult&) const = default;
};

RoundResult RunRound() {
  RoundResult round;
  LoadOption option;
  option.Description = "stress";
  for (const char* text : Texts) {
    const Result<Bytes> parsed = ParsePath(text);
    if (!parsed.Ok()) {
      round.Parsed.push_back(parsed.Error().Message);
      continue;
    }
    round.Parsed.emplace_back(parsed.Value().begin(), parsed.Value().end());
    const Result<std::string> formatted = FormatPath(parsed.Value(), {.DisplayOnly = true});
    round.Formatted.push_back(formatted.Ok() ? formatted.Value() : formatted.Error().Message);
    option.FilePaths.push_back(parsed.Value());
  }
  const Result<Bytes> encoded = EncodeLoadOption(option);
  if (encoded.Ok()) {
    const Result<std::string> text = FormatLoadOption(encoded.Value());
    round.LoadOptionText = text.Ok() ? text.Value() : text.Error().Message;
    const Result<LoadOption> decoded = DecodeLoadOption(encoded.Value());
    round.LoadOptionRoundTrips = decoded.Ok() && decoded.Value() == option;
  }
  return round;
}

TEST(DevicePathApiThreadTest, ManyThreadsGetTheSingleThreadResults) {
  const RoundResult expected = RunRound();
  ASSERT_EQ(expected.Parsed.size(), std::size(Texts));
  ASSERT_EQ(expected.Parsed.back(), "unknown node name \"Pcie\" at character 14");
  ASSERT_TRUE(expected.LoadOptionRoundTrips);
  // As in a program that has not called the API yet: the threads race to put
  // the host boot services in place.
  ModuleBootServices = nullptr;

  std::atomic<int> mismatches{0};
  std::atomic<bool> start{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < Threads; ++t) {
    threads.emplace_back([&] {
      while (!start.load()) {
        std::this_thread::yield();
      }
      for (int round = 0; round < Rounds; ++round) {
        if (!(RunRound() == expected)) {
          ++mismatches;
        }
      }
    });
  }
  start = true;
  for (std::thread& thread : threads) {
    thread.join();
  }
  EXPECT_EQ(mismatches.load(), 0);
}

} // namespace
} // namespace qev
