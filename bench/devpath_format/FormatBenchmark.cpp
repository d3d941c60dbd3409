// The whole-path formatter beside a hand-written snprintf formatter that
// produces the same texts from the same node fields, over paths of 1, 10, 100
// and 1,000 nodes drawn from a corpus of typical boot-path nodes. Before
// measuring, each size checks that both give the same text.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/devpath_format/SnprintfReference.h"
#include "devpath/format/FormatDevicePath.h"
#include "driver/ModuleGlobals.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Pool services straight on the host heap, so the measurement is the
// formatter's own work.
EFI_STATUS EFIAPI HeapAllocatePool(EFI_MEMORY_TYPE, UINTN size, void** block) {
  *block = std::malloc(size == 0 ? 1 : size);
  return *block != nullptr ? EFI_SUCCESS : EFI_OUT_OF_RESOURCES;
}
EFI_STATUS EFIAPI HeapFreePool(void* block) {
  std::free(block);
  return EFI_SUCCESS;
}
EFI_BOOT_SERVICES HeapServices = [] {
  EFI_BOOT_SERVICES services{};
  services.AllocatePool = HeapAllocatePool;
  services.FreePool = HeapFreePool;
  return services;
}();

Bytes Hex(const char* hex) {
  Bytes bytes;
  for (std::size_t i = 0; hex[i] != 0 && hex[i + 1] != 0; i += 2) {
    bytes.push_back(
        static_cast<std::uint8_t>(std::strtoul(std::string(hex + i, 2).c_str(), nullptr, 16)));
  }
  return bytes;
}
Bytes Node(std::uint8_t type, std::uint8_t subType, const Bytes& data) {
  Bytes node(data.size() + 4);
  node[0] = type;
  node[1] = subType;
  node[2] = static_cast<std::uint8_t>(node.size());
  node[3] = static_cast<std::uint8_t>(node.size() >> 8);
  std::copy(data.begin(), data.end(), node.begin() + 4);
  return node;
}
Bytes Wide(const char* text) {
  Bytes bytes;
  for (const char* c = text; *c != 0; ++c) {
    bytes.push_back(static_cast<std::uint8_t>(*c));
    bytes.push_back(0);
  }
  bytes.push_back(0);
  bytes.push_back(0);
  return bytes;
}

// Nodes of the kinds that real boot paths hold, in the binary form.
std::vector<Bytes> Corpus() {
  return {
      Node(2, 1, Hex("D041030A00000000")),
      Node(1, 1, Hex("001D")),
      Node(3, 5, Hex("0100")),
      Node(3, 15, Hex("6D04520C030102")),
      Node(3, 18, Hex("0000FFFF0000")),
      Node(3, 23, Hex("010000000123456789ABCDEF")),
      Node(4, 1,
           Hex("01000000000800000000000000a0f60100000000"
               "5e3c9b4d218a6b4f9c3d2e1f0a9b8c7d0202")),
      Node(4, 4, Wide("\\EFI\\BOOT\\BOOTX64.EFI")),
      Node(3, 11, Hex("00112233445500000000000000000000000000000000000000000000000000000001")),
      Node(3, 12, Hex("C0A80002C0A8000100000000060001C0A800FEFFFFFF00")),
      Node(3, 13,
           Hex("FE800000000000000000000000000001FE80000000000000000000000000000200000000"
               "110140FE8000000000000000000000000000FE")),
      Node(3, 24, Hex("687474703A2F2F6578616D706C652E636F6D2F626F6F742E65666")),
      Node(1, 4, Hex("61DFE48BCA93D211AA0D00E098032B8C0102030405060708")),
      Node(3, 2, Hex("01000000")),
      Node(3, 14, Hex("0000000000C2010000000000080101")),
  };
}

Bytes PathOf(std::size_t nodes) {
  static const std::vector<Bytes> corpus = Corpus();
  Bytes path;
  for (std::size_t i = 0; i < nodes; ++i) {
    const Bytes& node = corpus[i % corpus.size()];
    path.insert(path.end(), node.begin(), node.end());
  }
  path.insert(path.end(), {0x7F, 0xFF, 4, 0});
  return path;
}

std::string Narrow(const CHAR16* text, std::size_t length) {
  std::string out;
  for (std::size_t i = 0; i < length; ++i) {
    out += static_cast<char>(text[i]);
  }
  return out;
}

// Both formatters give the same text for the path.
bool SameText(const Bytes& path, std::string* reason) {
  std::string reference;
  if (!SnprintfFormatPath(path.data(), path.size(), &reference)) {
    *reason = "reference does not know a corpus node";
    return false;
  }
  const FormattedText ours = FormatDevicePath(path.data(), path.size(), FALSE, FALSE);
  if (ours.Status != EFI_SUCCESS) {
    *reason = "formatter failed";
    return false;
  }
  const std::string text = Narrow(ours.Text, ours.TextLength);
  ModuleBootServices->FreePool(ours.Text);
  if (text != reference) {
    *reason = "texts differ: " + text.substr(0, 200) + " | " + reference.substr(0, 200);
    return false;
  }
  return true;
}

void BM_FormatDevicePath(benchmark::State& state) {
  ModuleBootServices = &HeapServices;
  const std::size_t nodes = static_cast<std::size_t>(state.range(0));
  const Bytes path = PathOf(nodes);
  std::string reason;
  if (!SameText(path, &reason)) {
    state.SkipWithError(reason.c_str());
    return;
  }
  for (auto _ : state) {
    const FormattedText text = FormatDevicePath(path.data(), path.size(), FALSE, FALSE);
    benchmark::DoNotOptimize(text.Text);
    ModuleBootServices->FreePool(text.Text);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * nodes));
  state.counters["ns_per_node"] =
      benchmark::Counter(static_cast<double>(nodes), benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
}

void BM_SnprintfReference(benchmark::State& state) {
  const std::size_t nodes = static_cast<std::size_t>(state.range(0));
  const Bytes path = PathOf(nodes);
  for (auto _ : state) {
    std::string text;
    SnprintfFormatPath(path.data(), path.size(), &text);
    benchmark::DoNotOptimize(text.data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * nodes));
  state.counters["ns_per_node"] =
      benchmark::Counter(static_cast<double>(nodes), benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
}

BENCHMARK(BM_FormatDevicePath)->Arg(1)->Arg(10)->Arg(100)->Arg(1000);
BENCHMARK(BM_SnprintfReference)->Arg(1)->Arg(10)->Arg(100)->Arg(1000);

} // namespace

BENCHMARK_MAIN();
