#!/usr/bin/env bash
# Installs the Debian packages of scripts/packages.txt that are missing, then configures and
# builds Velmora in build/. Nothing is installed when everything is present.
# Usage: [VELMORA_BUILD_DIR=build] scripts/setup.sh [extra cmake arguments...]
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$here"

# Node.js may come from another repository; only ask Debian for it when there is none at all.
node_list=$(mktemp)
trap 'rm -f "$node_list"' EXIT
command -v node >/dev/null 2>&1 || echo nodejs >>"$node_list"
command -v npm >/dev/null 2>&1 || echo npm >>"$node_list"
scripts/install-packages.sh scripts/packages.txt "$node_list"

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
