#!/usr/bin/python3
"""Instructions per status under callgrind, for the receive thread, the
connection's decoding and event, and the UI thread, against the bare
recvmmsg loop of the same run. Runs bench_DatagramCost --callgrind twice with
different counts and divides the difference by the difference in statuses, so
that start-up and teardown cancel out."""
import glob
import os
import re
import subprocess
import sys
import tempfile

BIN = sys.argv[1]
# Where the UI thread handles one status: the panel's update runs inside it.
UI_UPDATE = "KelmPanelViewModel::OnRemoteStatusChanged"
SMOKE = os.environ.get("BENCH_SMOKE", "0") not in ("", "0")
FEW, MANY = (100, 300) if SMOKE else (100, 600)
UNIT_SETS = (2,) if SMOKE else (1, 2, 64)


def run(units, total, out):
    files = os.path.join(out, "cg")
    log = subprocess.run(
        ["valgrind", "--tool=callgrind", "--separate-threads=yes",
         "--callgrind-out-file=" + files + ".%p", BIN, "--callgrind", str(units), str(total)],
        capture_output=True, text=True, timeout=900)
    m = re.search(r"callgrind statuses (\d+) updates (\d+) bare (\d+)", log.stdout)
    if not m:
        sys.exit("callgrind run failed:\n" + log.stdout + log.stderr)
    counts = [int(x) for x in m.groups()]
    # The bare loop is one thread; the transport may rebuild its receive
    # thread (a rejoin, a retry), so every thread that ran the connection's
    # receive counts towards it.
    threads = {"receive": (0, 0)}
    for path in glob.glob(files + ".*-*"):
        text = open(path, errors="replace").read()
        total_ir = int(re.search(r"^totals: (\d+)", text, re.M).group(1))
        if path.endswith("-01"):
            # The UI thread's total swings with its start-up; the update is one call.
            threads["ui"] = (total_ir, inclusive(path, UI_UPDATE))
            continue
        if "KelmBench::BareReceiver::Loop()" in text:
            cost = inclusive(path, "KelmBench::BareReceiver::Loop()")
            if cost > threads.get("bare", (0, -1))[1]:
                threads["bare"] = (total_ir, cost)
        if "KelmDevice::OnDatagramReceived" in text:
            cost = inclusive(path, "KelmDevice::OnDatagramReceived")
            if cost > 0:
                receive = threads["receive"]
                threads["receive"] = (receive[0] + total_ir, receive[1] + cost)
    for path in glob.glob(files + ".*"):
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
        (s1, u1, b1), t1 = run(units, FEW, out)
        (s2, u2, b2), t2 = run(units, MANY, out)
        ds, du, db = s2 - s1, u2 - u1, b2 - b1
        if ds <= 0 or db <= 0 or t1["receive"][0] == 0 or "bare" not in t1:
            sys.exit("callgrind: nothing measured for %d units" % units)
        # The bare loop has no start-up to cancel: its whole loop over its datagrams.
        bare = t2["bare"][1] / (MANY + 20)
        receive = (t2["receive"][0] - t1["receive"][0]) / ds
        decode = (t2["receive"][1] - t1["receive"][1]) / ds
        ui = (t2["ui"][1] - t1["ui"][1]) / du if du > 0 else 0
        report("cost.instructions_receive_thread" + suffix, receive, bare, "Ir/status",
               "report")
        report("cost.instructions_connection_to_event" + suffix, decode, 0, "Ir/status",
               "report")
        # Updates merge under valgrind's pace (64 panels: a few dozen per run);
        # without enough of them the difference is noise and there is no figure.
        if du >= 50 and ui > 0:
            report("cost.instructions_ui_thread_meter_no_led_change" + suffix, ui, 0,
                   "Ir/update", "report")
