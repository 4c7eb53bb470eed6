#!/usr/bin/env bash
# Copying the streams that already fit against encoding the same file with the same job: a
# generated FLV of web-video shape (H.264 Baseline with AAC-LC, or H.264 High with B-frames for
# today's players) of SECONDS, converted by Quodec with -copy and without, into the iPod's MP4
# with the options the application writes for an H.264 iPod profile, and into a plain MP4 at
# constant quality. Prints wall time, output size and the speed-up for each; the copied file's
# picture is the source's own packets, so it loses nothing. It asserts nothing.
#
# Usage: bench/copy_bench.sh [EXEDIR] [SECONDS]
#   EXEDIR   folder holding the built Quodec (default: build-quodec/bin, then build/bin)
#   SECONDS  length of the clip (default: 120)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

# shellcheck source=bench/common.sh
source "$root/bench/common.sh"
quodec=$(find_tool Quodec quodec "${1:-}")
seconds=${2:-120}
token=$(launch_token)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
make_clip() { # name size profile extra...
    local name=$1 size=$2 profile=$3
    shift 3
    ffmpeg -nostdin -v error -y \
        -f lavfi -i "testsrc2=size=$size:rate=25:duration=$seconds" \
        -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=$seconds" \
        -pix_fmt yuv420p -c:v libx264 -profile:v "$profile" "$@" -g 50 -b:v 600k \
        -c:a aac -ac 2 -b:a 96k "$work/$name.flv"
}
make_clip baseline 640x360 baseline -refs 1
make_clip high 1280x720 high -bf 2

ipod=(-vcodec libx264 -b 768k -acodec libfaac -ac 2 -ar 44100 -ab 128k -s 640*360 -vol 100
    -threads 3)
today=(-f mp4 -vcodec libx264 -crf 23 -fit 1280x720 -acodec aac -ab 128k)

echo "clips: $seconds s, 25 fps, AAC-LC 96k; $(nproc) cores; load $(cut -d' ' -f1 /proc/loadavg)"
printf '%-26s %-7s %9s %10s %8s\n' job way wall MB speed-up
run_job() { # label clip options...
    local label=$1 clip=$2 encoded copied copy_wall encode_wall
    shift 2
    read -r encode_wall _ < <(peak "$quodec" "$token" -y -i "$work/$clip.flv" "$@" \
        "$work/encoded.mp4")
    read -r copy_wall _ < <(peak "$quodec" "$token" -y -copy -i "$work/$clip.flv" "$@" \
        "$work/copied.mp4")
    encoded=$(stat -c %s "$work/encoded.mp4")
    copied=$(stat -c %s "$work/copied.mp4")
    "$quodec" "$token" -y -copy -i "$work/$clip.flv" "$@" "$work/copied.mp4" 2>&1 |
        grep '^Streams:' | sed 's/^/  /'
    awk -v l="$label" -v e="$encode_wall" -v c="$copy_wall" -v es="$encoded" -v cs="$copied" \
        'BEGIN {
            printf "%-26s %-7s %8.2fs %10.1f %8s\n", l, "encode", e, es / 1e6, "";
            printf "%-26s %-7s %8.2fs %10.1f %7.0fx\n", l, "copy", c, cs / 1e6, e / c
        }'
}
run_job "iPod H.264 640x360" baseline "${ipod[@]}"
run_job "today's MP4 720p (High)" high "${today[@]}"
