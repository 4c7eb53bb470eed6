# shellcheck shell=bash
# Sourced by the benches.

bench_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# Path of the built tool $1: in the folder $3 when one is given, else in build-$2/bin, then in
# build/bin. Fails with a line on standard error when there is none.
find_tool() {
    local name=$1 own=$2 exedir=${3:-} candidate
    if [ -z "$exedir" ]; then
        for candidate in "$bench_root/build-$own/bin" "$bench_root/build/bin"; do
            if [ -x "$candidate/$name" ]; then
                exedir=$candidate
                break
            fi
        done
    fi
    if [ ! -x "$exedir/$name" ]; then
        echo "$name not found; build it first or pass its folder." >&2
        return 1
    fi
    echo "$exedir/$name"
}

# The launch token that the tools want as their first argument.
launch_token() {
    sed -n 's/.*LaunchToken\[\] = "\([^"]*\)".*/\1/p' "$bench_root/tools/common/launch_token.h"
}

# Median of the numbers on standard input, one a line ("-" when there is none).
median_of() {
    sort -n | awk '{ v[NR] = $1 } END { if (NR == 0) print "-"; else print v[int((NR + 1) / 2)] }'
}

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

# Wall seconds, processor seconds (user and system, the command's children included) and peak
# resident memory (MB) of one command, as "wall cpu mb"; its output is discarded.
usage_of() {
    local report line
    if [ ! -x /usr/bin/time ]; then
        echo "usage_of: /usr/bin/time is missing; run scripts/setup.sh" >&2
        return 1
    fi
    report=$(mktemp)
    /usr/bin/time -f '%e %U %S %M' -o "$report" "$@" >/dev/null 2>&1 || true
    line=$(tail -n 1 "$report")
    rm -f "$report"
    awk '{ printf "%.3f %.3f %.1f\n", $1, $2 + $3, $4 / 1024 }' <<<"${line:-0 0 0 0}"
}
