#!/usr/bin/env bash
# Installs the Debian packages of scripts/packages.txt that are missing, then configures and
# builds Velmora in build/. Nothing is installed when everything is present.
# Usage: [VELMORA_BUILD_DIR=build] scripts/setup.sh [extra cmake arguments...]
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$here"

want=()
while read -r line; do
    line=${line%%#*}
    line=$(echo "$line" | xargs)
    [ -n "$line" ] && want+=("$line")
done < scripts/packages.txt

missing=()
for p in "${want[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
    [ "$status" = "install ok installed" ] || missing+=("$p")
done
# Node.js may come from another repository; only ask Debian for it when there is none at all.
command -v node >/dev/null 2>&1 || missing+=(nodejs)
command -v npm >/dev/null 2>&1 || missing+=(npm)

if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing missing packages: ${missing[*]}"
    if [ "$(id -u)" -eq 0 ]; then sudo=(); else sudo=(sudo); fi
    export DEBIAN_FRONTEND=noninteractive
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# The browser tests' npm packages, pinned in tests/web/package-lock.json; installed again when the
# lock file is newer than what is installed. Without them only the browser tests fail.
if [ -f tests/web/package-lock.json ] && { [ ! -d tests/web/node_modules ] || [ tests/web/package-lock.json -nt tests/web/node_modules ]; }; then
    if (cd tests/web && npm ci --no-audit --no-fund); then
        touch tests/web/node_modules
    else
        echo "The browser tests' packages could not be installed (npm ci in tests/web)."
    fi
fi

build=${VELMORA_BUILD_DIR:-build}
build_type=${VELMORA_BUILD_TYPE:-RelWithDebInfo}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="$build_type" "$@" >/dev/null
cmake --build "$build" --parallel "$(nproc)"
