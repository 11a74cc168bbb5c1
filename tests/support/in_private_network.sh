#!/bin/sh
# Runs a command in a private network namespace of its own (unshare -rn, no privileges needed) with
# only loopback up, so a test can add interfaces and addresses without touching the machine's own.
# Exits with 77 (a skipped test) where the kernel allows no such namespace.
#   tests/support/in_private_network.sh COMMAND [ARGUMENT...]
if ! command -v unshare >/dev/null 2>&1 || ! command -v ip >/dev/null 2>&1; then
    echo "unshare (util-linux) or ip (iproute2) is missing: skipped"
    exit 77
fi
if ! unshare -rn true 2>/dev/null; then
    echo "no unprivileged network namespace on this machine: skipped"
    exit 77
fi
exec unshare -rn sh -c 'ip link set lo up && VELMORA_PRIVATE_NETWORK=1 exec "$@"' sh "$@"
