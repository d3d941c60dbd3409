// The whole-path formatter beside a hand-written snprintf formatter that
// produces the same texts from the same node fields, over paths of 1, 10, 100
// and 1,000 nodes drawn from the device-path corpus (parsed to binary once).
// Before measuring, each size checks that both give the same text for every
// path it will format.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/corpus/DevicePathCorpus.h"
#include "bench/devpath_format/SnprintfReference.h"
#include "devpath/format/FormatDevicePath.h"
#include "devpath/parse/DevicePathText.h"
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

// The corpus paths in binary form, split into their nodes (end-of-path
// nodes left out, end-of-instance nodes kept).
std::vector<Bytes> CorpusNodes() {
  std::vector<Bytes> nodes;
  for (const char16_t* text : DevicePathCorpus) {
    DevicePathTextResult result{};
    if (ParseDevicePathText(text, &result) != EFI_SUCCESS) {
      continue;
    }
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(result.Path);
    for (std::size_t offset = 0; offset + 4 <= result.Size;) {
      const std::size_t length = bytes[offset + 2] | bytes[offset + 3] << 8;
      if (bytes[offset] == 0x7F && bytes[offset + 1] == 0xFF) {
        break;
      }
      nodes.emplace_back(bytes + offset, bytes + offset + length);
      offset += length;
    }
    ModuleBootServices->FreePool(result.Path);
  }
  return nodes;
}

// Every window of n consecutive corpus nodes (cyclically) as a path, so each
// size formats the same mix of node kinds.
std::vector<Bytes> Windows(std::size_t n) {
  ModuleBootServices = &HeapServices;
  static const std::vector<Bytes> corpus = CorpusNodes();
  std::vector<Bytes> paths;
  for (std::size_t start = 0; start < corpus.size(); ++start) {
    Bytes path;
    for (std::size_t i = 0; i < n; ++i) {
      const Bytes& node = corpus[(start + i) % corpus.size()];
      path.insert(path.end(), node.begin(), node.end());
    }
    path.insert(path.end(), {0x7F, 0xFF, 4, 0});
    paths.push_back(path);
  }
  return paths;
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
  const FormattedText ours = FormatDevicePath(path.data(), path.size(), FALSE, TRUE);
  if (ours.Status != EFI_SUCCESS) {
    *reason = "formatter failed";
    return false;
  }
  const std::string text = Narrow(ours.Text, ours.TextLength);
  ModuleBootServices->FreePool(ours.Text);
  if (text != reference) {
    std::size_t at = 0;
    while (at < text.size() && at < reference.size() && text[at] == reference[at]) {
      ++at;
    }
    const std::size_t from = at < 40 ? 0 : at - 40;
    *reason = "texts differ: " + text.substr(from, 120) + " | " + reference.substr(from, 120);
    return false;
  }
  return true;
}

void SetCounters(benchmark::State& state, std::size_t nodes) {
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * nodes));
  state.counters["ns_per_node"] =
      benchmark::Counter(static_cast<double>(nodes), benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
}

void BM_FormatDevicePath(benchmark::State& state) {
  const std::size_t nodes = static_cast<std::size_t>(state.range(0));
  const std::vector<Bytes> paths = Windows(nodes);
  std::string reason;
  for (const Bytes& path : paths) {
    if (!SameText(path, &reason)) {
      state.SkipWithError(reason.c_str());
      return;
    }
  }
  std::size_t next = 0;
  for (auto _ : state) {
    const Bytes& path = paths[next];
    next = next + 1 == paths.size() ? 0 : next + 1;
    const FormattedText text = FormatDevicePath(path.data(), path.size(), FALSE, TRUE);
    benchmark::DoNotOptimize(text.Text);
    ModuleBootServices->FreePool(text.Text);
  }
  SetCounters(state, nodes);
}

void BM_SnprintfReference(benchmark::State& state) {
  const std::size_t nodes = static_cast<std::size_t>(state.range(0));
  const std::vector<Bytes> paths = Windows(nodes);
  std::size_t next = 0;
  for (auto _ : state) {
    const Bytes& path = paths[next];
    next = next + 1 == paths.size() ? 0 : next + 1;
    std::string text;
    SnprintfFormatPath(path.data(), path.size(), &text);
    benchmark::DoNotOptimize(text.data());
  }
  SetCounters(state, nodes);
}

BENCHMARK(BM_FormatDevicePath)->Arg(1)->Arg(10)->Arg(100)->Arg(1000);
BENCHMARK(BM_SnprintfReference)->Arg(1)->Arg(10)->Arg(100)->Arg(1000);

} // namespace

BENCHMARK_MAIN();
