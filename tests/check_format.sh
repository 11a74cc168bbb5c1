#!/usr/bin/env bash
# Fails when a tracked C++ source differs from what clang-format makes of it.
# Usage: check_format.sh SOURCE_DIR [clang-format]
set -euo pipefail
cd "$1"
clang_format=${2:-clang-format}
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    mapfile -t files < <(git ls-files -- '*.cpp' '*.h')
else
    # An unpacked source archive: the same folders git would list.
    mapfile -t files < <(find src tests bench fuzz -name '*.cpp' -o -name '*.h' 2>/dev/null | sort)
fi
if [ "${#files[@]}" -eq 0 ]; then
    echo "No C++ sources were found in $PWD"
    exit 1
fi
"$clang_format" --dry-run --Werror "${files[@]}"
echo "${#files[@]} C++ sources follow .clang-format"
