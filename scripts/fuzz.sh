#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ (clang, AddressSanitizer, UndefinedBehaviorSanitizer)
# into build-fuzz/ and runs each for SECONDS (default 60) on its seeds and on what earlier runs
# found, kept in build-fuzz/corpus/. Prints executions per second, coverage and findings; a
# finding (crash, broken promise, hang over 1 s, leak, undefined behaviour, memory past 2 GB)
# is kept in build-fuzz/findings/ and makes the script fail.
#   MOVARO_FUZZ_TARGETS  the targets to run (default: all), e.g. "ini time_text"
#   MOVARO_FUZZ_PARALLEL how many run side by side (default 1)
#   MOVARO_FUZZ_TIMEOUT  seconds one input may take before it counts as a hang (default 1)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
seconds=${1:-60}
build=${MOVARO_FUZZ_BUILD_DIR:-build-fuzz}
targets=(${MOVARO_FUZZ_TARGETS:-flv_timeline flv_head flv_stream_walk ini quodec_output time_text setting_texts})
parallel=${MOVARO_FUZZ_PARALLEL:-1}
timeout=${MOVARO_FUZZ_TIMEOUT:-1}

MOVARO_FUZZ=1 MOVARO_BUILD_DIR="$build" MOVARO_BUILD_TARGET=fuzzers \
    MOVARO_CMAKE_ARGS="-DCMAKE_CXX_COMPILER=clang++-14 -DMOVARO_FUZZ=ON -DMOVARO_GUI=OFF \
-DMOVARO_TOOLS=OFF -DMOVARO_TESTS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo ${MOVARO_CMAKE_ARGS:-}" \
    ./scripts/setup.sh

