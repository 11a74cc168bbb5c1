#!/usr/bin/env bash
# Load on GET /state: wrk with 64 connections for 10 seconds, each request on a new connection
# ("Connection: close"), first against headless Velmora, then against nginx (one worker process,
# keep-alive off) serving the same bytes as a file, in the same run. Prints both request rates,
# both 99th-percentile latencies and the ratio. Everything stays on 127.0.0.1.
# Usage: bench/http_load.sh [seconds]
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
duration=${1:-10}

scripts/install-packages.sh bench/packages.txt
scripts/setup.sh >/dev/null
velmora=build/src/app/velmora

work=$(mktemp -d)
chmod 755 "$work"
velmora_pid=
nginx_started=
cleanup() {
    [ -n "$velmora_pid" ] && kill "$velmora_pid" 2>/dev/null && wait "$velmora_pid" 2>/dev/null || true
    [ -n "$nginx_started" ] && nginx -c "$work/nginx.conf" -s stop 2>/dev/null || true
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

load() { # url -> "requests/s p99"
    local out
    out=$(wrk -t2 -c64 -d"${duration}s" --latency -H "Connection: close" "$1")
    local rps p99
    rps=$(awk '/^Requests\/sec:/ {print $2}' <<<"$out")
    p99=$(awk '$1 == "99%" {print $2}' <<<"$out")
    local errors
    errors=$(awk '/Non-2xx|Socket errors/' <<<"$out")
    [ -n "$errors" ] && echo "  ($1: $errors)" >&2
    echo "$rps $p99"
}

echo "GET /state, $size bytes, 64 connections, ${duration} s, Connection: close"
read -r v_rps v_p99 < <(load "http://127.0.0.1:$port/state")
read -r n_rps n_p99 < <(load "http://127.0.0.1:$nginx_port/state")
printf '%-8s %12s requests/s   p99 %s\n' "Velmora" "$v_rps" "$v_p99" "nginx" "$n_rps" "$n_p99"
python3 -c "print('ratio    %.2fx nginx requests/s' % ($v_rps / $n_rps))"
