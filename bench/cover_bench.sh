#!/usr/bin/env bash
# What the cover costs a job: Quodec converts a generated FLV (320x240 FLV1 + MP3, its first
# seconds black, so the picture is looked for past them) to an iPod MP4 several times, and the
# time of making the cover (opening the input a second time, seeking to a tenth of the range,
# decoding up to the first picture that is not black, scaling and JPEG encoding it, from
# Quodec's "note: cover picture in" line) is printed per run and as a median (goal: below
# 0.1 s), beside the wall time of the same job with and without -nocover, and the time of
# making it from a 640x480 snapshot bitmap given with -cover instead. It asserts nothing.
#
# Usage: bench/cover_bench.sh [EXEDIR] [RUNS] [SECONDS]
#   EXEDIR   folder holding the built Quodec (default: build-quodec/bin, then build/bin)
#   RUNS     conversions of each kind (default: 5)
#   SECONDS  length of the clip (default: 60)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

# shellcheck source=bench/common.sh
source "$root/bench/common.sh"
quodec=$(find_tool Quodec quodec "${1:-}")
runs=${2:-5}
seconds=${3:-60}
token=$(launch_token)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
clip="$work/clip.flv"
black=$(awk -v s="$seconds" 'BEGIN { printf "%.3f", s / 10 + 2 }')
ffmpeg -nostdin -v error -y \
    -f lavfi -i "color=black:size=320x240:rate=25:duration=$black[b];testsrc=size=320x240:rate=25:duration=$seconds[t];[b][t]concat,trim=duration=$seconds" \
    -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=$seconds" \
    -c:v flv1 -b:v 800k -c:a libmp3lame -ac 2 -b:a 128k "$clip"
snapshot="$work/clip.flv-12.bmp"
ffmpeg -nostdin -v error -y -f lavfi -i "testsrc=size=640x480" -frames:v 1 "$snapshot"

echo "clip: $seconds s, 320x240 FLV1 + MP3, black for its first $black s; $runs runs each;" \
    "$(nproc) cores; load $(cut -d' ' -f1 /proc/loadavg)"
printf '%-4s %12s %12s %12s %12s\n' run cover wall nocover snapshot

covers=()
with=()
without=()
snapshots=()
for ((run = 1; run <= runs; run++)); do
    for kind in cover nocover snapshot; do
        flag=()
        [[ $kind == nocover ]] && flag=(-nocover)
        [[ $kind == snapshot ]] && flag=(-cover "$snapshot")
        start=$EPOCHREALTIME
        text=$("$quodec" "$token" -y "${flag[@]}" -i "$clip" -vcodec mpeg4 -b 600k \
            -acodec libfaac -ab 128k "$work/out.mp4" 2>&1) || {
            echo "run $run failed:" >&2
            tail -n 3 <<<"$text" >&2
            exit 1
        }
        end=$EPOCHREALTIME
        wall=$(awk -v s="$start" -v e="$end" 'BEGIN { printf "%.3f", e - s }')
        ms=$(sed -n 's/^note: cover picture in \([0-9.]*\) ms$/\1/p' <<<"$text")
        if [[ $kind != nocover ]]; then
            grep -q '^Carried: cover$' <<<"$text" || echo "run $run: no cover made" >&2
        fi
        if [[ $kind == cover ]]; then
            covers+=("$ms")
            with+=("$wall")
        elif [[ $kind == snapshot ]]; then
            snapshots+=("$ms")
        else
            without+=("$wall")
        fi
    done
    printf '%-4s %9s ms %10s s %10s s %9s ms\n' "$run" "${covers[-1]}" "${with[-1]}" \
        "${without[-1]}" "${snapshots[-1]}"
done

printf 'median: cover %s ms (goal < 100 ms); job %s s with it, %s s without; from the' \
    "$(printf '%s\n' "${covers[@]}" | median_of)" \
    "$(printf '%s\n' "${with[@]}" | median_of)" \
    "$(printf '%s\n' "${without[@]}" | median_of)"
printf ' snapshot %s ms\n' "$(printf '%s\n' "${snapshots[@]}" | median_of)"