corpus=$root/$build/corpus
findings=$root/$build/findings
logs=$root/$build/fuzz-logs
mkdir -p "$findings" "$logs"
for t in "${targets[@]}"; do
    mkdir -p "$corpus/$t"
    if [ -d "fuzz/seeds/$t" ]; then
        cp fuzz/seeds/"$t"/* "$corpus/$t"/
    fi
done

# Seeds made here rather than committed: FLV files of every kind the tests make, their heads
# and tails, FLV files built byte by byte, and INI files with odd bytes.
seed() { printf "$2" >"$corpus/$1/$3"; }
if [[ " ${targets[*]} " == *" flv_timeline "* ]] && [ ! -e "$corpus/flv_timeline/.made" ]; then
    scratch=$(mktemp -d)
    kinds=("flv1 libmp3lame" "libx264 aac" "flv1 -" "- libmp3lame")
    for kind in "${kinds[@]}"; do
        read -r video audio <<<"$kind"
        args=(-v error -y)
        [ "$video" != - ] && args+=(-f lavfi -i "testsrc=size=64x48:rate=10:duration=1")
        [ "$audio" != - ] && args+=(-f lavfi -i "sine=frequency=440:sample_rate=22050:duration=1")
        [ "$video" != - ] && args+=(-c:v "$video")
        [ "$video" = libx264 ] && args+=(-bf 2 -g 5)
        [ "$audio" != - ] && args+=(-c:a "$audio")
        name=${video/#-/no-video}-${audio/#-/no-audio}
        ffmpeg "${args[@]}" "$scratch/$name.flv"
        head -c 65536 "$scratch/$name.flv" >"$corpus/flv_timeline/$name.flv"
        head -c 3000 "$scratch/$name.flv" >"$corpus/flv_timeline/$name-head.flv"
        # A piece from the middle of a recording behind the file's own header.
        { head -c 13 "$scratch/$name.flv"; tail -c 3000 "$scratch/$name.flv"; } \
            >"$corpus/flv_timeline/$name-tail.flv"
    done
    rm -rf "$scratch"
    header='FLV\x01\x05\x00\x00\x00\x09\x00\x00\x00\x00'
    meta='\x12\x00\x00\x28\x00\x00\x00\x00\x00\x00\x00\x02\x00\x0aonMetaData\x08\x00\x00\x00\x01'
    meta+='\x00\x08duration\x00\x40\x24\x00\x00\x00\x00\x00\x00\x00\x00\x09\x00\x00\x00\x33'
    key='\x09\x00\x00\x06\x00\x00\x00\x00\x00\x00\x00\x17\x01\x00\x00\x28\x55\x00\x00\x00\x11'
    inter='\x09\x00\x00\x06\x00\x00\x28\x00\x00\x00\x00\x27\x01\x00\x00\x28\x55\x00\x00\x00\x11'
    sound='\x08\x00\x00\x02\x00\x00\x14\x00\x00\x00\x00\x2f\x55\x00\x00\x00\x0d'
    seed flv_timeline "$header$meta$key$inter$sound" built-whole.flv
    seed flv_timeline "$header$inter$sound$key" built-cut.flv
    seed flv_timeline "$header$sound$sound" built-sound.flv
    seed flv_timeline "$header$meta" built-header-only.flv
    touch "$corpus/flv_timeline/.made"
fi
# The other readers of FLV bytes start from the same files.
for t in flv_head flv_stream_walk; do
    if [[ " ${targets[*]} " == *" $t "* ]] && [ ! -e "$corpus/$t/.made" ] &&
        [ -e "$corpus/flv_timeline/.made" ]; then
        cp "$corpus"/flv_timeline/*.flv "$corpus/$t"/
        touch "$corpus/$t/.made"
    fi
done
if [[ " ${targets[*]} " == *" ini "* ]] && [ ! -e "$corpus/ini/.made" ]; then
    cp data/Config/config.ini "$corpus/ini/config.ini"
    cp data/Config/ipod-mpeg4-320x240.library "$corpus/ini/320x240.library"
    seed ini '\xef\xbb\xbf; caf\xe9\r\n[Caf\xe9 (*.mp4)]\r\nfilename=/home/b\xe9a\n  VBRN = 900 kbps  \r\n\r\n[Mine]\r\nABRN=96 kbps' odd-bytes.ini
    seed ini '[S]\r\nA=b\r' cut-crlf.ini
    seed ini '[a]\n[A]\nk="  quoted  "\nk=second\n;[b]\n[ b ]x\nk\n=v\n' odd-syntax.ini
    seed ini '/home/user/TOVU\r\n/home/user/tovu\r\n\r\n/media/Stick/Films\n/home/b\xe9a' history.ini
    touch "$corpus/ini/.made"
fi

# Runs one target; prints its figures; keeps what it found.
run() {
    local t=$1
    local log=$logs/$t.log
    local status=0
    # Every reader of FLV bytes takes the FLV dictionary.
    local dict=fuzz/dict/$t.dict
    [[ $t == flv_* ]] && dict=fuzz/dict/flv.dict
    LSAN_OPTIONS="suppressions=$root/cmake/lsan.supp" nice -n 19 "$build/fuzz/fuzz_$t" \
        -max_total_time="$seconds" -max_len=65536 -timeout="$timeout" -rss_limit_mb=2048 \
        -dict="$dict" -artifact_prefix="$findings/$t-" -print_final_stats=1 \
        "$corpus/$t" >"$log" 2>&1 || status=$?
    local summary
    summary=$(grep -E '^#[0-9]+[[:space:]]+DONE' "$log" | tail -1 || true)
    [ -n "$summary" ] || summary=$(grep -E '^#[0-9]+[[:space:]]' "$log" | tail -1 || true)
    printf '%-14s %s\n' "$t" "$summary"
    if ((status != 0)); then
        echo "$t: FINDING (see $log)"
        grep -E 'ERROR|promise broken|SUMMARY|Test unit written' "$log" | head -5
    fi
    return $status
}

status=0
pids=()
for t in "${targets[@]}"; do
    run "$t" &
    pids+=($!)
    if ((${#pids[@]} >= parallel)); then
        wait "${pids[0]}" || status=1
        pids=("${pids[@]:1}")
    fi
done
for pid in "${pids[@]}"; do
    wait "$pid" || status=1
done
if ((status != 0)); then
    echo "Fuzzing found something: inputs in $findings"
fi
exit $status
