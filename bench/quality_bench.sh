#!/usr/bin/env bash
# Picture per bit on the files people convert. Three generated pictures (a detailed moving
# picture, a slow picture like a talking head, fast motion), each at 320x240 and 640x480, are
# first made into FLV files the way Flash-era files were made: Sorenson H.263 (flv1) at 350
# and 700 kbit/s with MP3 sound, and H.264 Baseline at 500 kbit/s with AAC; "clean" is the
# picture almost untouched (flv1 at the finest quantiser, ADPCM sound). Each FLV is converted
# at its own size (so that no scaler favours either side) with the built-in profiles' MPEG-4
# and H.264 settings, at four asked rates spanning the profiles' range, by Quodec with the
# options Movaro writes and, where it is installed, by HandBrakeCLI held to the same device
# limits (H.264 Baseline with one reference frame, no B-frames); with BASELINE set to an older
# Quodec, by that one too. The converters take turns run by run.
#
# Prints for each run the PSNR and SSIM against the FLV as decoded (frames aligned from the
# first), the measured video rate, the wall time and the peak memory; then, for each clip and
# codec, the Bjontegaard rate difference (PSNR, piecewise cubic) of Quodec against
# HandBrakeCLI (goal: at most 0 %, fewer bits for the same picture), the median of the runs'
# wall-time ratios (goal: at most 0.9) and, against BASELINE, the PSNR difference at equal
# rate (goal: no clip below 0). A summary table closes. It asserts nothing. Wall times are
# worth comparing only on an idle machine; the load is printed at the start and the end.
#
# Usage: [BASELINE=path/to/Quodec] bench/quality_bench.sh [EXEDIR] [RUNS]
#   EXEDIR  folder holding the built Quodec (default: build-quodec/bin, then build/bin)
#   RUNS    runs of each conversion; the wall-time ratio is the median over all of them
#           (default: 1, which with four rates gives four ratios per clip and codec)
# Environment, to choose what is measured (defaults: the quick set):
#   CLIP_SECONDS  length of each clip (default: 10)
#   SIZES         "320x240 640x480" (default: 320x240)
#   SOURCES       any of "flv1-350 flv1-700 h264-500 clean" (default: the three FLV kinds)
#   PICTURES      any of "detailed slow fast" (default: all three)
#   CODECS        any of "mpeg4 h264" (default: both)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

# shellcheck source=bench/common.sh
source "$root/bench/common.sh"
quodec=$(find_tool Quodec quodec "${1:-}")
runs=${2:-1}
baseline=${BASELINE:-}
handbrake=$(command -v HandBrakeCLI || true)
token=$(launch_token)
seconds=${CLIP_SECONDS:-10}
sizes=${SIZES:-320x240}
sources=${SOURCES:-flv1-350 flv1-700 h264-500}
pictures=${PICTURES:-detailed slow fast}
codecs=${CODECS:-mpeg4 h264}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The three pictures, as lavfi sources of any size.
picture() {
    local kind=$1 size=$2
    case $kind in
    detailed) echo "mandelbrot=size=$size:rate=25,trim=duration=$seconds" ;;
    slow) echo "testsrc2=size=$size:rate=25:duration=$seconds,zoompan=z='1+0.0005*on':d=1:s=$size:fps=25,noise=alls=3:allf=t" ;;
    fast) echo "testsrc2=size=$size:rate=25:duration=$seconds,scroll=horizontal=0.013:vertical=0.007,noise=alls=6:allf=t" ;;
    esac
}

# Makes the FLV $1 of the picture $2 at the size $3, encoded the way the source kind $4 says.
make_source() {
    local out=$1 kind=$2 size=$3 source=$4 encode
    case $source in
    flv1-*)
        encode=(-c:v flv1 -b:v "${source#flv1-}k" -maxrate "${source#flv1-}k"
            -bufsize "${source#flv1-}k" -c:a libmp3lame -ar 44100 -ac 2 -b:a 96k)
        ;;
    h264-*)
        encode=(-c:v libx264 -profile:v baseline -b:v "${source#h264-}k"
            -maxrate "${source#h264-}k" -bufsize "$((${source#h264-} * 2))k" -c:a aac -ar 44100
            -ac 2 -b:a 96k)
        ;;
    clean) encode=(-c:v flv1 -q:v 2 -c:a adpcm_swf) ;;
    esac
    ffmpeg -nostdin -v error -y -f lavfi -i "$(picture "$kind" "$size")" \
        -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=$seconds" \
        -pix_fmt yuv420p "${encode[@]}" -f flv "$out"
}

