#!/usr/bin/env bash
# Picture per bit and time on files of real length. Three generated pictures (a detailed
# moving picture, a slow picture like a talking head, fast motion), at 320x240 and 640x480,
# are first made into FLV files the way Flash-era files were made: Sorenson H.263 (flv1) at
# 350 and 700 kbit/s with MP3 sound, and H.264 Baseline at 500 kbit/s with AAC; "clean" is the
# picture almost untouched (flv1 at the finest quantiser, ADPCM sound). (VP6 files cannot be
# made here: the FFmpeg libraries only decode VP6.) Each FLV is converted at its own size (so
# that no scaler favours either side) with the built-in profiles' MPEG-4 and H.264 settings,
# at four asked rates spanning the profiles' range, by Quodec with the options Movaro writes
# and, where it is installed, by HandBrakeCLI held to the same device limits (H.264 Baseline
# with one reference frame, no B-frames); with BASELINE set to an older Quodec, by that one
# too. The converters take turns run by run.
#
# Prints for each run the PSNR and SSIM against the FLV as decoded (frames aligned from the
# first), the measured video rate, the sound's log-spectral distance from the FLV's
# (bench/sound_score.py, lower is closer), and the median wall time, processor time (user and system)
# and peak memory; then, for each clip and codec, the Bjontegaard rate difference (PSNR,
# piecewise cubic) of Quodec against HandBrakeCLI (goal: at most 0 %, fewer bits for the same
# picture), the medians of the runs' wall-time and processor-time ratios (goals: at most 0.8
# and 1.0), and, against BASELINE, the PSNR difference at equal rate (goal: no clip below 0).
# Beside them, once per clip and codec at its third rate, the floor: the `ffmpeg` program
# with Quodec's settings doing only the decoding, only the picture's encoding and only the
# sound's, each on its own (processor seconds; an encoding's figure is its run less the
# decoding it needs). HandBrakeCLI's start-up (a one-second clip) is measured alone and
# reported apart. A summary table closes. It asserts nothing. Times are worth comparing only
# on an idle machine; the load is printed at the start and the end.
#
# Usage: [BASELINE=path/to/Quodec] bench/quality_bench.sh [EXEDIR] [RUNS]
#   EXEDIR  folder holding the built Quodec (default: build-quodec/bin, then build/bin)
#   RUNS    runs of each conversion; the ratios are medians over all of them (default: 2)
# Environment, to choose what is measured (defaults: files of real length, one picture):
#   CLIP_SECONDS  lengths of the clips (default: "60 180"; 10 for the quick look of old)
#   SIZES         "320x240 640x480" (default: both)
#   SOURCES       any of "flv1-350 flv1-700 h264-500 clean" (default: the three FLV kinds)
#   PICTURES      any of "detailed slow fast" (default: slow, the talking head most FLV
#                 files hold)
#   CODECS        any of "mpeg4 h264" (default: both)
#   FLOOR         0 to leave out the library floor (default: 1)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

# shellcheck source=bench/common.sh
source "$root/bench/common.sh"
quodec=$(find_tool Quodec quodec "${1:-}")
runs=${2:-2}
baseline=${BASELINE:-}
handbrake=$(command -v HandBrakeCLI || true)
token=$(launch_token)
lengths=${CLIP_SECONDS:-60 180}
sizes=${SIZES:-320x240 640x480}
sources=${SOURCES:-flv1-350 flv1-700 h264-500}
pictures=${PICTURES:-slow}
codecs=${CODECS:-mpeg4 h264}
floor=${FLOOR:-1}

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
    echo "${psnr:-?} ${ssim:-?} $((${rate:-0} / 1000)) $(sound_distance "$out" "$clip")"
}

# The sound of $1 against the clip's $2, as bench/sound_score.py measures it ("?" without
# Debian's python3 and its numpy).
sound_distance() {
    local distance=""
    if /usr/bin/python3 -c "import numpy" 2>/dev/null; then
        ffmpeg -nostdin -v error -y -i "$1" -vn -ac 2 -ar 44100 "$work/out.wav" &&
            ffmpeg -nostdin -v error -y -i "$2" -vn -ac 2 -ar 44100 "$work/source.wav" &&
            distance=$(/usr/bin/python3 "$root/bench/sound_score.py" "$work/source.wav" \
                "$work/out.wav")
    fi
    echo "${distance:-?}"
}

