#!/usr/bin/env bash
# A network lab of Linux network namespaces: one bridge namespace and N host
# namespaces on it, addresses from 10.77.0.0/24, no default route, so nothing
# leaves the lab. Optionally a system bus and an avahi-daemon per host, each in
# a private mount namespace with its own /run. See README.md.
set -euo pipefail

readonly LAB_ROOT=${KELM_LAB_ROOT:-/tmp}
readonly SUBNET=10.77.0
readonly FIRST_HOST_OCTET=10

usage() {
    cat <<'EOF'
usage: lab.sh up [--hosts N] [--daemons] [--prefix P]   create a lab, print its prefix
       lab.sh exec P HOST CMD...                        run CMD in host HOST (1..N)
       lab.sh daemon P HOST stop|start                  stop or start avahi-daemon in HOST
       lab.sh address P HOST                            print the first address of HOST
       lab.sh down P                                    kill the lab's processes, delete it
       lab.sh host P HOST                               add host HOST with no link yet
       lab.sh attach P HOST NET IFNAME ADDRESS/LEN      a veth IFNAME in HOST to network NET
                                                        ("units" is the lab's bridge; any other
                                                        name gets a bridge of its own)
       lab.sh detach P HOST IFNAME                      delete that link again
       lab.sh office P HOST                             an office network on HOST's eth1 with
                                                        the default route and another host
       lab.sh snooping P NET on|off                     IGMP snooping with a querier on NET
       lab.sh session [up options] [--in HOST] -- CMD...
              up, run CMD (in HOST if given) with KELM_LAB_PREFIX and KELM_LAB_SCRIPT
              set, then down, also when CMD fails or the session is interrupted;
              exits with CMD's status
EOF
}

die() { echo "lab: $*" >&2; exit 1; }

# Unique per run, so that parallel labs cannot collide.
new_prefix() { printf 'kl%x%s' "$$" "$(od -An -N3 -tx1 /dev/urandom | tr -d ' \n')"; }

state_dir() { echo "$LAB_ROOT/kelm-lab-$1"; }
ns_name() { echo "$1-$2"; }
host_address() { echo "$SUBNET.$((FIRST_HOST_OCTET + $1))"; }
bus_address() { echo "unix:path=$(state_dir "$1")/h$2/run/dbus/system_bus_socket"; }

check_prefix() {
    [[ $1 =~ ^[a-z0-9]{1,16}$ ]] || die "bad prefix '$1'"
    [ -d "$(state_dir "$1")" ] || die "no lab '$1'"
}

check_host() {
    [[ $2 =~ ^[0-9]+$ ]] && [ -d "$(state_dir "$1")/h$2" ] || die "no host '$2' in lab '$1'"
}

# Waits (polling) until a file exists; false after the given number of 50 ms steps.
wait_for_file() {
    local file=$1 steps=$2
    while [ ! -e "$file" ]; do
        steps=$((steps - 1))
        [ "$steps" -gt 0 ] || return 1
        sleep 0.05
    done
}

# allow-interfaces=eth0 unless the host is on several networks (office).
# KELM_LAB_CACHE_ENTRIES: the daemons' cache-entries-max (their default: 4096).
write_avahi_config() {
    local prefix=$1 host=$2 allow=${3-allow-interfaces=eth0}
    cat >"$(state_dir "$prefix")/h$host/avahi-daemon.conf" <<EOF
[server]
host-name=lab-h$host
domain-name=local
use-ipv4=yes
use-ipv6=no
$allow
enable-dbus=yes
ratelimit-interval-usec=1000000
ratelimit-burst=1000
${KELM_LAB_CACHE_ENTRIES:+cache-entries-max=$KELM_LAB_CACHE_ENTRIES}
[wide-area]
enable-wide-area=no
[publish]
publish-hinfo=no
publish-workstation=no
publish-aaaa-on-ipv4=no
publish-a-on-ipv6=no
[reflector]
enable-reflector=no
[rlimits]
EOF
}

# The system bus of a host, in a new mount namespace whose /run is the host's
# own directory; avahi-daemon joins that namespace later.
start_bus() {
    local prefix=$1 host=$2 dir
    dir=$(state_dir "$prefix")/h$host
    mkdir -p "$dir/run/dbus"
    ip netns exec "$(ns_name "$prefix" "$host")" \
        unshare --mount --propagation private sh -c '
            mount --bind "$1" /run || exit 1
            exec dbus-daemon --system --fork --print-pid' sh "$dir/run" >"$dir/dbus.pid"
    [ -s "$dir/dbus.pid" ] || die "dbus-daemon did not start in host $host"
    wait_for_file "$dir/run/dbus/system_bus_socket" 100 || die "no system bus in host $host"
}

