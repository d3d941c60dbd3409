// The whole-path formatter beside a hand-written snprintf formatter that
// produces the same texts from the same node fields. Sets, each run as
// "<set>/ours/<n>" and "<set>/snprintf/<n>":
//   pci:    one path of n Pci(0x1F,0x2) nodes (10, 100, 1,000);
//   window: every window of n consecutive corpus nodes (1 to 1,000);
//   corpus: the corpus paths as they are, one after the other (n = 0).
// Every set first checks that both give the same text for every path it will
// format. The pci set also runs "pci/floor/<n>", a hand-written formatter of
// Pci nodes alone with one pool block for the text, checked to give our text:
// the least a whole-path formatter could take. ns_per_node is the time per
// node; bench/ratios.py divides ours by the reference and by the floor.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "bench/corpus/DevicePathCorpus.h"
#include "bench/devpath_format/SnprintfReference.h"
#include "devpath/format/FormatDevicePath.h"
#include "devpath/parse/DevicePathText.h"
#include "host/HeapBootServices.h"
#include "uefi/ModuleGlobals.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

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
  ModuleBootServices = host::HeapBootServices();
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

std::size_t NodeCount(const Bytes& path) {
  std::size_t nodes = 0;
  for (std::size_t offset = 0; offset + 4 <= path.size();) {
    if (path[offset] == 0x7F && path[offset + 1] == 0xFF) {
      break;
    }
    ++nodes;
    offset += path[offset + 2] | path[offset + 3] << 8;
  }
  return nodes;
}

// One path of n Pci(0x1F,0x2) nodes.
std::vector<Bytes> PciPaths(std::size_t n) {
  Bytes path;
  for (std::size_t i = 0; i < n; ++i) {
    path.insert(path.end(), {1, 1, 6, 0, 0x2, 0x1F});
  }
  path.insert(path.end(), {0x7F, 0xFF, 4, 0});
  return {path};
}

// The corpus paths as they are.
std::vector<Bytes> CorpusPaths(std::size_t) {
  std::vector<Bytes> paths;
  for (const char16_t* text : DevicePathCorpus) {
    DevicePathTextResult result{};
    if (ParseDevicePathText(text, &result) == EFI_SUCCESS) {
      const auto* bytes = reinterpret_cast<const std::uint8_t*>(result.Path);
      paths.emplace_back(bytes, bytes + result.Size);
      ModuleBootServices->FreePool(result.Path);
    }
  }
  return paths;
}

// The floor: a path of Pci nodes only, as Pci(0x<device>,0x<function>) joined
// by "/", the digits upper-case without leading zeros, written in one pass
// into one pool block sized for the longest text. Null for any other node.
CHAR16* FloorFormatPciPath(const Bytes& path) {
  const std::size_t nodes = path.size() / 6;
  void* block = nullptr;
  // "Pci(0xFF,0xFF)/" is 15 characters; one more for the zero.
  if (ModuleBootServices->AllocatePool(EfiBootServicesData, (nodes * 15 + 1) * sizeof(CHAR16),
                                       &block) != EFI_SUCCESS) {
    return nullptr;
  }
  auto* const text = static_cast<CHAR16*>(block);
  CHAR16* out = text;
  const auto hex = [&out](std::uint8_t value) {
    constexpr char digits[] = "0123456789ABCDEF";
    *out++ = u'0';
    *out++ = u'x';
    if (value >= 16) {
      *out++ = static_cast<CHAR16>(digits[value >> 4]);
    }
    *out++ = static_cast<CHAR16>(digits[value & 0xF]);
  };
  const std::uint8_t* node = path.data();
  for (; node[0] == 1 && node[1] == 1 && node[2] == 6 && node[3] == 0; node += 6) {
    if (out != text) {
      *out++ = u'/';
    }
    *out++ = u'P';
    *out++ = u'c';
    *out++ = u'i';
    *out++ = u'(';
    hex(node[5]);
    *out++ = u',';
    hex(node[4]);
    *out++ = u')';
  }
  if (node[0] != 0x7F || node[1] != 0xFF) {
    ModuleBootServices->FreePool(block);
    return nullptr;
  }
  *out = 0;
  return text;
}

// The floor gives our text for the path.
bool FloorMatches(const Bytes& path) {
  CHAR16* floor = FloorFormatPciPath(path);
  const FormattedText ours = FormatDevicePath(path.data(), path.size(), FALSE, TRUE);
  const bool same = floor != nullptr && ours.Status == EFI_SUCCESS &&
                    std::u16string_view(floor) == std::u16string_view(ours.Text, ours.TextLength);
  ModuleBootServices->FreePool(floor);
  ModuleBootServices->FreePool(ours.Text);
  return same;
}

using PathSet = std::vector<Bytes> (*)(std::size_t);
using PathFormatter = void (*)(const Bytes& path);

void FormatOurs(const Bytes& path) {
  const FormattedText text = FormatDevicePath(path.data(), path.size(), FALSE, TRUE);
  benchmark::DoNotOptimize(text.Text);
  ModuleBootServices->FreePool(text.Text);
}

void FormatFloor(const Bytes& path) {
  CHAR16* text = FloorFormatPciPath(path);
  benchmark::DoNotOptimize(text);
  ModuleBootServices->FreePool(text);
}

void FormatReference(const Bytes& path) {
  std::string text;
  SnprintfFormatPath(path.data(), path.size(), &text);
  benchmark::DoNotOptimize(text.data());
}

// Formats the paths of the set in turn, one path per iteration; ns_per_node
// divides by the set's average node count.
void RunSet(benchmark::State& state, PathSet set, PathFormatter formatter) {
  ModuleBootServices = host::HeapBootServices();
  const std::vector<Bytes> paths = set(static_cast<std::size_t>(state.range(0)));
  std::string reason;
  std::size_t nodes = 0;
  for (const Bytes& path : paths) {
    if (!SameText(path, &reason)) {
      state.SkipWithError(reason.c_str());
      return;
    }
    if (formatter == FormatFloor && !FloorMatches(path)) {
      state.SkipWithError("the floor does not give our text");
      return;
    }
    nodes += NodeCount(path);
  }
  std::size_t next = 0;
  for (auto _ : state) {
    formatter(paths[next]);
    next = next + 1 == paths.size() ? 0 : next + 1;
  }
  const double perPath = static_cast<double>(nodes) / static_cast<double>(paths.size());
  state.SetItemsProcessed(
      static_cast<std::int64_t>(static_cast<double>(state.iterations()) * perPath));
  state.counters["ns_per_node"] = benchmark::Counter(
      perPath, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void RegisterSet(const char* name, PathSet set, std::initializer_list<std::int64_t> sizes,
                 bool withFloor = false) {
  const std::pair<const char*, PathFormatter> variants[] = {
      {"ours", FormatOurs}, {"snprintf", FormatReference}, {"floor", FormatFloor}};
  for (const auto& [variant, formatter] : variants) {
    if (formatter == FormatFloor && !withFloor) {
      continue;
    }
    auto* bench = benchmark::RegisterBenchmark(
        (std::string(name) + "/" + variant).c_str(),
        [set, formatter = formatter](benchmark::State& state) { RunSet(state, set, formatter); });
    for (const std::int64_t size : sizes) {
      bench->Arg(size);
    }
  }
}

} // namespace

int main(int argc, char** argv) {
  ModuleBootServices = host::HeapBootServices();
  RegisterSet("pci", PciPaths, {10, 100, 1000}, true);
  RegisterSet("window", Windows, {1, 10, 100, 1000});
  RegisterSet("corpus", CorpusPaths, {0});
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
