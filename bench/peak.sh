# shellcheck shell=bash
# Sourced by the benches.

# Wall seconds and peak resident memory (MB) of one command, as "wall mb". GNU time (Debian's
# `time`, installed by scripts/setup.sh) takes the peak from the kernel when the command ends;
# reading /proc while it runs cost the command measured a tenth of its time or more.
peak() {
    local start end report hwm
    if [ ! -x /usr/bin/time ]; then
        echo "peak: /usr/bin/time is missing; run scripts/setup.sh" >&2
        return 1
    fi
    report=$(mktemp)
    start=$EPOCHREALTIME
    /usr/bin/time -f '%M' -o "$report" "$@" >/dev/null 2>&1 || true
    end=$EPOCHREALTIME
    # A failed command adds a line before the figure.
    hwm=$(tail -n 1 "$report")
    rm -f "$report"
    awk -v s="$start" -v e="$end" -v k="${hwm:-0}" 'BEGIN { printf "%.3f %.1f\n", e - s, k / 1024 }'
}
