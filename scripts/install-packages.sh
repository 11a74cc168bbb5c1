#!/usr/bin/env bash
# Installs the Debian packages named in the given list files that are missing (apt-get as root,
# otherwise through sudo, with what to do where there is no sudo; never interactive). Nothing is
# installed when all are present.
# Usage: scripts/install-packages.sh LIST [LIST...]   (one package per line, '#' starts a comment)
set -euo pipefail

want=()
for list in "$@"; do
    while read -r line; do
        line=${line%%#*}
        line=$(echo "$line" | xargs)
        [ -n "$line" ] && want+=("$line")
    done < "$list"
done

missing=()
for p in "${want[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
    [ "$status" = "install ok installed" ] || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing missing packages: ${missing[*]}"
    if [ "$(id -u)" -eq 0 ]; then
        sudo=()
    elif command -v sudo >/dev/null 2>&1; then
        sudo=(sudo)
    else
        # Minimal systems and containers often come without sudo.
        echo "Installing needs root and there is no sudo here. As root, run:" >&2
        echo "    apt-get install --no-install-recommends ${missing[*]}" >&2
        echo "or install sudo (apt-get install sudo) and add yourself to the sudo group." >&2
        exit 1
    fi
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
