#!/usr/bin/python3
"""Turns build/bench/results.tsv (written by bash bench/run) into the
markdown table of bench/README.md: one row per figure, then the machine.
  results_table.py [RESULTS] [--before EARLIER_RESULTS]
With --before, a column shows each figure's value in the earlier run."""
import sys


def load(path):
    header, rows = [], []
    for line in open(path):
        line = line.rstrip("\n")
        if line.startswith("#"):
            header.append(line[1:].strip())
        elif line:
            rows.append(line.split("\t"))
    return header, rows


args = sys.argv[1:]
before = None
if "--before" in args:
    i = args.index("--before")
    before = load(args[i + 1])
    del args[i:i + 2]
header, rows = load(args[0] if args else "build/bench/results.tsv")
earlier = {r[0]: r[1] for r in before[1]} if before else {}
when = before[0][1].split(",")[1].strip() if before and len(before[0]) > 1 else "earlier"
cols = ["Figure", "Value", "Baseline (same run)", "Ratio", "Goal", ""]
if before:
    cols.insert(2, "Value at " + when)
print("| " + " | ".join(cols) + " |")
print("| " + " | ".join("---" for _ in cols) + " |")
for name, value, baseline, ratio, goal, verdict in rows:
    cells = ["`%s`" % name, value, baseline, ratio, goal, verdict]
    if before:
        cells.insert(2, earlier.get(name, "–"))
    print("| " + " | ".join(cells) + " |")
print()
print("Machine and run: " + "; ".join(header) + ".")
if before:
    print("Earlier run: " + "; ".join(before[0]) + ".")