start_avahi() {
    local prefix=$1 host=$2 dir bus_pid
    dir=$(state_dir "$prefix")/h$host
    [ -s "$dir/dbus.pid" ] || die "host $host of lab $prefix has no system bus"
    bus_pid=$(cat "$dir/dbus.pid")
    rm -f "$dir/run/avahi-daemon/pid" "$dir/run/avahi-daemon/socket"
    # ip netns exec gave this mount namespace its own /sys; nsenter keeps it.
    nsenter --target "$bus_pid" --mount --net \
        env -u DBUS_SYSTEM_BUS_ADDRESS setsid avahi-daemon --no-chroot --no-rlimits \
        --no-proc-title -f "$dir/avahi-daemon.conf" >>"$dir/avahi.log" 2>&1 </dev/null &
    echo $! >"$dir/avahi.pid"
    wait_for_file "$dir/run/avahi-daemon/socket" 100 || die "avahi-daemon did not start in host $host"
}

stop_avahi() {
    local prefix=$1 host=$2 dir pid steps=40
    dir=$(state_dir "$prefix")/h$host
    [ -s "$dir/avahi.pid" ] || return 0
    pid=$(cat "$dir/avahi.pid")
    rm -f "$dir/avahi.pid"
    kill -TERM "$pid" 2>/dev/null || return 0
    # Gone once it has sent its goodbyes and removed its pid file.
    while kill -0 "$pid" 2>/dev/null && [ "$steps" -gt 0 ]; do
        sleep 0.05
        steps=$((steps - 1))
    done
    kill -KILL "$pid" 2>/dev/null || true
}

cmd_up() {
    local hosts=2 daemons=0 prefix=""
    while [ $# -gt 0 ]; do
        case $1 in
            --hosts) hosts=$2; shift 2 ;;
            --daemons) daemons=1; shift ;;
            --prefix) prefix=$2; shift 2 ;;
            *) die "unknown option '$1'" ;;
        esac
    done
    [[ $hosts =~ ^[0-9]+$ ]] && [ "$hosts" -ge 1 ] && [ "$hosts" -le 200 ] || die "bad host count"
    [ -n "$prefix" ] || prefix=$(new_prefix)
    [[ $prefix =~ ^[a-z0-9]{1,16}$ ]] || die "bad prefix '$prefix'"
    local dir
    dir=$(state_dir "$prefix")
    mkdir "$dir" || die "lab '$prefix' exists"
    echo "$hosts" >"$dir/hosts"

    local br
    br=$(ns_name "$prefix" br)
    ip netns add "$br"
    ip -n "$br" link set lo up
    ip -n "$br" link add br0 type bridge mcast_snooping 0 stp_state 0
    ip -n "$br" link set br0 up
    local h ns
    for h in $(seq 1 "$hosts"); do
        ns=$(ns_name "$prefix" "$h")
        mkdir -p "$dir/h$h"
        ip netns add "$ns"
        ip netns exec "$ns" sysctl -qw net.ipv6.conf.all.disable_ipv6=1 \
            net.ipv6.conf.default.disable_ipv6=1
        ip -n "$br" link add "v$h" type veth peer name eth0 netns "$ns"
        ip -n "$br" link set "v$h" master br0 up
        ip -n "$ns" link set lo up
        ip -n "$ns" addr add "$(host_address "$h")/24" dev eth0
        ip -n "$ns" link set eth0 up
        # Without it joining a group fails (ENODEV) and sends to one fail (ENETUNREACH).
        ip -n "$ns" route add 224.0.0.0/4 dev eth0
        write_avahi_config "$prefix" "$h"
    done
    if [ "$daemons" -eq 1 ]; then
        for h in $(seq 1 "$hosts"); do
            start_bus "$prefix" "$h"
            start_avahi "$prefix" "$h"
        done
    fi
    echo "$prefix"
}

# Bridge namespace of a network: the lab's own for "units", else one per name.
net_ns() {
    if [ "$2" = units ]; then ns_name "$1" br; else ns_name "$1" "n$2"; fi
}

