#!/usr/bin/env bash
# Following the timer with many devices, today's way and with the push stream, in one run against
# headless Velmora on 127.0.0.1:
#   polling   5,000 and then 10,000 browsers polling /state twice a second (each request on a
#             fresh connection): the share answered and the latency
#   streams   10,000 clients on GET /events while the timer changes once a second, with 5,000
#             browsers polling twice a second beside them: the share of streams that received every
#             change, delivery p50/p99, the server's CPU and its memory per stream, the pollers'
#             share answered
# Usage: bench/stream_load.sh [SECONDS per phase, default 30] [STREAMS, default 10000]
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
# Ten thousand streams and thousands of requests in flight need more descriptors than the usual
# limit on either side; root may raise it.
ulimit -n 200000 2>/dev/null || true
seconds=${1:-30}
count=${2:-10000}

velmora=${VELMORA_BIN:-build/src/app/velmora}
client=${ABUSE_CLIENT:-build/bench/abuse_client}
[ -x "$velmora" ] && [ -x "$client" ] || cmake --build build --target velmora abuse_client >/dev/null

work=$(mktemp -d)
pid=
cleanup() {
    if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT

source bench/headless.sh
stop_velmora() { kill "$pid"; wait "$pid" 2>/dev/null || true; pid=; }

echo "== today: polling /state"
start_velmora
"$client" browsers "$port" 5000 "$seconds" || true
sleep 2
"$client" browsers "$port" "$count" "$seconds" || true
stop_velmora

echo "== push stream: $count clients on /events, one change a second, 5000 browsers polling beside them"
start_velmora
"$client" streams "$port" "$code" "$pid" "$count" 5000 "$seconds"
stop_velmora
