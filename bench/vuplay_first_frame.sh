#!/usr/bin/env bash
# Time from starting Vuplay to its first picture on screen, for a 320x240 and a 640x360
# generated FLV (FLV1 video, key frames every 2 s, MP3 sound), from second 0 and from a second
# between key frames. The goal is 300 ms for a local FLV. It prints figures; it asserts nothing.
#
# The time runs from just before the process is started to the moment the player has drawn
# its first picture (reported with --trace as a real-time clock reading), so it includes
# loading the program, opening the file, making the window and decoding up to the start.
#
# Usage: bench/vuplay_first_frame.sh [EXEDIR] [RUNS]
#   EXEDIR  folder holding the built Vuplay (default: build-vuplay/bin, then build/bin)
#   RUNS    runs of each case; the median counts (default: 7)
# Needs an X display; without DISPLAY it runs itself under xvfb-run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

if [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi

# shellcheck source=bench/common.sh
source "$root/bench/common.sh"
player=$(find_tool Vuplay vuplay "${1:-}")
runs=${2:-7}
token=$(launch_token)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

make_clip() { # size file
    ffmpeg -nostdin -v error -y \
        -f lavfi -i "testsrc=size=$1:rate=25:duration=20" \
        -f lavfi -i sine=frequency=440:sample_rate=44100:duration=20 \
        -c:v flv1 -g 50 -b:v 800k -c:a libmp3lame -b:a 128k "$2"
}
make_clip 320x240 "$work/320x240.flv"
make_clip 640x360 "$work/640x360.flv"

# One start: prints "ms_from_exec ms_from_main" for the first picture, or "- -".
first_frame() { # clip start_second
    local trace="$work/trace.txt" line="" start pid
    : >"$trace"
    start=$(date +%s%N)
    SDL_AUDIODRIVER=dummy "$player" "$token" -ss "$2" -x 320 -y 240 "$1" --trace \
        >"$trace" 2>/dev/null &
    pid=$!
    for _ in $(seq 1 1000); do # up to 10 s
        line=$(grep -m1 '^first-frame' "$trace" || true)
        if [ -n "$line" ] || ! kill -0 "$pid" 2>/dev/null; then
            break
        fi
        sleep 0.01
    done
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    if [ -z "$line" ]; then
        echo "- -"
        return
    fi
    local wall after
    wall=$(sed -n 's/.*wall_ns=\([0-9]*\).*/\1/p' <<<"$line")
    after=$(sed -n 's/.*after_ms=\([0-9.]*\).*/\1/p' <<<"$line")
    echo "$(((wall - start) / 1000000)) $after"
}


printf '%-12s %6s %10s %8s %8s %14s\n' "source" "-ss" "median ms" "min ms" "max ms" "in player ms"
for size in 320x240 640x360; do
    for second in 0 5; do
        results=()
        for _ in $(seq 1 "$runs"); do
            results+=("$(first_frame "$work/$size.flv" "$second")")
        done
        totals=$(printf '%s\n' "${results[@]}" | awk '$1 != "-" { print $1 }')
        inside=$(printf '%s\n' "${results[@]}" | awk '$2 != "-" { print $2 }')
        printf '%-12s %6s %10s %8s %8s %14s\n' "$size FLV" "$second" \
            "$(median_of <<<"$totals")" "$(sort -n <<<"$totals" | head -1)" \
            "$(sort -n <<<"$totals" | tail -1)" "$(median_of <<<"$inside")"
    done
done
echo "(goal: first picture within 300 ms of the start; machine load: $(cut -d' ' -f1-3 /proc/loadavg))"
