// Speed of the strict check on long texts full of problems, through the host
// API as devpath parse and boot create call it (CheckPathText: the check
// and the lines of the problems it describes). Sets, each "<set>/<n>" for a
// text of about n characters:
//   bad_pci: Pci(zz,0) nodes, each argument not a number;
//   slashes: a run of "/", each an empty node;
//   clean:   Pci(0x1F,0x2) nodes, no problem at all.
// ns_per_char is the time per character; it must stay flat as n grows.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <iostream>
#include <string>

#include "qev/DevicePath.hpp"

namespace {

std::string Repeat(const std::string& node, size_t characters) {
  std::string text;
  while (text.size() + node.size() + 1 <= characters) {
    text += text.empty() ? node : "/" + node;
  }
  return text;
}

void Check(benchmark::State& state, const std::string& text, bool expectProblems) {
  for (auto _ : state) {
    const qev::Result<std::vector<qev::TextProblem>> problems = qev::CheckPathText(text);
    if (!problems || problems.Value().empty() == expectProblems) {
      std::cerr << "unexpected check result\n";
      std::abort();
    }
    benchmark::DoNotOptimize(problems.Value().data());
  }
  state.counters["ns_per_char"] = benchmark::Counter(static_cast<double>(text.size()),
                                                     benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
}

void BadPci(benchmark::State& state) {
  Check(state, Repeat("Pci(zz,0)", static_cast<size_t>(state.range(0))), true);
}

void Slashes(benchmark::State& state) {
  Check(state, std::string(static_cast<size_t>(state.range(0)), '/'), true);
}

void Clean(benchmark::State& state) {
  Check(state, Repeat("Pci(0x1F,0x2)", static_cast<size_t>(state.range(0))), false);
}

} // namespace

BENCHMARK(BadPci)->Name("bad_pci")->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(Slashes)->Name("slashes")->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(Clean)->Name("clean")->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
