#!/usr/bin/env bash
# Compares Quodec with the ffmpeg command on the same generated clip (60 s of 320x240 FLV1 +
# MP3), at identical settings, for the mpeg4 and the libx264 settings of the built-in
# profiles, and prints the wall-time ratio of each (goal: at most 1.02). Also prints the time
# of a probe against ffprobe on the same file, the time and peak memory of a probe and a
# conversion of a damaged copy whose first audio tag claims 4.5 hours (goals: probe under 1 s,
# memory under 300 MB), and the time of a probe on a 2-hour FLV whose metadata holds no
# duration (goal: under 200 ms). It prints figures; it asserts nothing.
#
# Usage: bench/quodec_bench.sh [EXEDIR] [RUNS]
#   EXEDIR  folder holding the built Quodec (default: build-quodec/bin, then build/bin)
#   RUNS    runs of each command; the median counts (default: 5)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

# shellcheck source=bench/common.sh
source "$root/bench/common.sh"
quodec=$(find_tool Quodec quodec "${1:-}")
runs=${2:-5}
token=$(launch_token)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
clip="$work/clip.flv"
ffmpeg -nostdin -v error -y \
    -f lavfi -i testsrc=size=320x240:rate=25:duration=60 \
    -f lavfi -i sine=frequency=440:sample_rate=44100:duration=60 \
    -c:v flv1 -b:v 800k -c:a libmp3lame -ac 2 -b:a 128k "$clip"

# Wall time and processor time (user + system) of one command in seconds, as "wall cpu";
# its output is discarded.
seconds() {
    local TIMEFORMAT='%R %U %S' timing
    timing=$({ time "$@" >/dev/null 2>&1; } 2>&1) || {
        echo "failed: $*" >&2
        exit 1
    }
    awk '{ printf "%.3f %.3f\n", $1, $2 + $3 }' <<<"$timing"
}

# Median of field $1 (1: wall, 2: cpu) of the remaining arguments.
median() {
    local field=$1
    shift
    printf '%s\n' "$@" | awk -v f="$field" '{ print $f }' | median_of
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }

# Runs the commands in the arrays ours and theirs alternately, so that a busy moment of the
# machine hits both alike, and prints their medians and ratio.
compare() {
    local name=$1
    local q=() f=()
    for ((run = 0; run < runs; run++)); do
        q+=("$(seconds "${ours[@]}")")
        f+=("$(seconds "${theirs[@]}")")
    done
    local wq wf cq cf
    wq=$(median 1 "${q[@]}")
    wf=$(median 1 "${f[@]}")
    cq=$(median 2 "${q[@]}")
    cf=$(median 2 "${f[@]}")
    printf '%-8s wall: Quodec %6.3f s  ffmpeg %6.3f s  ratio %s (goal <= 1.02)' \
        "$name" "$wq" "$wf" "$(ratio "$wq" "$wf")"
    printf '   cpu: %6.3f s / %6.3f s  ratio %s\n' "$cq" "$cf" "$(ratio "$cq" "$cf")"
}

echo "clip: 60 s, 320x240 FLV1 + MP3; median of $runs runs; $(nproc) cores;" \
    "load $(cut -d' ' -f1 /proc/loadavg)"

# "iPod MPEG-4" settings, as the application writes them. The ffmpeg command gets the rate
# control Quodec chooses for them: 320x240 at 1200 kbit/s is Simple Profile level 4a (buffer
# 80 x 16384 bits), aimed at 99% of the peak, tolerance a quarter of the aim, buffer a quarter
# full at the start; a key frame every 5 s and four motion vectors.
ours=("$quodec" "$token" -y -i "$clip" -ss 00:00:00 -t 00:01:00 -vcodec mpeg4 -b 1200k
    -acodec libfaac -ac 2 -ar 44100 -ab 128k -qscale 6 -threads 3 -s '320*240' -vol 100
    "$work/q-mpeg4.mp4")
theirs=(ffmpeg -nostdin -v error -y -i "$clip" -t 60 -c:v mpeg4 -b:v 1188k -maxrate 1200k
    -bufsize 1310720 -bt 297000 -rc_init_occupancy 327680 -profile:v 0 -level 4 -bf 0 -g 125 -flags +mv4 -c:a aac -ac 2 -ar 44100 -b:a 128k -threads 3 -s 320x240
    -pix_fmt yuv420p -f ipod -movflags +faststart "$work/f-mpeg4.mp4")
compare mpeg4

# "h264" settings: Baseline, one reference frame, no psychovisual rate-distortion, adaptive
# quantisation at half strength, aimed at 96% of the bit rate, which is the peak; a buffer of
# one second, seven tenths full at the start.
ours=("$quodec" "$token" -y -i "$clip" -ss 00:00:00 -t 00:01:00 -vcodec libx264 -y -b 512k
    -r 25 -acodec libfaac -ac 1 -ar 22050 -ab 96k -qscale 6 -threads 3 -s '320*240' -vol 100
    "$work/q-x264.mp4")
