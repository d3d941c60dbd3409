#!/usr/bin/env python3
"""Median time ratios from a bench_print JSON run.

Usage: bench_print --benchmark_repetitions=15 --benchmark_format=json | ratios.py
For each case: ours (ASCII, CHAR16) over snprintf, and count-only over writing.
"""
import json
import sys

medians = {}
for run in json.load(sys.stdin)["benchmarks"]:
    if run.get("aggregate_name") == "median":
        case, variant = run["run_name"].split("/")
        medians.setdefault(case, {})[variant] = run["real_time"]

print(f"{'case':8} {'ascii/snprintf':>15} {'char16/snprintf':>16} {'count/char16':>13}")
order = ["pci", "guid", "hex64", "decimal", "comma", "ascii40", "line200"]
for case in sorted(medians, key=lambda c: order.index(c) if c in order else len(order)):
    m = medians[case]
    print(f"{case:8} {m['ascii'] / m['snprintf']:15.2f} {m['char16'] / m['snprintf']:16.2f} "
          f"{m['count'] / m['char16']:13.2f}")