ensure_net() {
    local prefix=$1 net=$2 ns
    ns=$(net_ns "$prefix" "$net")
    ip netns list 2>/dev/null | awk '{print $1}' | grep -qx "$ns" && return 0
    ip netns add "$ns"
    ip -n "$ns" link set lo up
    ip -n "$ns" link add br0 type bridge mcast_snooping 0 stp_state 0
    ip -n "$ns" link set br0 up
}

cmd_host() {
    local prefix=$1 host=$2 dir ns
    check_prefix "$prefix"
    [[ $host =~ ^[0-9]+$ ]] && [ "$host" -ge 1 ] || die "bad host '$host'"
    dir=$(state_dir "$prefix")/h$host
    [ ! -d "$dir" ] || die "host $host exists"
    ns=$(ns_name "$prefix" "$host")
    mkdir -p "$dir"
    ip netns add "$ns"
    ip netns exec "$ns" sysctl -qw net.ipv6.conf.all.disable_ipv6=1 \
        net.ipv6.conf.default.disable_ipv6=1
    ip -n "$ns" link set lo up
    write_avahi_config "$prefix" "$host"
}

# Bridge port names are short and unique per host and interface.
port_name() { echo "p$2$(echo "$3" | tr -cd 'a-z0-9' | tail -c 8)"; }

cmd_attach() {
    local prefix=$1 host=$2 net=$3 ifname=$4 address=$5 ns br port
    check_prefix "$prefix"
    check_host "$prefix" "$host"
    [[ $net =~ ^[a-z0-9]{1,8}$ ]] || die "bad network '$net'"
    [[ $address =~ ^[0-9.]+/[0-9]+$ ]] || die "bad address '$address'"
    ensure_net "$prefix" "$net"
    ns=$(ns_name "$prefix" "$host")
    br=$(net_ns "$prefix" "$net")
    port=$(port_name "$prefix" "$host" "$ifname")
    ip -n "$br" link add "$port" type veth peer name "$ifname" netns "$ns"
    ip -n "$br" link set "$port" master br0 up
    ip -n "$ns" addr add "$address" dev "$ifname"
    ip -n "$ns" link set "$ifname" up
}

cmd_detach() {
    local prefix=$1 host=$2 ifname=$3
    check_prefix "$prefix"
    check_host "$prefix" "$host"
    ip -n "$(ns_name "$prefix" "$host")" link del "$ifname"
}

# The office: host HOST gets eth1 on it with the default route (so the
# kernel's choice for a group is eth1), loses its group route on eth0, and
# its avahi-daemon serves every interface; the office has a host of its own.
cmd_office() {
    local prefix=$1 host=$2 ns dir office
    check_prefix "$prefix"
    check_host "$prefix" "$host"
    ns=$(ns_name "$prefix" "$host")
    dir=$(state_dir "$prefix")
    office=$(ns_name "$prefix" office)
    ensure_net "$prefix" office
    if ! ip netns list 2>/dev/null | awk '{print $1}' | grep -qx "$office"; then
        ip netns add "$office"
        ip -n "$office" link set lo up
        ip -n "$(net_ns "$prefix" office)" link add poffice type veth peer name eth0 netns "$office"
        ip -n "$(net_ns "$prefix" office)" link set poffice master br0 up
        ip -n "$office" addr add 10.78.0.1/24 dev eth0
        ip -n "$office" link set eth0 up
    fi
    cmd_attach "$prefix" "$host" office eth1 "10.78.0.$((FIRST_HOST_OCTET + host))/24"
    ip -n "$ns" route del 224.0.0.0/4 dev eth0 2>/dev/null || true
    ip -n "$ns" route add default via 10.78.0.1 dev eth1
    write_avahi_config "$prefix" "$host" ""
    if [ -s "$dir/h$host/avahi.pid" ]; then
        stop_avahi "$prefix" "$host"
        start_avahi "$prefix" "$host"
    fi
}

cmd_snooping() {
    local prefix=$1 net=$2 state=$3 br
    check_prefix "$prefix"
    br=$(net_ns "$prefix" "$net")
    case $state in
        on) ip -n "$br" link set br0 type bridge mcast_snooping 1 mcast_querier 1 \
                mcast_query_interval 1000 mcast_startup_query_interval 100 ;;
        off) ip -n "$br" link set br0 type bridge mcast_snooping 0 mcast_querier 0 ;;
        *) die "snooping: on or off" ;;
    esac
}

cmd_exec() {
    local prefix=$1 host=$2
    shift 2
    check_prefix "$prefix"
    check_host "$prefix" "$host"
    exec ip netns exec "$(ns_name "$prefix" "$host")" \
        env DBUS_SYSTEM_BUS_ADDRESS="$(bus_address "$prefix" "$host")" "$@"
}

