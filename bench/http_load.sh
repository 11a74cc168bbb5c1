#!/usr/bin/env bash
# Load on GET /state: wrk with 64 connections, each request on a new connection ("Connection:
# close"), against headless Velmora and against nginx (one worker process, keep-alive off) serving
# the same bytes as a file. Everything stays on 127.0.0.1.
#
# The two servers take turns, round by round (who goes first alternates), and each one's median
# requests per second and median 99th-percentile latency are compared, with the CPU time each
# server spent per request. This is done twice:
#   free    nothing held back: wrk shares the machine's cores with the server. On a small machine
#           wrk itself needs more than a core and sets the pace for both servers.
#   budget  each server held to the same CPU budget (half a core, through the cgroup CPU
#           controller), so the server, not the load generator, sets the pace. Needs root and a
#           writable cgroup CPU controller; skipped otherwise.
# Usage: bench/http_load.sh [seconds per round, default 5] [rounds, default 3]
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
duration=${1:-5}
rounds=${2:-3}

scripts/install-packages.sh bench/packages.txt
scripts/setup.sh >/dev/null
velmora=${VELMORA_BIN:-build/src/app/velmora}

work=$(mktemp -d)
chmod 755 "$work"
velmora_pid=
nginx_started=
budgets=()
cleanup() {
    [ -n "$velmora_pid" ] && kill "$velmora_pid" 2>/dev/null && wait "$velmora_pid" 2>/dev/null || true
    [ -n "$nginx_started" ] && nginx -c "$work/nginx.conf" -s stop 2>/dev/null || true
    sleep 0.2
    for group in "${budgets[@]}"; do rmdir "$group" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT

# A realistic state: a conference day of 24 lines with speakers, notes and planned starts, four
# of them finished, and a message on screen; about 8 KB as served.
python3 - "$work" <<'PY'
import json, os, sys, time, uuid
home = sys.argv[1]
lines, log = [], []
for i in range(24):
    line = {"id": str(uuid.uuid4()).upper(), "title": f"Session {i + 1}: practical stage management for events",
            "seconds": 1200 + 60 * (i % 5), "speaker": f"Speaker {i + 1} Lastname",
            "notes": "Lapel mic 2, slides from the shared folder, clicker and water on the lectern", "startAt": f"{9 + i // 2}:{30 * (i % 2):02d}"}
    if i < 4:
        line["actual"] = 1200 + 7.5 * i
        log.append({"id": str(uuid.uuid4()).upper(), "title": line["title"], "speaker": line["speaker"],
                    "planned": float(line["seconds"]), "actual": line["actual"], "endedAt": 1750000000.0 + 1300 * i})
    lines.append(line)
state = {"mode": "down", "duration": 1200.0, "running": True, "startedAt": time.time() - 300, "banked": 0.0,
         "warnAt": 120.0, "dangerAt": 30.0, "title": lines[4]["title"], "message": "Five minutes left",
         "flash": False, "segments": lines, "index": 4, "autoNext": True, "rev": 42, "blackout": False,
         "msgColor": "yellow", "targetAt": 0.0, "showSeconds": True, "showClock": True, "showNext": True,
         "showSchedule": True, "chime": True, "autoSchedule": False, "speaker": lines[4]["speaker"], "log": log}
os.makedirs(f"{home}/data/Velmora", exist_ok=True)
with open(f"{home}/data/Velmora/Velmora.json", "w") as f:
    json.dump({"state": state, "look": {}}, f, separators=(",", ":"))
PY

XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" "$velmora" --headless --loopback >"$work/velmora.out" 2>&1 &
velmora_pid=$!
port=
for _ in $(seq 100); do
    port=$(sed -nE 's#^Open http://127\.0\.0\.1:([0-9]+)/ .*#\1#p' "$work/velmora.out" | head -n 1)
    [ -n "$port" ] && break
    sleep 0.1
done
[ -n "$port" ] || { echo "Velmora did not start"; cat "$work/velmora.out"; exit 1; }

mkdir -p "$work/www"
curl -s "http://127.0.0.1:$port/state" -o "$work/www/state"
chmod 644 "$work/www/state"
size=$(stat -c %s "$work/www/state")

nginx_port=$((port + 1000))
cat >"$work/nginx.conf" <<CONF
worker_processes 1;
pid $work/nginx.pid;
error_log $work/nginx-error.log;
$( [ "$(id -u)" -eq 0 ] && echo "user root;" )
events { worker_connections 1024; }
http {
    access_log off;
    keepalive_timeout 0;
    types { application/json state; }
    default_type application/json;
    server {
        listen 127.0.0.1:$nginx_port;
        root $work/www;
        location = /state { add_header Cache-Control no-store; }
    }
}
CONF
nginx -c "$work/nginx.conf"
nginx_started=1
sleep 0.3

nginx_pid=$(pgrep -P "$(cat "$work/nginx.pid")" | head -n 1)

cpu_ticks() { # pid -> user + system clock ticks of the whole process
    awk '{print $14 + $15}' "/proc/$1/stat"
}

# One round against one server: "requests/s p99-in-ms microseconds-of-CPU-per-request".
round() { # url pid
    local before after out
    before=$(cpu_ticks "$2")
    out=$(wrk -t2 -c64 -d"${duration}s" --latency -H "Connection: close" "$1")
    after=$(cpu_ticks "$2")
    local errors
    errors=$(awk '/Non-2xx|Socket errors/' <<<"$out")
    [ -n "$errors" ] && echo "  ($1: $errors)" >&2
    awk -v ticks=$((after - before)) -v hz="$(getconf CLK_TCK)" '
        /^Requests\/sec:/ { rps = $2 }
        $1 == "99%" { p = $2; if (p ~ /us$/) p = p / 1000; else if (p ~ /ms$/) p = p + 0; else if (p ~ /s$/) p = p * 1000 }
        /requests in/ { n = $1 }
        END { printf "%s %.2f %.1f\n", rps, p, ticks / hz * 1e6 / n }' <<<"$out"
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Runs the rounds and prints the comparison under `title`.
compare() { # title
    local v_rows=() n_rows=()
    wrk -t2 -c64 -d1s -H "Connection: close" "http://127.0.0.1:$port/state" >/dev/null # warm-up
    wrk -t2 -c64 -d1s -H "Connection: close" "http://127.0.0.1:$nginx_port/state" >/dev/null
    for r in $(seq "$rounds"); do
        if [ $((r % 2)) -eq 1 ]; then
            v_rows+=("$(round "http://127.0.0.1:$port/state" "$velmora_pid")")
            n_rows+=("$(round "http://127.0.0.1:$nginx_port/state" "$nginx_pid")")
        else
            n_rows+=("$(round "http://127.0.0.1:$nginx_port/state" "$nginx_pid")")
            v_rows+=("$(round "http://127.0.0.1:$port/state" "$velmora_pid")")
        fi
    done
    local column v_rps v_p99 v_cpu n_rps n_p99 n_cpu
    column() { printf '%s\n' "${@:2}" | awk -v c="$1" '{ print $c }' | median; }
    v_rps=$(column 1 "${v_rows[@]}") v_p99=$(column 2 "${v_rows[@]}") v_cpu=$(column 3 "${v_rows[@]}")
    n_rps=$(column 1 "${n_rows[@]}") n_p99=$(column 2 "${n_rows[@]}") n_cpu=$(column 3 "${n_rows[@]}")
    echo "$1"
    printf '  rounds   Velmora %s\n' "$(printf '%s; ' "${v_rows[@]}")"
    printf '  rounds   nginx   %s\n' "$(printf '%s; ' "${n_rows[@]}")"
    printf '  %-8s %10.0f requests/s   p99 %6.2f ms   %5.1f us of CPU per request\n' \
        Velmora "$v_rps" "$v_p99" "$v_cpu" nginx "$n_rps" "$n_p99" "$n_cpu"
    python3 -c "print('  ratio    %.2fx nginx requests/s, p99 %s' % ($v_rps / $n_rps, 'no worse' if $v_p99 <= $n_p99 else 'worse'))"
}

# Puts `pid` (all its threads) into a new cgroup allowed half a core; prints nothing on success,
# fails when no cgroup CPU controller can be written.
hold_to_budget() { # name pid
    local group
    if [ -w /sys/fs/cgroup/cgroup.subtree_control ] && grep -qw cpu /sys/fs/cgroup/cgroup.controllers 2>/dev/null; then
        echo +cpu >/sys/fs/cgroup/cgroup.subtree_control 2>/dev/null || return 1
        group=/sys/fs/cgroup/$1
        mkdir -p "$group" && budgets+=("$group") && echo "50000 100000" >"$group/cpu.max" || return 1
    elif [ -w /sys/fs/cgroup/cpu ]; then
        group=/sys/fs/cgroup/cpu/$1
        mkdir -p "$group" && budgets+=("$group") || return 1
        echo 100000 >"$group/cpu.cfs_period_us" && echo 50000 >"$group/cpu.cfs_quota_us" || return 1
    else
        return 1
    fi
    echo "$2" >"$group/cgroup.procs"
}

echo "GET /state, $size bytes, 64 connections, Connection: close, $rounds rounds of $duration s each"
echo "(each round: requests/s, p99 ms, CPU us per request)"
compare "free: nothing held back"
if hold_to_budget "velmora-bench-$$" "$velmora_pid" && hold_to_budget "nginx-bench-$$" "$nginx_pid"; then
    compare "budget: each server held to half a core"
else
    echo "budget: not measured here (needs root and a writable cgroup CPU controller)"
fi
