#!/usr/bin/env python3
"""Per-node times and ratios from a bench_devpath_format or bench_devpath_parse JSON run.

Usage: bench_devpath_format --benchmark_repetitions=9 --benchmark_format=json | bench/ratios.py
Benchmarks are named <set>/<variant>/<n>. For each set and n it prints the
median ns_per_node of every variant and of "ours" over each other variant.
"""
import json
import sys

medians = {}
for run in json.load(sys.stdin)["benchmarks"]:
    if run.get("aggregate_name", "median") != "median" or "ns_per_node" not in run:
        continue
    parts = run["run_name"].split("/")
    if len(parts) != 3:
        continue
    case, variant, n = parts
    medians.setdefault((case, int(n)), {})[variant] = run["ns_per_node"] * 1e9

for (case, n), variants in sorted(medians.items()):
    ours = variants.get("ours")
    names = sorted(variants, key=lambda name: name != "ours")
    cells = [f"{name} {variants[name]:7.1f} ns/node" for name in names]
    ratios = [f"ours/{name} {ours / variants[name]:5.2f}" for name in names
              if name != "ours" and ours is not None]
    print(f"{case:8} n={n:<5} " + "  ".join(cells + ratios))