# Runs the converters named in $@ (their commands in the arrays cmd_<name>, the output file
# last) RUNS times, taking turns, so that a busy moment of the machine falls on all of them
# alike. Sets wall_<name> and cpu_<name> (medians), walls_<name> and cpus_<name> (every run),
# mem_<name> (peak) and score_<name> ("psnr ssim kbps", empty when the run failed).
measure() {
    local name run w c m
    local -A walls=() cpus=() mems=()
    for ((run = 0; run < runs; run++)); do
        for name in "$@"; do
            local -n cmd="cmd_$name"
            rm -f "${cmd[-1]}"
            read -r w c m < <(usage_of "${cmd[@]}")
            walls[$name]+="$w "
            cpus[$name]+="$c "
            mems[$name]=$(awk -v a="${mems[$name]:-0}" -v b="$m" 'BEGIN { print (b > a) ? b : a }')
            unset -n cmd
        done
    done
    for name in "$@"; do
        local -n cmd="cmd_$name"
        # shellcheck disable=SC2086 # the lists of figures split on purpose
        printf -v "wall_$name" '%s' "$(printf '%s\n' ${walls[$name]} | median_of)"
        # shellcheck disable=SC2086
        printf -v "cpu_$name" '%s' "$(printf '%s\n' ${cpus[$name]} | median_of)"
        printf -v "walls_$name" '%s' "${walls[$name]}"
        printf -v "cpus_$name" '%s' "${cpus[$name]}"
        printf -v "mem_$name" '%s' "${mems[$name]}"
        if [ -s "${cmd[-1]}" ]; then
            printf -v "score_$name" '%s' "$(score "${cmd[-1]}" "$clip")"
        else
            printf -v "score_$name" '%s' ""
        fi
        unset -n cmd
    done
}

# The run-by-run ratios of Quodec's figures to HandBrakeCLI's, for the lists named $1 ("walls"
# or "cpus"), as numbers separated by blanks.
ratios_of() {
    local -n mine="$1_quodec" theirs="$1_handbrake"
    paste -d' ' <(tr ' ' '\n' <<<"$mine") <(tr ' ' '\n' <<<"$theirs") |
        awk 'NF == 2 && $2 > 0 { printf "%s ", $1 / $2 }'
}

# Prints the figures of one converter at one rate, and adds "kbps psnr" to its curve.
report() {
    local name=$1 label=$2 wall cpu mem psnr ssim kbps sound
    local -n score="score_$name" points="curve_$name"
    if [ -z "$score" ]; then
        printf '    %-9s failed\n' "$label"
        return
    fi
    wall="wall_$name"
    cpu="cpu_$name"
    mem="mem_$name"
    read -r psnr ssim kbps sound <<<"$score"
    printf '    %-9s PSNR %6.2f dB  SSIM %.4f  video %5d kbps  sound %5s dB  wall %6.2f s  cpu %6.2f s  peak %6.1f MB\n' \
        "$label" "$psnr" "$ssim" "$kbps" "$sound" "${!wall}" "${!cpu}" "${!mem}"
    points+="$kbps $psnr,"
}

load() {
    cut -d' ' -f1-3 /proc/loadavg
}

# Processor seconds of the ffmpeg program doing only what its arguments say, reading $1.
cpu_of() {
    local w c m
    read -r w c m < <(usage_of ffmpeg -nostdin -y "$@")
    echo "$c"
}

# The library floor of the clip $clip for the codec $1 at the rate $2 (kbit/s): "decode
# picture sound" in processor seconds, each encoding less the decoding it needs.
floor_of() {
    local codec=$1 rate=$2 video decode_v decode_a all encode_v encode_a
    if [ "$codec" = h264 ]; then
        video=(-c:v libx264 -profile:v baseline -refs 1 -bf 0 -psy 0 -aq-strength 0.5
            -x264-params subme=6:rc-lookahead=20:trellis=0 -b:v "$((rate * 96 / 100))k" -maxrate "${rate}k" -bufsize "$((rate * 2))k")
    else
        video=(-c:v mpeg4 -b:v "$((rate * 97 / 100))k" -maxrate "${rate}k" -bufsize "$((rate))k"
            -g 125 -mbd rd)
    fi
    all=$(cpu_of -i "$clip" -f null -)
    decode_v=$(cpu_of -i "$clip" -an -f null -)
    decode_a=$(cpu_of -i "$clip" -vn -f null -)
    encode_v=$(cpu_of -i "$clip" -an "${video[@]}" -f mp4 "$work/floor.mp4")
    encode_a=$(cpu_of -i "$clip" -vn -af aformat=sample_fmts=s16 -c:a aac -aac_coder fast \
        -ar 44100 -ac 2 -b:a 124k -f mp4 "$work/floor.m4a")
    awk -v d="$all" -v dv="$decode_v" -v da="$decode_a" -v ev="$encode_v" -v ea="$encode_a" \
        'BEGIN { printf "%.2f %.2f %.2f\n", d, ev - dv, ea - da }'
}

