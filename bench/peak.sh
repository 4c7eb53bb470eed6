# shellcheck shell=bash
# Sourced by the benches.

# Wall seconds and peak resident memory (MB) of one command, as "wall mb". The peak is read
# from /proc while it runs (VmHWM only grows), so no extra tool is needed.
peak() {
    local start end hwm=0 line
    start=$(date +%s.%N)
    "$@" >/dev/null 2>&1 &
    local pid=$!
    while kill -0 "$pid" 2>/dev/null; do
        line=$(grep VmHWM "/proc/$pid/status" 2>/dev/null || true)
        if [ -n "$line" ]; then
            hwm=$(awk '{ print $2 }' <<<"$line")
        fi
        sleep 0.01
    done
    wait "$pid" || true
    end=$(date +%s.%N)
    awk -v s="$start" -v e="$end" -v k="$hwm" 'BEGIN { printf "%.3f %.1f\n", e - s, k / 1024 }'
}