# The four asked rates (kbit/s) for a codec at a size: the built-in profiles' range, and for
# H.264 the iPods' Baseline limits (768k at 320x240, 1500k at 640x480).
rates_for() {
    case "$1 $2" in
    "mpeg4 320x240") echo "256 512 1000 1500" ;;
    "mpeg4 640x480") echo "1000 1500 2000 2500" ;;
    "h264 320x240") echo "256 384 512 768" ;;
    "h264 640x480") echo "500 768 1000 1500" ;;
    esac
}

# The videos of a filter graph's two inputs, each started at its first frame after skipping
# $1 and $2 frames (and ended after $3 frames when given), as two pairs of labels [a1][a2] and
# [b1][b2].
aligned() {
    local end=${3:+:end_frame=$(($3 + $1))} end_b=${3:+:end_frame=$(($3 + $2))}
    echo "[0:v]trim=start_frame=$1$end,setpts=PTS-STARTPTS,split[a1][a2];[1:v]trim=start_frame=$2$end_b,setpts=PTS-STARTPTS,split[b1][b2]"
}

# "psnr ssim kbps" of the video of $1 against the clip $2, frames paired one to one. A
# converter that keeps the picture's place against the sound may start with the first picture
# once more (an MP3 source's picture starts a few milliseconds after its sound): the pairing
# that fits the first two seconds best is taken, then frames are compared while both last.
score() {
    local out=$1 clip=$2 text psnr ssim rate offset best=0 best_psnr=-1
    for offset in "0 0" "1 0" "0 1"; do
        # shellcheck disable=SC2086 # the two skips split on purpose
        psnr=$(ffmpeg -nostdin -i "$out" -i "$clip" -lavfi \
            "$(aligned $offset 50);[a1][b1]psnr=shortest=1;[a2]nullsink;[b2]nullsink" \
            -f null - 2>&1 | sed -n 's/.*PSNR.*average:\([0-9.inf]*\).*/\1/p')
        if awk -v p="${psnr:-0}" -v b="$best_psnr" 'BEGIN { exit !(p == "inf" || p + 0 > b + 0) }'; then
            best=$offset
            best_psnr=${psnr:-0}
        fi
    done
    # shellcheck disable=SC2086
    text=$(ffmpeg -nostdin -i "$out" -i "$clip" -lavfi \
        "$(aligned $best);[a1][b1]psnr=shortest=1;[a2][b2]ssim=shortest=1" \
        -f null - 2>&1)
    psnr=$(sed -n 's/.*PSNR.*average:\([0-9.inf]*\).*/\1/p' <<<"$text")
    ssim=$(sed -n 's/.*SSIM.*All:\([0-9.]*\).*/\1/p' <<<"$text")
    rate=$(ffprobe -v error -select_streams v:0 -show_entries stream=bit_rate -of csv=p=0 "$out")
    echo "${psnr:-?} ${ssim:-?} $((${rate:-0} / 1000))"
}

# Runs the converters named in $@ (their commands in the arrays cmd_<name>, the output file
# last) RUNS times, taking turns, so that a busy moment of the machine falls on all of them
# alike. Sets wall_<name> (median), walls_<name> (every run), mem_<name> (peak) and
# score_<name> ("psnr ssim kbps", empty when the run failed).
measure() {
    local name run line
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
        printf -v "wall_$name" '%s' "$(printf '%s\n' ${walls[$name]} | median_of)"
        printf -v "walls_$name" '%s' "${walls[$name]}"
        printf -v "mem_$name" '%s' "${mems[$name]}"
        if [ -s "${cmd[-1]}" ]; then
            printf -v "score_$name" '%s' "$(score "${cmd[-1]}" "$clip")"
        else
            printf -v "score_$name" '%s' ""
        fi
        unset -n cmd
    done
}

# Prints the figures of one converter at one rate, and adds "kbps psnr" to its curve.
report() {
    local name=$1 label=$2 wall mem psnr ssim kbps
    local -n score="score_$name" points="curve_$name"
    if [ -z "$score" ]; then
        printf '    %-9s failed\n' "$label"
        return
    fi
    wall="wall_$name"
    mem="mem_$name"
    read -r psnr ssim kbps <<<"$score"
    printf '    %-9s PSNR %6.2f dB  SSIM %.4f  video %5d kbps  wall %6.2f s  peak %6.1f MB\n' \
        "$label" "$psnr" "$ssim" "$kbps" "${!wall}" "${!mem}"
    points+="$kbps $psnr,"
}

