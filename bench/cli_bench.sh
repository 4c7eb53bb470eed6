#!/usr/bin/env bash
# Wall time of `Movaro --convert` over a folder of 20 FLV files (30 s each, 320x240, the first
# built-in profile: MPEG-4 at its Normal rate), and, where HandBrakeCLI is installed, of
# HandBrakeCLI converting the same files one after the other at the same codec, size and
# rates. Prints both and their ratio (goal: at most 0.9). Asserts nothing.
# Usage: bench/cli_bench.sh [EXEDIR] [FILES]
set -euo pipefail
# shellcheck source=bench/common.sh
. "$(dirname "$0")/common.sh"

movaro=$(find_tool Movaro "" "${1:-}")
count=${2:-20}
handbrake=$(command -v HandBrakeCLI || true)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/in" "$work/home" "$work/out" "$work/hb"

for i in $(seq -w 1 "$count"); do
    ffmpeg -nostdin -v error -y -f lavfi -i "testsrc2=size=320x240:rate=25:duration=30" \
        -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=30" \
        -c:v flv1 -b:v 350k -c:a libmp3lame -b:a 64k "$work/in/clip$i.flv"
done

echo "$count FLV files of 30 s at 320x240; $(nproc) cores; load $(cut -d' ' -f1 /proc/loadavg)"
start=$EPOCHREALTIME
HOME=$work/home "$movaro" --convert --dest "$work/out" "$work/in" >/dev/null
end=$EPOCHREALTIME
movaro_wall=$(awk -v s="$start" -v e="$end" 'BEGIN { printf "%.2f", e - s }')
echo "  Movaro --convert   $movaro_wall s"

if [ -z "$handbrake" ]; then
    echo "  HandBrakeCLI not installed: no ratio"
    exit 0
fi
start=$EPOCHREALTIME
for clip in "$work"/in/*.flv; do
    "$handbrake" -i "$clip" -e ffmpeg4 -b 1000 -w 320 -l 240 --crop 0:0:0:0 --non-anamorphic \
        -E av_aac -B 128 -6 stereo -o "$work/hb/$(basename "$clip" .flv).mp4" >/dev/null 2>&1
done
end=$EPOCHREALTIME
hb_wall=$(awk -v s="$start" -v e="$end" 'BEGIN { printf "%.2f", e - s }')
echo "  HandBrakeCLI       $hb_wall s"
awk -v m="$movaro_wall" -v h="$hb_wall" 'BEGIN { printf "  ratio              %.2f (goal: at most 0.9)\n", m / h }'
