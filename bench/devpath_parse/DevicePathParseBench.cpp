// Speed of the whole-path text parser: over a corpus of realistic paths
// (nodes per second), and per node over paths of 1 to 1,000 nodes, where the
// cost per node must stay flat.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "bench/corpus/DevicePathCorpus.h"
#include "devpath/parse/DevicePathText.h"
#include "driver/ModuleGlobals.h"
#include "lib/memory/Unaligned.h"
#include "sim/Pool.h"

namespace {

// Parses text and returns its number of nodes, end nodes not counted; stops
// the program if the text does not parse, so a broken corpus is never timed.
size_t ParseAndCount(const char16_t* text) {
  DevicePathTextResult result;
  if (EFI_ERROR(ParseDevicePathText(text, &result))) {
    std::cerr << "corpus text does not parse (error " << static_cast<int>(result.Error)
              << " at character " << result.ErrorOffset + 1 << ")\n";
    std::abort();
  }
  size_t nodes = 0;
  const auto* bytes = reinterpret_cast<const UINT8*>(result.Path);
  for (size_t offset = 0; offset < result.Size; offset += ReadUnaligned16(bytes + offset + 2)) {
    nodes += bytes[offset] != END_DEVICE_PATH_TYPE;
  }
  ModuleBootServices->FreePool(result.Path);
  return nodes;
}

void ParseCorpus(benchmark::State& state) {
  sim::Pool pool;
  sim::ScopedPoolServices services(pool);
  size_t nodesPerPass = 0;
  for (const char16_t* text : DevicePathCorpus) {
    nodesPerPass += ParseAndCount(text);
  }
  for (auto _ : state) {
    for (const char16_t* text : DevicePathCorpus) {
      DevicePathTextResult result;
      ParseDevicePathText(text, &result);
      benchmark::DoNotOptimize(result.Path);
      ModuleBootServices->FreePool(result.Path);
    }
  }
  state.counters["paths"] = static_cast<double>(std::size(DevicePathCorpus));
  state.counters["nodes/s"] = benchmark::Counter(static_cast<double>(nodesPerPass),
                                                 benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(ParseCorpus);

// A path of n nodes drawn in turn from a mix of common node kinds.
std::u16string PathOfLength(size_t n) {
  static const char16_t* const mix[] = {
      u"Pci(0x1F,0x7)",
      u"USB(0x3,0x0)",
      u"HD(1,GPT,8E2B4A3C-1D5F-4E6A-9B7C-0D1E2F3A4B5C,0x800,0x100000)",
      u"MAC(001B21A4C6E2,0x1)",
      u"IPv4(192.168.1.10,TCP,Static,192.168.1.50,192.168.1.1,255.255.255.0)",
      u"Uart(115200,8,N,1)",
      u"VenVt100()",
      u"\\EFI\\BOOT\\BOOTX64.EFI",
      u"NVMe(0x1,00-25-38-5A-91-B0-2C-4E)",
      u"Sata(0x0,0xFFFF,0x0)",
  };
  std::u16string text;
  for (size_t i = 0; i < n; ++i) {
    if (i != 0) {
      text += u'/';
    }
    text += mix[i % std::size(mix)];
  }
  return text;
}

void ParsePathOfLength(benchmark::State& state) {
  sim::Pool pool;
  sim::ScopedPoolServices services(pool);
  const size_t n = static_cast<size_t>(state.range(0));
  const std::u16string text = PathOfLength(n);
  if (ParseAndCount(text.c_str()) != n) {
    std::abort();
  }
  for (auto _ : state) {
    DevicePathTextResult result;
    ParseDevicePathText(text.c_str(), &result);
    benchmark::DoNotOptimize(result.Path);
    ModuleBootServices->FreePool(result.Path);
  }
  const auto nodes = static_cast<double>(n);
  state.counters["nodes/s"] =
      benchmark::Counter(nodes, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["s/node"] = benchmark::Counter(
      nodes, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(ParsePathOfLength)->Arg(1)->Arg(10)->Arg(100)->Arg(1000);

} // namespace

BENCHMARK_MAIN();