load() {
    cut -d' ' -f1-3 /proc/loadavg
}

echo "${seconds} s clips; $runs run(s) per rate; $(nproc) cores; load $(load) (1, 5, 15 min)"
[ -n "$handbrake" ] || echo "HandBrakeCLI not installed: Quodec only (MOVARO_BENCH=1 scripts/setup.sh installs it)"
summary=()

for size in $sizes; do
    w=${size%x*}
    h=${size#*x}
    for source in $sources; do
        for kind in $pictures; do
            clip="$work/$kind-$size-$source.flv"
            make_source "$clip" "$kind" "$size" "$source"
            for codec in $codecs; do
                echo "$kind $size $source, $codec:"
                vcodec=$codec
                [ "$codec" = h264 ] && vcodec=libx264
                curve_quodec=""
                curve_baseline=""
                curve_handbrake=""
                ratios=""
                for rate in $(rates_for "$codec" "$size"); do
                    echo "  ${rate}k asked:"
                    # The options the application writes; the profiles' frame rate is the
                    # source's.
                    cmd_quodec=("$quodec" "$token" -y -i "$clip" -ss 00:00:00 -t "$seconds"
                        -vcodec "$vcodec" -b "${rate}k" -acodec libfaac -ac 2 -ar 44100 -ab 128k
                        -qscale 6 -threads 3 -s "$w*$h" -vol 100 "$work/q.mp4")
                    names=(quodec)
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
                        cmd_handbrake=("$handbrake" -i "$clip" "${encoder[@]}" -b "$rate"
                            -w "$w" -l "$h" --crop 0:0:0:0 --non-anamorphic -r 25 --cfr
                            -E av_aac -B 128 -6 stereo -o "$work/h.mp4")
                        names+=(handbrake)
                    fi
                    if [ -n "$baseline" ]; then
                        # shellcheck disable=SC2034 # measure reads the cmd_ arrays by name
                        cmd_baseline=("$baseline" "${cmd_quodec[@]:1:${#cmd_quodec[@]}-2}"
                            "$work/b.mp4")
                        names+=(baseline)
                    fi
                    measure "${names[@]}"
                    report quodec Quodec
                    [ -z "$handbrake" ] || report handbrake HandBrake
                    [ -z "$baseline" ] || report baseline baseline
                    if [ -n "$handbrake" ]; then
                        # Quodec's wall time over HandBrakeCLI's, run by run (measure sets
                        # walls_ by name).
                        # shellcheck disable=SC2154
                        ratios+=$(paste -d' ' <(tr ' ' '\n' <<<"$walls_quodec") \
                            <(tr ' ' '\n' <<<"$walls_handbrake") |
                            awk 'NF == 2 && $2 > 0 { printf "%s ", $1 / $2 }')
                    fi
                done
                line=$(printf '%-8s %-7s %-8s %-5s' "$kind" "$size" "$source" "$codec")
                if [ -n "$handbrake" ]; then
                    read -r bd _ < <(python3 "$root/bench/bd_rate.py" "$curve_handbrake" \
                        "$curve_quodec")
                    # "ahead" or "behind" where the curves share no range (see bd_rate.py).
                    [[ $bd =~ ^-?[0-9] ]] && bd+=" %"
                    # shellcheck disable=SC2086 # the list of ratios splits on purpose
                    ratio=$(printf '%s\n' $ratios | median_of |
                        awk '{ print ($1 == "-") ? $1 : sprintf("%.2f", $1) }')
                    printf '  goals     BD-rate %s against HandBrakeCLI (<= 0 %%)  wall ratio %s (<= 0.9)\n' \
                        "$bd" "$ratio"
                    line+=$(printf '  BD-rate %8s  wall ratio %5s' "$bd" "$ratio")
                fi
                if [ -n "$baseline" ]; then
                    read -r bd_base dpsnr < <(python3 "$root/bench/bd_rate.py" \
                        "$curve_baseline" "$curve_quodec")
                    [[ $dpsnr =~ ^-?[0-9] ]] && dpsnr+=" dB"
                    [[ $bd_base =~ ^-?[0-9] ]] && bd_base+=" %"
                    printf '  baseline  PSNR %s at equal rate (>= 0), BD-rate %s\n' \
                        "$dpsnr" "$bd_base"
                    line+=$(printf '  vs baseline %9s' "$dpsnr")
                fi
                summary+=("$line")
            done
        done
    done
done

echo
echo "Summary (load $(load) at the end):"
printf '%s\n' "${summary[@]}"
