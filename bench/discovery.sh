#!/usr/bin/env bash
# Discovery at scale: UNITS simulated units (default 1000) in a network lab,
# spread over SIMS simulator processes in hosts 2.., each unit on an address
# of its own (10.77.<host>.x, /32, inside the lab), published with the
# embedded DNS-SD stack; the page in host 1 lists them. Then the same with
# avahi-daemon in every host, if BENCH_DISCOVERY_DAEMON=1.
# ONE_RESPONDER=1 (the default): each simulator process publishes its units
# through one DNS-SD stack; 0: one stack (and mDNS socket) per unit, as
# kelm-sim does by default, which makes the lab's hosts, not the page, the
# bottleneck (every unit's stack receives and caches every other unit's answers).
# CACHE_ENTRIES: cache-entries-max of the lab's avahi-daemons (their default: 4096).
# Needs root and ip netns; skipped otherwise (exit status 77).
set -euo pipefail
BIN=$(realpath "$1")
ROOT=$(cd "$(dirname "$0")/.." && pwd)
SIM=$ROOT/build/bench/tools/kelm-sim/kelm-sim
LAB=$ROOT/tests/EndToEnd/lab/lab.sh
if [ "${BENCH_SMOKE:-0}" = 1 ]; then UNITS=${UNITS:-40}; SIMS=2; else UNITS=${UNITS:-1000}; SIMS=${SIMS:-4}; fi
TIMEOUT=${TIMEOUT:-60}
ONE_RESPONDER=${ONE_RESPONDER:-1}
[ -n "${CACHE_ENTRIES:-}" ] && export KELM_LAB_CACHE_ENTRIES=$CACHE_ENTRIES
if [ "$(id -u)" != 0 ] || ! ip netns list >/dev/null 2>&1; then
    echo "bench: discovery skipped (needs root and ip netns)" >&2
    exit 77
fi

# InDatagrams and RcvbufErrors of a lab host.
udp_counts() {
    "$LAB" exec "$KELM_LAB_PREFIX" "$1" awk '/^Udp: [0-9]/ {print $2, $6}' /proc/net/snmp
}

inner() {
    local backend=$1 per=$(((UNITS + SIMS - 1) / SIMS)) n=0 pids=() one=()
    [ "$ONE_RESPONDER" = 1 ] && one=(--one-responder)
    for s in $(seq 1 "$SIMS"); do
        local host=$((s + 1)) args=() batch=""
        for i in $(seq 1 "$per"); do
            [ "$n" -lt "$UNITS" ] || break
            local address=10.77.$((host * 4 + (i - 1) / 250)).$(((i - 1) % 250 + 1))
            batch+="address add $address/32 dev eth0"$'\n'
            args+=(--unit "U$n@$address")
            n=$((n + 1))
        done
        printf '%s' "$batch" | "$LAB" exec "$KELM_LAB_PREFIX" "$host" ip -batch -
        # Niced: on a busy machine the simulators should not starve the page.
        "$LAB" exec "$KELM_LAB_PREFIX" "$host" nice -n 10 "$SIM" --interval 0 --no-control \
            --dnssd-backend "$backend" "${one[@]}" "${args[@]}" >/dev/null 2>"/tmp/kelm-bench-sim-$KELM_LAB_PREFIX-$s.log" &
        pids+=($!)
    done
    # Until the simulators have announced their units (probing takes about a second).
    sleep "${SETTLE:-5}"
    # BENCH_WRAP: a command to run the page under, e.g. "perf record -o FILE".
    local home before after simsBefore=() simsAfter=()
    home=$(mktemp -d)
    before=$(udp_counts 1)
    for s in $(seq 1 "$SIMS"); do simsBefore+=("$(udp_counts $((s + 1)))"); done
    "$LAB" exec "$KELM_LAB_PREFIX" 1 env HOME="$home" XDG_RUNTIME_DIR="$home" ${BENCH_WRAP:-} \
        "$BIN/bench_Discovery" "$UNITS" "$TIMEOUT" "$backend"
    after=$(udp_counts 1)
    for s in $(seq 1 "$SIMS"); do simsAfter+=("$(udp_counts $((s + 1)))"); done
    # mDNS answers that never reached the page's DNS-SD stack.
    echo "bench: the page's host took $(($(cut -d' ' -f1 <<<"$after") - $(cut -d' ' -f1 <<<"$before"))) UDP datagrams and dropped $(($(cut -d' ' -f2 <<<"$after") - $(cut -d' ' -f2 <<<"$before"))) for full receive buffers" >&2
    # The lab's own losses: queries the simulators never saw.
    local simsTook=0 simsDropped=0
    for s in $(seq 0 $((SIMS - 1))); do
        simsTook=$((simsTook + $(cut -d' ' -f1 <<<"${simsAfter[$s]}") - $(cut -d' ' -f1 <<<"${simsBefore[$s]}")))
        simsDropped=$((simsDropped + $(cut -d' ' -f2 <<<"${simsAfter[$s]}") - $(cut -d' ' -f2 <<<"${simsBefore[$s]}")))
    done
    echo "bench: the simulators' hosts took $simsTook UDP datagrams and dropped $simsDropped for full receive buffers" >&2
    kill "${pids[@]}" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf /tmp/kelm-bench-sim-"$KELM_LAB_PREFIX"-*.log "$home"
}
export -f inner udp_counts
export BIN SIM LAB UNITS SIMS TIMEOUT BENCH_WRAP ONE_RESPONDER

bash "$LAB" session --hosts $((SIMS + 1)) -- bash -c 'inner embedded'
if [ "${BENCH_DISCOVERY_DAEMON:-0}" = 1 ]; then
    bash "$LAB" session --hosts $((SIMS + 1)) --daemons -- bash -c 'inner daemon'
fi
