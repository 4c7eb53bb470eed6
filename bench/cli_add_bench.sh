#!/usr/bin/env bash
# `Movaro --convert` over a folder of many small FLV files (one 2 s 320x240 FLV1 + MP3 clip
# made with ffmpeg, then copied), two figures per run:
#  - the time from the start to the first output being written (its hidden part file holds
#    bytes; goal for 1,000 files: within 5 s); the run is then stopped with SIGTERM;
#  - files added per second: the same folder with a start past every file's end, so that each
#    file is probed and refused and nothing converts; the wall time is the adding's alone.
# It prints figures; it asserts nothing.
#
# Usage: bench/cli_add_bench.sh [EXEDIR] [FILES] [RUNS]   defaults: build/bin, 1000, 2
set -euo pipefail
# shellcheck source=bench/common.sh
. "$(dirname "$0")/common.sh"

movaro=$(find_tool Movaro "" "${1:-}")
count=${2:-1000}
runs=${3:-2}
work=$(mktemp -d)
pid=
cleanup() {
    if [ -n "$pid" ]; then
        kill -TERM "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/in" "$work/home"

ffmpeg -nostdin -v error -y -f lavfi -i "testsrc=size=320x240:rate=25:duration=2" \
    -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=2" \
    -c:v flv1 -b:v 350k -c:a libmp3lame -b:a 64k "$work/in/clip00000.flv"
for i in $(seq 1 $((count - 1))); do
    cp "$work/in/clip00000.flv" "$(printf '%s/in/clip%05d.flv' "$work" "$i")"
done

echo "$count FLV files of 2 s at 320x240; $(nproc) cores; load $(cut -d' ' -f1 /proc/loadavg)"
for run in $(seq 1 "$runs"); do
    out="$work/out$run"
    mkdir -p "$out"
    start=$EPOCHREALTIME
    HOME=$work/home "$movaro" --convert --dest "$out" "$work/in" >/dev/null 2>&1 &
    pid=$!
    first=
    # A hundred looks a second; the figure is good to about 10 ms.
    while kill -0 "$pid" 2>/dev/null; do
        if find "$out" -maxdepth 1 -name '.*.part' -size +0c -print -quit | grep -q .; then
            first=$EPOCHREALTIME
            break
        fi
        sleep 0.01
    done
    kill -TERM "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    pid=
    if [ -n "$first" ]; then
        awk -v s="$start" -v e="$first" -v run="$run" 'BEGIN {
            printf "run %d: first output being written after %.2f s (goal: within 5 s)\n", run, e - s }'
    else
        echo "run $run: no output was written"
    fi

    start=$EPOCHREALTIME
    HOME=$work/home "$movaro" --convert --start 01:00:00 --dest "$out" "$work/in" \
        >/dev/null 2>"$work/refused" || true
    end=$EPOCHREALTIME
    refused=$(grep -c 'is refused' "$work/refused" || true)
    awk -v s="$start" -v e="$end" -v n="$count" -v r="$refused" -v run="$run" 'BEGIN {
        printf "run %d: %d files probed in %.2f s: %.1f files/s (%d refused as asked)\n",
            run, n, e - s, n / (e - s), r }'
done
