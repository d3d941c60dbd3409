#!/usr/bin/env python3
"""Time ratios from a bench_print JSON run.

Usage: bench_print --benchmark_repetitions=15 --benchmark_format=json | ratios.py [--min]
For each case: ours (ASCII, CHAR16) over snprintf and over {fmt}'s
format_to_n (when the run has fmt rows), and count-only over writing.
Below 1.00 means ours is faster. Each variant's time is the median of its
repetitions, or with --min the fastest repetition (steadier on a busy
machine, where other work slows some repetitions down).
"""
import json
import statistics
import sys

use_min = "--min" in sys.argv[1:]
times = {}
for run in json.load(sys.stdin)["benchmarks"]:
    if run.get("run_type") == "iteration":
        case, variant = run["run_name"].split("/")
        times.setdefault(case, {}).setdefault(variant, []).append(run["real_time"])
pick = min if use_min else statistics.median
medians = {case: {v: pick(t) for v, t in variants.items()} for case, variants in times.items()}

with_fmt = all("fmt" in m for m in medians.values())
header = f"| {'case':8} | {'ascii/snprintf':>14} | {'char16/snprintf':>15} |"
if with_fmt:
    header += f" {'ascii/fmt':>9} | {'char16/fmt':>10} |"
header += f" {'count/char16':>12} |"
print(header)
print("|" + "|".join("-" * len(cell) for cell in header.split("|")[1:-1]) + "|")
order = ["pci", "guid", "hex64", "decimal", "comma", "ascii40", "line200"]
for case in sorted(medians, key=lambda c: order.index(c) if c in order else len(order)):
    m = medians[case]
    row = f"| {case:8} | {m['ascii'] / m['snprintf']:14.2f} | {m['char16'] / m['snprintf']:15.2f} |"
    if with_fmt:
        row += f" {m['ascii'] / m['fmt']:9.2f} | {m['char16'] / m['fmt']:10.2f} |"
    row += f" {m['count'] / m['char16']:12.2f} |"
    print(row)
if not with_fmt:
    print("(no fmt rows: bench_print was built without {fmt}; run bench/setup and reconfigure)")
