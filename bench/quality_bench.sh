#!/usr/bin/env bash
# Picture per bit: converts three generated clips (a detailed moving picture, a slow picture
# like a talking head, fast motion; 30 s each, 320x240 and 640x480, FLV1 + ADPCM) with the
# built-in profiles' MPEG-4 and H.264 settings by Quodec, with the options Movaro writes, and,
# where HandBrakeCLI is installed, by it with the same codec, size, rate and frame rate.
# Prints, side by side, wall time (median), peak memory, PSNR and SSIM against the source
# (frames aligned from the first) and the measured video rate. Goals: Quodec's PSNR at least
# HandBrakeCLI's, its rate no higher and its wall time at most 0.9 of HandBrakeCLI's. With
# BASELINE set to an older Quodec, that one is measured too (goal: no clip loses PSNR). It
# prints figures; it asserts nothing. Wall times are worth comparing only on an idle machine.
#
# Usage: [BASELINE=path/to/Quodec] bench/quality_bench.sh [EXEDIR] [RUNS]
#   EXEDIR  folder holding the built Quodec (default: build-quodec/bin, then build/bin)
#   RUNS    runs of each conversion; the median wall time counts (default: 3)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

# shellcheck source=bench/common.sh
source "$root/bench/common.sh"
quodec=$(find_tool Quodec quodec "${1:-}")
runs=${2:-3}
baseline=${BASELINE:-}
handbrake=$(command -v HandBrakeCLI || true)
token=$(launch_token)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The three pictures, as lavfi sources of any size.
picture() {
    local kind=$1 size=$2
    case $kind in
    detailed) echo "mandelbrot=size=$size:rate=25,trim=duration=30" ;;
    slow) echo "testsrc2=size=$size:rate=25:duration=30,zoompan=z='1+0.0005*on':d=1:s=$size:fps=25,noise=alls=3:allf=t" ;;
    fast) echo "testsrc2=size=$size:rate=25:duration=30,scroll=horizontal=0.013:vertical=0.007,noise=alls=6:allf=t" ;;
    esac
}

# Median of the first field of the arguments.
median() {
    printf '%s\n' "$@" | awk '{ print $1 }' | median_of
}

# "psnr ssim kbps" of the video of $1 against the clip $2, both started at their first frame.
score() {
    local out=$1 clip=$2 psnr ssim rate
    psnr=$(ffmpeg -nostdin -i "$out" -i "$clip" -lavfi \
        "[0:v]setpts=PTS-STARTPTS[a];[1:v]setpts=PTS-STARTPTS[b];[a][b]psnr" -f null - 2>&1 |
        sed -n 's/.*average:\([0-9.inf]*\).*/\1/p')
    ssim=$(ffmpeg -nostdin -i "$out" -i "$clip" -lavfi \
        "[0:v]setpts=PTS-STARTPTS[a];[1:v]setpts=PTS-STARTPTS[b];[a][b]ssim" -f null - 2>&1 |
        sed -n 's/.*All:\([0-9.]*\).*/\1/p')
    rate=$(ffprobe -v error -select_streams v:0 -show_entries stream=bit_rate -of csv=p=0 "$out")
    echo "${psnr:-?} ${ssim:-?} $((${rate:-0} / 1000))"
}

# Runs the converters named in $@ (their commands in the arrays cmd_<name>, the output file
# last) RUNS times, taking turns, so that a busy moment of the machine falls on all of them
# alike. Sets wall_<name> (median), ratio_<name> (median of the runs' wall time against the
# first converter's), mem_<name> and score_<name> ("psnr ssim kbps").
measure() {
    local name run line first=$1
    local -A walls=() mems=()
    for ((run = 0; run < runs; run++)); do
        for name in "$@"; do
            local -n cmd="cmd_$name"
            rm -f "${cmd[-1]}"
            line=$(peak "${cmd[@]}")
            walls[$name]+="${line% *} "
            mems[$name]=$(awk -v a="${mems[$name]:-0}" -v b="${line#* }" \
                'BEGIN { print (b > a) ? b : a }')
            unset -n cmd
        done
    done
    for name in "$@"; do
        local -n cmd="cmd_$name"
        # shellcheck disable=SC2086 # the lists of figures split on purpose
        printf -v "wall_$name" '%s' "$(median ${walls[$name]})"
        printf -v "ratio_$name" '%s' "$(paste -d' ' <(tr ' ' '\n' <<<"${walls[$name]}") \
            <(tr ' ' '\n' <<<"${walls[$first]}") | awk 'NF == 2 { print $1 / $2 }' |
            median_of)"
        printf -v "mem_$name" '%s' "${mems[$name]}"
        if [ -s "${cmd[-1]}" ]; then
            printf -v "score_$name" '%s' "$(score "${cmd[-1]}" "$clip")"
        else
            printf -v "score_$name" '%s' ""
        fi
        unset -n cmd
    done
}

