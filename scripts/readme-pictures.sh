#!/usr/bin/env bash
# Makes the README's pictures in docs/pictures/ from the real program, on this computer only:
#   operator-window.png                      the operator window (Xvfb)
#   display-{normal,warn,danger,over}.png    the display window in its four phases (Xvfb; from the
#                                            browser page in a build without windows)
#   phone-{display,control,agenda}.png       the browser views on a phone (headless chromium)
# Each picture comes from its own Velmora with a prepared state in a temporary home, serving only
# 127.0.0.1. Usage: scripts/readme-pictures.sh [FOLDER]   (default docs/pictures)
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$here"
out=$(realpath -m "${1:-docs/pictures}")
bin=$here/build/src/app/velmora

# One window picture: $1 file, $2 phase of the scene, $3 window title, further arguments go to velmora.
# Runs inside the virtual screen.
window_picture() {
    local file=$1 phase=$2 title=$3
    shift 3
    local home pid id=
    home=$(mktemp -d)
    mkdir -p "$home/data/Velmora" "$home/config"
    node scripts/readme-scene.js "$phase" >"$home/data/Velmora/Velmora.json"
    XDG_DATA_HOME=$home/data XDG_CONFIG_HOME=$home/config \
        "$bin" --loopback --port $((20000 + RANDOM % 30000)) "$@" >/dev/null 2>&1 &
    pid=$!
    for _ in $(seq 100); do
        id=$(xwininfo -root -tree | grep -F "\"$title\": (\"velmora\"" | awk '{ print $1; exit }' || true)
        [ -n "$id" ] && break
        sleep 0.1
    done
    if [ -z "$id" ]; then
        kill "$pid" 2>/dev/null || true
        rm -rf "$home"
        echo "no window \"$title\" appeared" >&2
        return 1
    fi
    sleep 2 # let it settle and draw
    import -window "$id" "$file"
    echo "$file"
    kill "$pid"
    wait "$pid" 2>/dev/null || true
    rm -rf "$home"
}

if [ "${VELMORA_PICTURES_STEP:-}" = operator ]; then
    window_picture "$out/operator-window.png" warn Velmora
    exit 0
fi
if [ "${VELMORA_PICTURES_STEP:-}" = display ]; then
    for phase in normal warn danger over; do
        window_picture "$out/display-$phase.png" "$phase" "Velmora Display" --show-display
    done
    exit 0
fi

scripts/install-packages.sh scripts/readme-pictures.packages
scripts/setup.sh
mkdir -p "$out"

if "$bin" --help | grep -q -- --show-display; then
    VELMORA_BIN=$bin node scripts/readme-pictures.js "$out"
    VELMORA_PICTURES_STEP=operator xvfb-run -a -s "-screen 0 1600x1000x24" "$0" "$out"
    VELMORA_PICTURES_STEP=display xvfb-run -a -s "-screen 0 1280x720x24" "$0" "$out"
else
    echo "This build has no windows: the display's phases are taken from the browser page instead."
    VELMORA_BIN=$bin node scripts/readme-pictures.js "$out" --display-phases
fi
