#!/usr/bin/env bash
# Load and abuse against headless Velmora on 127.0.0.1, each scenario bounded in time:
#   poll      64 connections polling /state for 30 s: no errors, and afterwards the program's open
#             descriptors and memory are back where they started
#   browsers  1,000 browsers polling /state twice a second, each request on a fresh connection, 20 s:
#             the share answered, the refusals at the 64-connection gate, p50 and p99
#   silent    64 clients that connect and send nothing: dropped after 5 s, every one counted out of
#             the gate, a normal client served again as soon as slots free
#   guess     one client guessing codes as fast as it can for 70 s: at most 20 misses counted per
#             minute, the right code refused while locked out, the timer unchanged
#   trickle   32 clients sending never-ending heads one byte per millisecond for 10 s: the server
#             thread's share of a core (goal: under 10 %) and /state latency beside it
# Usage: bench/abuse.sh [SCENARIO...]   (all five when none is named; about 2.5 minutes)
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
scenarios=("$@")
[ ${#scenarios[@]} -gt 0 ] || scenarios=(poll browsers silent guess trickle)

scripts/setup.sh >/dev/null
velmora=build/src/app/velmora
client=build/bench/abuse_client

work=$(mktemp -d)
pid=
cleanup() {
    if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT

source bench/headless.sh
start_velmora

descriptors() { find "/proc/$pid/fd" -mindepth 1 -maxdepth 1 | wc -l; }
memory_kb() { sed -n 's/^VmRSS:[[:space:]]*\([0-9]*\) kB/\1/p' "/proc/$pid/status"; }

failed=0
for scenario in "${scenarios[@]}"; do
    case $scenario in
    poll)
        # A short warm-up first, so that buffers the server keeps for good are already there.
        "$client" poll "$port" 64 2 >/dev/null || true
        sleep 1
        fds_before=$(descriptors) rss_before=$(memory_kb)
        "$client" poll "$port" 64 30 || failed=1
        sleep 2
        fds_after=$(descriptors) rss_after=$(memory_kb)
        echo "poll: open descriptors $fds_before before, $fds_after after; memory $rss_before kB before, $rss_after kB after"
        # Memory may settle a little higher once the allocator has grown its arenas, never by much.
        if [ "$fds_after" -gt "$fds_before" ] || [ "$rss_after" -gt $((rss_before + 4096)) ]; then
            echo "poll: descriptors or memory did not come back"
            failed=1
        fi
        ;;
    browsers) "$client" browsers "$port" 1000 20 || failed=1 ;;
    silent) "$client" silent "$port" 64 || failed=1 ;;
    guess) "$client" guess "$port" "$code" 70 || failed=1 ;;
    trickle) "$client" trickle "$port" "$pid" 32 10 || failed=1 ;;
    *) echo "unknown scenario $scenario"; failed=1 ;;
    esac
    kill -0 "$pid" 2>/dev/null || { echo "Velmora is gone"; exit 1; }
done
exit $failed