cmd_daemon() {
    local prefix=$1 host=$2 action=$3 dir
    check_prefix "$prefix"
    check_host "$prefix" "$host"
    dir=$(state_dir "$prefix")/h$host
    case $action in
        stop) stop_avahi "$prefix" "$host" ;;
        start)
            [ -s "$dir/dbus.pid" ] || start_bus "$prefix" "$host"
            stop_avahi "$prefix" "$host"
            start_avahi "$prefix" "$host"
            ;;
        *) die "daemon: stop or start" ;;
    esac
}

cmd_down() {
    local prefix=$1 dir ns pids steps
    [[ $prefix =~ ^[a-z0-9]{1,16}$ ]] || die "bad prefix '$prefix'"
    dir=$(state_dir "$prefix")
    local namespaces=()
    for ns in $(ip netns list | awk '{print $1}'); do
        case $ns in "$prefix"-*) namespaces+=("$ns") ;; esac
    done
    # Every process of the lab lives in one of its namespaces.
    for ns in "${namespaces[@]}"; do
        pids=$(ip netns pids "$ns" 2>/dev/null || true)
        [ -z "$pids" ] || kill -TERM $pids 2>/dev/null || true
    done
    steps=20
    while [ "$steps" -gt 0 ]; do
        pids=""
        for ns in "${namespaces[@]}"; do pids+=" $(ip netns pids "$ns" 2>/dev/null || true)"; done
        [ -n "${pids// /}" ] || break
        sleep 0.05
        steps=$((steps - 1))
    done
    for ns in "${namespaces[@]}"; do
        pids=$(ip netns pids "$ns" 2>/dev/null || true)
        [ -z "$pids" ] || kill -KILL $pids 2>/dev/null || true
    done
    for ns in "${namespaces[@]}"; do ip netns del "$ns" 2>/dev/null || true; done
    rm -rf "$dir"
}

cmd_session() {
    local up_args=() in_host=""
    while [ $# -gt 0 ] && [ "$1" != "--" ]; do
        case $1 in
            --in) in_host=$2; shift 2 ;;
            --hosts|--prefix) up_args+=("$1" "$2"); shift 2 ;;
            *) up_args+=("$1"); shift ;;
        esac
    done
    [ "${1:-}" = "--" ] || die "session: -- CMD missing"
    shift
    local prefix status=0
    prefix=$(new_prefix)
    trap 'cmd_down "$prefix"' EXIT
    trap 'exit 130' INT
    trap 'exit 143' TERM
    cmd_up --prefix "$prefix" "${up_args[@]}" >/dev/null
    export KELM_LAB_PREFIX=$prefix KELM_LAB_SCRIPT=$SELF
    if [ -n "$in_host" ]; then
        "$SELF" exec "$prefix" "$in_host" "$@" || status=$?
    else
        "$@" || status=$?
    fi
    exit "$status"
}

readonly SELF=$(readlink -f "$0")
[ $# -ge 1 ] || { usage >&2; exit 2; }
command=$1
shift
case $command in
    up) [ "$(id -u)" -eq 0 ] || die "needs root"; cmd_up "$@" ;;
    exec) [ $# -ge 3 ] || die "exec P HOST CMD..."; cmd_exec "$@" ;;
    daemon) [ $# -eq 3 ] || die "daemon P HOST stop|start"; cmd_daemon "$@" ;;
    address) [ $# -eq 2 ] || die "address P HOST"; check_prefix "$1"; check_host "$1" "$2"; host_address "$2" ;;
    down) [ $# -eq 1 ] || die "down P"; cmd_down "$1" ;;
    host) [ $# -eq 2 ] || die "host P HOST"; cmd_host "$@" ;;
    attach) [ $# -eq 5 ] || die "attach P HOST NET IFNAME ADDRESS/LEN"; cmd_attach "$@" ;;
    detach) [ $# -eq 3 ] || die "detach P HOST IFNAME"; cmd_detach "$@" ;;
    office) [ $# -eq 2 ] || die "office P HOST"; cmd_office "$@" ;;
    snooping) [ $# -eq 3 ] || die "snooping P NET on|off"; cmd_snooping "$@" ;;
    session) [ "$(id -u)" -eq 0 ] || die "needs root"; cmd_session "$@" ;;
    -h|--help|help) usage ;;
    *) usage >&2; exit 2 ;;
esac
