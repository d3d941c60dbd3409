// Speed of the whole-path text parser. Sets, each run as "<set>/<variant>/<n>":
//   pci:    one path of n Pci(0xD,0xF) nodes (10, 100, 1,000), by ours and by
//           "floor", a hand-written single-pass parser of just that node
//           kind with one allocation for the whole path;
//   mix:    a path of n nodes drawn in turn from ten common kinds (1 to
//           1,000), where the cost per node must stay flat;
//   corpus: the realistic paths of the benchmark corpus (n = 0).
// ns_per_node is the time per node (end nodes not counted); bench/ratios.py
// divides ours by the floor. Pool services are the simulated pool's. Also
// per value over AcpiAdr nodes of 100 to 16,000 values, which must stay flat.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "bench/corpus/DevicePathCorpus.h"
#include "devpath/parse/DevicePathText.h"
#include "lib/memory/Unaligned.h"
#include "sim/Pool.h"
#include "uefi/ModuleGlobals.h"

namespace {

// Parses text and returns its number of nodes, end nodes not counted; stops
// the program if the text does not parse, so a broken input is never timed.
size_t ParseAndCount(const char16_t* text) {
  DevicePathTextResult result;
  if (EFI_ERROR(ParseDevicePathText(text, &result))) {
    std::cerr << "benchmark text does not parse (error " << static_cast<int>(result.Error)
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

void SetNodeCounter(benchmark::State& state, size_t nodes) {
  state.counters["ns_per_node"] =
      benchmark::Counter(static_cast<double>(nodes), benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
}

std::u16string Repeat(const char16_t* const* kinds, size_t kindCount, size_t n) {
  std::u16string text;
  for (size_t i = 0; i < n; ++i) {
    if (i != 0) {
      text += u'/';
    }
    text += kinds[i % kindCount];
  }
  return text;
}

std::u16string PciPath(size_t n) {
  static const char16_t* const pci[] = {u"Pci(0xD,0xF)"};
  return Repeat(pci, 1, n);
}

std::u16string MixPath(size_t n) {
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
  return Repeat(mix, std::size(mix), n);
}

// The floor: Pci(device,function) nodes joined by "/", each number hexadecimal
// with a 0x prefix, read in one pass into one block sized from the text.
// Returns the path (freed by the caller) or null for any other text.
UINT8* FloorParsePciPath(const char16_t* text, size_t* size) {
  size_t length = 0;
  while (text[length] != 0) {
    ++length;
  }
  // A Pci node is at least 9 characters ("Pci(0,0)/") for its 6 bytes.
  void* block = nullptr;
  if (ModuleBootServices->AllocatePool(EfiBootServicesData, length + 12, &block) != EFI_SUCCESS) {
    return nullptr;
  }
  auto* out = static_cast<UINT8*>(block);
  size_t used = 0;
  const char16_t* p = text;
  auto number = [&p](char16_t end, UINT8* value) {
    if (p[0] != u'0' || (p[1] != u'x' && p[1] != u'X')) {
      return false;
    }
    p += 2;
    unsigned digits = 0;
    unsigned v = 0;
    for (; *p != end; ++p, ++digits) {
      const char16_t c = *p;
      const unsigned d = c >= u'0' && c <= u'9'   ? c - u'0'
                         : c >= u'A' && c <= u'F' ? c - u'A' + 10
                         : c >= u'a' && c <= u'f' ? c - u'a' + 10
                                                  : 16;
      if (d == 16) {
        return false;
      }
      v = v * 16 + d;
    }
    *value = static_cast<UINT8>(v);
    ++p;
    return digits != 0;
  };
  while (*p != 0) {
    if (p[0] != u'P' || p[1] != u'c' || p[2] != u'i' || p[3] != u'(') {
      ModuleBootServices->FreePool(block);
      return nullptr;
    }
    p += 4;
    UINT8* node = out + used;
    node[0] = 1;
    node[1] = 1;
    node[2] = 6;
    node[3] = 0;
    if (!number(u',', node + 5) || !number(u')', node + 4) || (*p != 0 && *p++ != u'/')) {
      ModuleBootServices->FreePool(block);
      return nullptr;
    }
    used += 6;
  }
  const UINT8 end[] = {0x7F, 0xFF, 4, 0};
  for (UINT8 byte : end) {
    out[used++] = byte;
  }
  *size = used;
  return out;
}

void ParseOurs(benchmark::State& state, const std::u16string& text) {
  for (auto _ : state) {
    DevicePathTextResult result;
    ParseDevicePathText(text.c_str(), &result);
    benchmark::DoNotOptimize(result.Path);
    ModuleBootServices->FreePool(result.Path);
  }
}

void PciOurs(benchmark::State& state) {
  sim::Pool pool;
  sim::ScopedPoolServices services(pool);
  const size_t n = static_cast<size_t>(state.range(0));
  const std::u16string text = PciPath(n);
  if (ParseAndCount(text.c_str()) != n) {
    std::abort();
  }
  ParseOurs(state, text);
  SetNodeCounter(state, n);
}

void PciFloor(benchmark::State& state) {
  sim::Pool pool;
  sim::ScopedPoolServices services(pool);
  const size_t n = static_cast<size_t>(state.range(0));
  const std::u16string text = PciPath(n);
  // The floor must build exactly the bytes the parser builds.
  DevicePathTextResult ours;
  size_t size = 0;
  UINT8* floor = FloorParsePciPath(text.c_str(), &size);
  if (floor == nullptr || EFI_ERROR(ParseDevicePathText(text.c_str(), &ours)) ||
      ours.Size != size || std::memcmp(ours.Path, floor, size) != 0) {
    state.SkipWithError("the floor parser does not build the parser's bytes");
    return;
  }
  ModuleBootServices->FreePool(floor);
  ModuleBootServices->FreePool(ours.Path);
  for (auto _ : state) {
    UINT8* path = FloorParsePciPath(text.c_str(), &size);
    benchmark::DoNotOptimize(path);
    ModuleBootServices->FreePool(path);
  }
  SetNodeCounter(state, n);
}

void MixOurs(benchmark::State& state) {
  sim::Pool pool;
  sim::ScopedPoolServices services(pool);
  const size_t n = static_cast<size_t>(state.range(0));
  const std::u16string text = MixPath(n);
  if (ParseAndCount(text.c_str()) != n) {
    std::abort();
  }
  ParseOurs(state, text);
  SetNodeCounter(state, n);
}

void CorpusOurs(benchmark::State& state) {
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
  SetNodeCounter(state, nodesPerPass);
}

BENCHMARK(PciOurs)->Name("pci/ours")->Arg(10)->Arg(100)->Arg(1000);
BENCHMARK(PciFloor)->Name("pci/floor")->Arg(10)->Arg(100)->Arg(1000);
BENCHMARK(MixOurs)->Name("mix/ours")->Arg(1)->Arg(10)->Arg(100)->Arg(1000);
BENCHMARK(CorpusOurs)->Name("corpus/ours")->Arg(0);

// One AcpiAdr node of n values, the one node kind whose size follows the
// number of its arguments.
void ParseAcpiAdrValues(benchmark::State& state) {
  sim::Pool pool;
  sim::ScopedPoolServices services(pool);
  const size_t n = static_cast<size_t>(state.range(0));
  std::u16string text = u"AcpiAdr(";
  for (size_t i = 0; i < n; ++i) {
    text += i == 0 ? u"0x80010100" : u",0x80010100";
  }
  text += u")";
  if (ParseAndCount(text.c_str()) != 1) {
    std::abort();
  }
  for (auto _ : state) {
    DevicePathTextResult result;
    ParseDevicePathText(text.c_str(), &result);
    benchmark::DoNotOptimize(result.Path);
    ModuleBootServices->FreePool(result.Path);
  }
  state.counters["s/value"] =
      benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate |
                                                     benchmark::Counter::kInvert);
}
BENCHMARK(ParseAcpiAdrValues)->Arg(100)->Arg(1000)->Arg(16000);

} // namespace

BENCHMARK_MAIN();
