# Sourced by the load scripts: starts headless Velmora ($velmora) in a fresh home under $work on a
# random port of 127.0.0.1 and waits for its join line; sets pid, port and code, or ends the script
# when the program does not come up within 15 s. The caller's EXIT trap stops it.
start_velmora() {
    local base=$((20000 + RANDOM % 30000)) line
    rm -rf "$work/data" "$work/config"
    XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" "$velmora" --headless --loopback --port "$base" \
        >"$work/velmora.out" 2>&1 &
    pid=$!
    port= code=
    for _ in $(seq 150); do
        line=$(grep -m1 '^Open http://127\.0\.0\.1:' "$work/velmora.out" || true)
        if [ -n "$line" ]; then
            port=$(sed -E 's#^Open http://127\.0\.0\.1:([0-9]+)/ .*#\1#' <<<"$line")
            code=$(sed -E 's#.*Control code: ([0-9]{6})$#\1#' <<<"$line")
            return
        fi
        sleep 0.1
    done
    echo "Velmora did not start"
    cat "$work/velmora.out"
    exit 1
}
