#!/usr/bin/python3
"""Instructions per status under callgrind, for the receive thread, the
connection's decoding and event, and the UI thread's update, against the bare
recvmmsg loop of the same run. bench_DatagramCost --callgrind collects
instructions only while the measured statuses and the bare loop's datagrams
are handled (callgrind starts with instrumentation off), so each thread's
count is that window's alone: nothing of start-up, warm-up or teardown is in
it, and no difference of two runs can come out below zero."""
import glob
import os
import re
import subprocess
import sys
import tempfile

BIN = sys.argv[1]
# Where the UI thread handles one status: the panel's update runs inside it.
UI_UPDATE = "KelmPanelViewModel::OnRemoteStatusChanged"
DECODE = "KelmDevice::OnDatagramReceived"
BARE = "KelmBench::BareReceiver::Loop()"
SMOKE = os.environ.get("BENCH_SMOKE", "0") not in ("", "0")
TOTAL = 200 if SMOKE else 600
UNIT_SETS = (2,) if SMOKE else (1, 2, 64)


def run(units, out):
    files = os.path.join(out, "cg")
    log = subprocess.run(
        ["valgrind", "--tool=callgrind", "--separate-threads=yes", "--instr-atstart=no",
         "--callgrind-out-file=" + files + ".%p", BIN, "--callgrind", str(units), str(TOTAL)],
        capture_output=True, text=True, timeout=1200)
    m = re.search(r"callgrind statuses (\d+) updates (\d+) bare (\d+)", log.stdout)
    if not m:
        sys.exit("callgrind run failed:\n" + log.stdout + log.stderr)
    counts = [int(x) for x in m.groups()]
    # The transport may rebuild its receive thread (a rejoin, a retry), so
    # every thread that ran the connection's receive counts towards it.
    threads = {"receive": [0, 0], "bare": 0, "ui": 0}
    for path in glob.glob(files + ".*"):
        text = open(path, errors="replace").read()
        found = re.search(r"^totals: (\d+)", text, re.M)
        total_ir = int(found.group(1)) if found else 0
        if path.endswith("-01"):
            threads["ui"] = inclusive(path, UI_UPDATE)
        elif BARE in text:
            threads["bare"] += total_ir
        elif DECODE in text:
            threads["receive"][0] += total_ir
            threads["receive"][1] += inclusive(path, DECODE)
        os.unlink(path)
    return counts, threads


def inclusive(path, function):
    out = subprocess.run(["callgrind_annotate", "--inclusive=yes", "--threshold=100", path],
                         capture_output=True, text=True).stdout
    best = 0
    for line in out.splitlines():
        if function in line:
            m = re.match(r"\s*([\d,]+)", line)
            if m:
                best = max(best, int(m.group(1).replace(",", "")))
    return best


def report(name, value, baseline, unit, goal, ok=True):
    ratio = "-" if baseline == 0 else "%.2f" % (value / baseline)
    line = "%s: %.0f %s (baseline %.0f %s, ratio %s; goal %s) %s" % (
        name, value, unit, baseline, unit, ratio, goal, "ok" if ok else "short")
    print(line, flush=True)
    results = os.environ.get("BENCH_RESULTS")
    if results:
        with open(results, "a") as f:
            f.write("\t".join([name, "%.0f %s" % (value, unit), "%.0f %s" % (baseline, unit),
                               ratio, goal, "ok" if ok else "short"]) + "\n")


with tempfile.TemporaryDirectory() as out:
    for units in UNIT_SETS:
        suffix = ".%d%s" % (units, "unit" if units == 1 else "units")
        (statuses, updates, bare_datagrams), threads = run(units, out)
        if statuses <= 0 or bare_datagrams <= 0 or threads["receive"][0] == 0 \
                or threads["bare"] == 0:
            sys.exit("callgrind: nothing measured for %d units" % units)
        bare = threads["bare"] / bare_datagrams
        report("cost.instructions_receive_thread" + suffix, threads["receive"][0] / statuses,
               bare, "Ir/status", "report")
        report("cost.instructions_connection_to_event" + suffix,
               threads["receive"][1] / statuses, 0, "Ir/status", "report")
        # Updates merge under valgrind's pace (64 panels: a few dozen per run);
        # without enough of them the figure is noise and there is none.
        if updates >= 50 and threads["ui"] > 0:
            report("cost.instructions_ui_thread_meter_no_led_change" + suffix,
                   threads["ui"] / updates, 0, "Ir/update", "report")
