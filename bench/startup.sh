#!/usr/bin/env bash
# Start-up of kelmcontrol against the minimal Qt Widgets program, both under
# one Xvfb inside a one-host network lab (the application's DNS-SD and socket
# stay inside the lab). Needs root and ip netns; skipped otherwise (exit
# status 77).
set -euo pipefail
BIN=$(realpath "$1")
ROOT=$(cd "$(dirname "$0")/.." && pwd)
APP=$ROOT/build/bench/src/kelmcontrol
RUNS=$([ "${BENCH_SMOKE:-0}" = 1 ] && echo 2 || echo 7)
if [ "$(id -u)" != 0 ] || ! ip netns list >/dev/null 2>&1; then
    echo "bench: start-up skipped (needs root and ip netns)" >&2
    exit 77
fi
inner() {
    local home display
    home=$(mktemp -d)
    trap 'kill $XVFB 2>/dev/null; rm -rf "$home"' EXIT
    exec 3< <(Xvfb -displayfd 1 -nolisten tcp -screen 0 1920x1080x24 2>/dev/null)
    XVFB=$!
    read -r display <&3
    export DISPLAY=:$display HOME=$home XDG_RUNTIME_DIR=$home QT_QPA_PLATFORM=xcb
    export DBUS_SYSTEM_BUS_ADDRESS=unix:path=/nonexistent DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent
    unset KELM_UI_PROBE
    "$BIN/bench_Startup" "$RUNS" -- "$APP" --dnssd-backend embedded -- "$BIN/bench_MinimalWidgets"
}
export -f inner
export BIN APP RUNS
exec bash "$ROOT/tests/EndToEnd/lab/lab.sh" session --hosts 1 --in 1 -- bash -c inner
