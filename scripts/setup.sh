#!/usr/bin/env bash
# Installs the Debian packages that are missing, then configures and builds Velmora.
#   scripts/setup.sh --program [cmake arguments...]   what ./run needs: the packages of
#       scripts/packages.txt and the program alone (build/src/app/velmora); tests and benchmarks are
#       left out of a new build folder.
#   scripts/setup.sh [cmake arguments...]             what ./test needs: also the packages of
#       packaging/packages.txt and tests/packages.txt, the browser tests' npm packages, and every
#       target (program, tests, benchmarks).
# Nothing is installed when everything is present. VELMORA_BUILD_DIR (default build) names the
# build folder, VELMORA_BUILD_TYPE (default RelWithDebInfo) its build type.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$here"

program_only=0
if [ "${1:-}" = "--program" ]; then
    program_only=1
    shift
fi

build=${VELMORA_BUILD_DIR:-build}
build_type=${VELMORA_BUILD_TYPE:-RelWithDebInfo}

if [ "$program_only" = 1 ]; then
    scripts/install-packages.sh scripts/packages.txt
    # A new build folder leaves the tests and benchmarks out, so their libraries are not needed; a
    # folder ./test has set up keeps its settings, and only the program is built either way.
    options=()
    if [ ! -f "$build/CMakeCache.txt" ]; then
        options=(-DVELMORA_TESTS=OFF -DVELMORA_BENCH=OFF)
    fi
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="$build_type" "${options[@]}" "$@" >/dev/null
    cmake --build "$build" --parallel "$(nproc)" --target velmora
    exit
fi

# Node.js may come from another repository; only ask Debian for it when there is none at all.
node_list=$(mktemp)
trap 'rm -f "$node_list"' EXIT
command -v node >/dev/null 2>&1 || echo nodejs >>"$node_list"
command -v npm >/dev/null 2>&1 || echo npm >>"$node_list"
scripts/install-packages.sh scripts/packages.txt packaging/packages.txt tests/packages.txt "$node_list"

# The browser tests' npm packages, pinned in tests/web/package-lock.json; installed again when the
# lock file is newer than what is installed. Without them only the browser tests fail.
if [ -f tests/web/package-lock.json ] && { [ ! -d tests/web/node_modules ] || [ tests/web/package-lock.json -nt tests/web/node_modules ]; }; then
    if (cd tests/web && npm ci --no-audit --no-fund); then
        touch tests/web/node_modules
    else
        echo "The browser tests' packages could not be installed (npm ci in tests/web)."
    fi
fi

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="$build_type" -DVELMORA_TESTS=ON -DVELMORA_BENCH=ON "$@" >/dev/null
cmake --build "$build" --parallel "$(nproc)"