cpu_model=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)
echo "clips of ${lengths// /, } s; $runs run(s) per rate; $(nproc) cores (${cpu_model:-?}); load $(load) (1, 5, 15 min)"
[ -n "$handbrake" ] || echo "HandBrakeCLI not installed: Quodec only (MOVARO_BENCH=1 scripts/setup.sh installs it)"
echo "VP6 sources: not made (the FFmpeg libraries decode VP6 but have no encoder for it)"
if [ -n "$handbrake" ]; then
    # HandBrakeCLI's fixed cost, on a clip of one second: what it spends before and after the
    # frames, whatever the file's length.
    seconds=1
    clip="$work/startup.flv"
    make_source "$clip" slow 320x240 flv1-350
    startup_walls=""
    startup_cpus=""
    for ((run = 0; run < 3; run++)); do
        read -r sw sc _ < <(usage_of "$handbrake" -i "$clip" -e ffmpeg4 -b 500 -w 320 -l 240 \
            --crop 0:0:0:0 --non-anamorphic -r 25 --cfr -E av_aac -B 128 -6 stereo \
            -o "$work/h.mp4")
        startup_walls+="$sw "
        startup_cpus+="$sc "
    done
    # shellcheck disable=SC2086 # the lists of figures split on purpose
    printf 'HandBrakeCLI start-up (a 1 s clip, median of 3): wall %s s, cpu %s s\n' \
        "$(printf '%s\n' $startup_walls | median_of)" "$(printf '%s\n' $startup_cpus | median_of)"
fi
summary=()

for seconds in $lengths; do
    for size in $sizes; do
        w=${size%x*}
        h=${size#*x}
        for source in $sources; do
            for kind in $pictures; do
                clip="$work/$kind-$size-$source-$seconds.flv"
                make_source "$clip" "$kind" "$size" "$source"
                for codec in $codecs; do
                    echo "$kind $size $source ${seconds} s, $codec:"
                    vcodec=$codec
                    [ "$codec" = h264 ] && vcodec=libx264
                    curve_quodec=""
                    curve_baseline=""
                    curve_handbrake=""
                    wall_ratios=""
                    cpu_ratios=""
                    cpu_quodec_runs=""
                    rate_index=0
                    floor_line=""
                    for rate in $(rates_for "$codec" "$size"); do
                        echo "  ${rate}k asked:"
                        # The options the application writes; the profiles' frame rate is the
                        # source's.
                        cmd_quodec=("$quodec" "$token" -y -i "$clip" -ss 00:00:00 -t "$seconds"
                            -vcodec "$vcodec" -b "${rate}k" -acodec libfaac -ac 2 -ar 44100
                            -ab 128k -qscale 6 -threads 3 -s "$w*$h" -vol 100 "$work/q.mp4")
                        names=(quodec)
                        if [ -n "$handbrake" ]; then
                            if [ "$codec" = h264 ]; then
                                level=1.3
                                [ "$size" = 320x240 ] || level=3.0
                                encoder=(-e x264 --encoder-profile baseline --encoder-level
                                    "$level" -x ref=1:bframes=0)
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
                        # shellcheck disable=SC2154 # measure sets cpu_quodec by name
                        cpu_quodec_runs+="$cpu_quodec "
                        if [ -n "$handbrake" ]; then
                            wall_ratios+=$(ratios_of walls)
                            cpu_ratios+=$(ratios_of cpus)
                        fi
                        rate_index=$((rate_index + 1))
                        if [ "$floor" = 1 ] && [ "$rate_index" = 3 ]; then
                            read -r f_dec f_pic f_snd < <(floor_of "$codec" "$rate")
                            floor_line=$(awk -v d="$f_dec" -v p="$f_pic" -v a="$f_snd" \
                                -v q="$cpu_quodec" 'BEGIN { printf "decode %.2f s, picture %.2f s, sound %.2f s: %.2f s in all, Quodec %.2f s", d, p, a, d + p + a, q }')
                            echo "  floor     $floor_line (processor, ffmpeg with Quodec's settings)"
                        fi
                    done
                    line=$(printf '%-8s %-7s %-8s %4ss %-5s' "$kind" "$size" "$source" "$seconds" "$codec")
                    if [ -n "$handbrake" ]; then
                        read -r bd _ < <(python3 "$root/bench/bd_rate.py" "$curve_handbrake" \
                            "$curve_quodec")
                        # "ahead" or "behind" where the curves share no range (see bd_rate.py).
                        [[ $bd =~ ^-?[0-9] ]] && bd+=" %"
                        # shellcheck disable=SC2086 # the lists of ratios split on purpose
                        wall_ratio=$(printf '%s\n' $wall_ratios | median_of |
                            awk '{ print ($1 == "-") ? $1 : sprintf("%.2f", $1) }')
                        # shellcheck disable=SC2086
                        cpu_ratio=$(printf '%s\n' $cpu_ratios | median_of |
                            awk '{ print ($1 == "-") ? $1 : sprintf("%.2f", $1) }')
                        printf '  goals     BD-rate %s against HandBrakeCLI (<= 0 %%)  wall ratio %s (<= 0.8)  cpu ratio %s (<= 1.0)\n' \
                            "$bd" "$wall_ratio" "$cpu_ratio"
                        line+=$(printf '  BD-rate %8s  wall %5s  cpu %5s' "$bd" "$wall_ratio" "$cpu_ratio")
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
done

echo
echo "Summary (load $(load) at the end; wall and cpu: Quodec over HandBrakeCLI, medians of the runs):"
printf '%s\n' "${summary[@]}"