theirs=(ffmpeg -nostdin -v error -y -i "$clip" -t 60 -c:v libx264 -profile:v baseline
    -level 13 -refs 1 -bf 0 -psy 0 -aq-strength 0.5 -b:v 491520 -maxrate 512k -bufsize 512k -rc_init_occupancy 358400 -r 25 -c:a aac -ac 1
    -ar 22050 -b:a 96k -threads 3 -s 320x240 -pix_fmt yuv420p -f ipod -movflags +faststart
    "$work/f-x264.mp4")
compare libx264

# The probe: Quodec's tiny conversion against ffprobe reading the same facts.
probe=()
ffprobe_times=()
for ((run = 0; run < runs; run++)); do
    probe+=("$(seconds "$quodec" "$token" -y -i "$clip" -t 0.001 "$work/inadd.wmv")")
    ffprobe_times+=("$(seconds ffprobe -v error -show_format -show_streams "$clip")")
done
printf '%-8s wall: Quodec %6.3f s  ffprobe %6.3f s  ratio %s\n' probe \
    "$(median 1 "${probe[@]}")" "$(median 1 "${ffprobe_times[@]}")" \
    "$(ratio "$(median 1 "${probe[@]}")" "$(median 1 "${ffprobe_times[@]}")")"

# A damaged copy: the first audio tag's time set to 4.5 hours (16200000 ms), the rest intact.
damaged="$work/damaged.flv"
perl -e '
    local $/;
    open(my $in, "<:raw", $ARGV[0]) or die "$ARGV[0]: $!";
    my $d = <$in>;
    my $p = unpack("N", substr($d, 5, 4)) + 4;
    while ($p + 11 <= length $d) {
        my $type = ord(substr($d, $p, 1)) & 0x1f;
        my $size = unpack("N", "\0" . substr($d, $p + 1, 3));
        if ($type == 8) {
            my $ms = 16200000;
            substr($d, $p + 4, 3) = substr(pack("N", $ms & 0xffffff), 1, 3);
            substr($d, $p + 7, 1) = chr(($ms >> 24) & 0xff);
            last;
        }
        $p += 11 + $size + 4;
    }
    open(my $out, ">:raw", $ARGV[1]) or die "$ARGV[1]: $!";
    print $out $d;
' "$clip" "$damaged"


for job in probe convert; do
    results=()
    for ((run = 0; run < runs; run++)); do
        if [ "$job" = probe ]; then
            results+=("$(peak "$quodec" "$token" -y -i "$damaged" -t 0.001 "$work/d-inadd.wmv")")
        else
            results+=("$(peak "$quodec" "$token" -y -i "$damaged" -ss 00:00:00 -t 00:01:00 \
                -vcodec mpeg4 -b 1200k -acodec libfaac -ac 2 -ar 44100 -ab 128k -qscale 6 \
                -threads 3 -s '320*240' -vol 100 "$work/d-mpeg4.mp4")")
        fi
    done
    goal=""
    if [ "$job" = probe ]; then
        goal=" (goal < 1 s)"
    fi
    printf '%-8s damaged first time: wall %6.3f s%s  peak memory %6.1f MB (goal < 300 MB)\n' \
        "$job" "$(median 1 "${results[@]}")" "$goal" "$(median 2 "${results[@]}")"
done

# A 2-hour recording without a duration in its metadata, as live-stream recorders leave them:
# a tiny picture once a second and quiet low-rate sound keep it quick to make and small.
long="$work/long.flv"
ffmpeg -nostdin -v error -y -f lavfi -i color=c=gray:size=16x16:rate=1 \
    -f lavfi -i anullsrc=r=11025:cl=mono -t 7200 -c:v flv1 -c:a libmp3lame -b:a 8k \
    -flvflags no_duration_filesize "$long"
long_probe=()
for ((run = 0; run < runs; run++)); do
    long_probe+=("$(seconds "$quodec" "$token" -y -i "$long" -t 0.001 "$work/inadd.wmv")")
done
found=$("$quodec" "$token" -y -i "$long" -t 0.001 "$work/inadd.wmv" 2>&1 |
    sed -n 's/.*Duration: \([0-9:.]*\).*/\1/p' | head -n 1)
printf '%-8s wall: Quodec %6.3f s  (goal < 0.200 s)  cpu: %6.3f s  length found %s of 02:00:00\n' \
    probe-2h "$(median 1 "${long_probe[@]}")" "$(median 2 "${long_probe[@]}")" "$found"