# Prints the figures of one converter.
report() {
    local name=$1 label=$2 wall mem psnr ssim kbps
    local -n score="score_$name"
    if [ -z "$score" ]; then
        printf '  %-9s failed\n' "$label"
        return
    fi
    wall="wall_$name"
    mem="mem_$name"
    read -r psnr ssim kbps <<<"$score"
    printf '  %-9s wall %7.2f s  peak %6.1f MB  PSNR %6.2f dB  SSIM %.4f  video %5d kbps\n' \
        "$label" "${!wall}" "${!mem}" "$psnr" "$ssim" "$kbps"
}

echo "30 s clips, FLV1 + ADPCM; median of $runs runs; $(nproc) cores; load $(cut -d' ' -f1 /proc/loadavg)"
[ -n "$handbrake" ] || echo "HandBrakeCLI not installed: Quodec only"

# Size, then the profiles' codec and normal rate (kbit/s) at that size.
for setup in "320x240 mpeg4 1000" "320x240 h264 768" "640x480 mpeg4 2000" "640x480 h264 1500"; do
    read -r size codec rate <<<"$setup"
    w=${size%x*}
    h=${size#*x}
    for kind in detailed slow fast; do
        clip="$work/$kind-$size.flv"
        # ADPCM, not MP3: an MP3's encoder delay moves the first picture's time, which the
        # converters round differently, and the frames would no longer pair up one to one.
        if [ ! -f "$clip" ]; then
            ffmpeg -nostdin -v error -y -f lavfi -i "$(picture "$kind" "$size")" \
                -f lavfi -i sine=frequency=440:sample_rate=44100:duration=30 \
                -c:v flv1 -q:v 2 -c:a adpcm_swf "$clip"
        fi
        echo "$kind $size, $codec at ${rate}k:"
        vcodec=$codec
        [ "$codec" = h264 ] && vcodec=libx264
        # The profiles' "Normal" level, as the application writes it; their frame rate is the
        # source's.
        cmd_quodec=("$quodec" "$token" -y -i "$clip" -ss 00:00:00 -t 00:00:30 -vcodec "$vcodec"
            -b "${rate}k" -acodec libfaac -ac 2 -ar 44100 -ab 128k -qscale 6 -threads 3
            -s "$w*$h" -vol 100 "$work/q.mp4")
        names=(quodec)
        if [ -n "$baseline" ]; then
            # shellcheck disable=SC2034 # measure reads the cmd_ arrays by name
            cmd_baseline=("$baseline" "${cmd_quodec[@]:1:${#cmd_quodec[@]}-2}" "$work/b.mp4")
            names+=(baseline)
        fi
        if [ -n "$handbrake" ]; then
            if [ "$codec" = h264 ]; then
                level=1.3
                [ "$size" = 320x240 ] || level=3.0
                encoder=(-e x264 --encoder-profile baseline --encoder-level "$level"
                    -x ref=1:bframes=0)
            else
                encoder=(-e ffmpeg4)
            fi
            # shellcheck disable=SC2034 # measure reads the cmd_ arrays by name
            cmd_handbrake=("$handbrake" -i "$clip" "${encoder[@]}" -b "$rate" -w "$w" -l "$h"
                --crop 0:0:0:0 --non-anamorphic -r 25 --cfr -E av_aac -B 128 -6 stereo
                -o "$work/h.mp4")
            names+=(handbrake)
        fi
        measure "${names[@]}"
        report quodec Quodec
        if [ -n "$baseline" ]; then
            report baseline baseline
            if [ -n "$score_quodec" ] && [ -n "$score_baseline" ]; then
                awk -v q="$score_quodec" -v b="$score_baseline" 'BEGIN {
                    split(q, a, " "); split(b, c, " ")
                    printf "  goal      PSNR %+.2f dB against the baseline (>= 0)\n", a[1] - c[1]
                }'
            fi
        fi
        if [ -n "$handbrake" ]; then
            report handbrake HandBrake
            if [ -n "$score_quodec" ] && [ -n "$score_handbrake" ]; then
                # The ratio is Quodec's wall time over HandBrakeCLI's, run by run (measure sets
                # ratio_ by name).
                # shellcheck disable=SC2154
                awk -v q="$score_quodec" -v h="$score_handbrake" -v r="$ratio_handbrake" 'BEGIN {
                    split(q, a, " "); split(h, b, " ")
                    printf "  goals     PSNR %+.2f dB (>= 0)  rate %d vs %d kbps  wall ratio %.2f (<= 0.9)\n",
                        a[1] - b[1], a[3], b[3], 1 / r
                }'
            fi
        fi
    done
done
