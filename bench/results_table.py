#!/usr/bin/python3
"""Turns build/bench/results.tsv (written by bash bench/run) into the
markdown table of bench/README.md: one row per figure, then the machine."""
import sys

path = sys.argv[1] if len(sys.argv) > 1 else "build/bench/results.tsv"
header = []
rows = []
for line in open(path):
    line = line.rstrip("\n")
    if line.startswith("#"):
        header.append(line[1:].strip())
    elif line:
        rows.append(line.split("\t"))
print("| Figure | Value | Baseline (same run) | Ratio | Goal | |")
print("| --- | --- | --- | --- | --- | --- |")
for name, value, baseline, ratio, goal, verdict in rows:
    print("| `%s` | %s | %s | %s | %s | %s |" % (name, value, baseline, ratio, goal, verdict))
print()
print("Machine: " + "; ".join(header))
