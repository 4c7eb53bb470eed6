#!/usr/bin/env bash
# What publishing an output costs: Quodec converts a generated 60 s FLV (320x240 FLV1 + MP3)
# with the "iPod MPEG-4" settings several times into one folder, and for each run the time of
# the publication (the file's sync, the rename and the folder's sync, from Quodec's "note:
# published in" line) is set against the run's wall time, as a percentage (goal: below 1 %).
# Half of the runs replace the file before them (-y), half take a new name beside it (-clash
# number), so both ways of renaming are measured. It prints figures; it asserts nothing.
#
# Usage: bench/publish_bench.sh [EXEDIR] [RUNS] [FOLDER]
#   EXEDIR  folder holding the built Quodec (default: build-quodec/bin, then build/bin)
#   RUNS    conversions (default: 6); the medians count
#   FOLDER  where the outputs go (default: a temporary folder), to measure another disk
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

# shellcheck source=bench/common.sh
source "$root/bench/common.sh"
quodec=$(find_tool Quodec quodec "${1:-}")
runs=${2:-6}
token=$(launch_token)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
out=${3:-$work/out}
mkdir -p "$out"
clip="$work/clip.flv"
ffmpeg -nostdin -v error -y \
    -f lavfi -i testsrc=size=320x240:rate=25:duration=60 \
    -f lavfi -i sine=frequency=440:sample_rate=44100:duration=60 \
    -c:v flv1 -b:v 800k -c:a libmp3lame -ac 2 -b:a 128k "$clip"

echo "clip: 60 s, 320x240 FLV1 + MP3; $runs runs into $out; $(nproc) cores;" \
    "load $(cut -d' ' -f1 /proc/loadavg); file system $(stat -f -c %T "$out")"
printf '%-4s %-7s %10s %12s %9s\n' run rule wall publish share

walls=()
publishes=()
shares=()
for ((run = 1; run <= runs; run++)); do
    if ((run % 2)); then rule=(-y); else rule=(-clash number); fi
    start=$EPOCHREALTIME
    text=$("$quodec" "$token" "${rule[@]}" -i "$clip" -ss 00:00:00 -t 00:01:00 -vcodec mpeg4 \
        -b 1200k -acodec libfaac -ac 2 -ar 44100 -ab 128k -qscale 6 -threads 3 -s '320*240' \
        -vol 100 "$out/clip.mp4" 2>&1) || {
        echo "run $run failed:" >&2
        tail -n 3 <<<"$text" >&2
        exit 1
    }
    end=$EPOCHREALTIME
    ms=$(sed -n 's/^note: published in \([0-9.]*\) ms$/\1/p' <<<"$text")
    wall=$(awk -v s="$start" -v e="$end" 'BEGIN { printf "%.3f", e - s }')
    share=$(awk -v m="$ms" -v w="$wall" 'BEGIN { printf "%.3f", m / 10 / w }')
    walls+=("$wall")
    publishes+=("$ms")
    shares+=("$share")
    printf '%-4s %-7s %8s s %9s ms %7s %%\n' "$run" "${rule[*]: -1}" "$wall" "$ms" "$share"
done

printf 'median: wall %s s, publication %s ms, %s %% of the run (goal < 1 %%)\n' \
    "$(printf '%s\n' "${walls[@]}" | median_of)" \
    "$(printf '%s\n' "${publishes[@]}" | median_of)" \
    "$(printf '%s\n' "${shares[@]}" | median_of)"
printf 'largest: %s %% of its run\n' "$(printf '%s\n' "${shares[@]}" | sort -n | tail -n 1)"
