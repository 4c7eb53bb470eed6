#!/usr/bin/env bash
# Installs the build into a temporary prefix, validates what the desktop reads, and starts the
# installed program through its launcher with a file on the command line: the file is added
# only when the installed transcoder probed it, so the program found its tools. With an X
# display, the window must also carry its icon.
set -euo pipefail
build=$(cd "$1" && pwd)
work=$(mktemp -d)
pid=
cleanup() {
    if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
        kill "$pid"
        wait "$pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null

for program in bin/movaro lib/movaro/Movaro lib/movaro/Quodec lib/movaro/Vuplay; do
    [ -x "$prefix/$program" ] || fail "$program is not installed"
done
for file in lib/movaro/Config/config.ini lib/movaro/skin/start-a.bmp lib/movaro/movaro-help.html \
    share/applications/org.movaro.Movaro.desktop share/metainfo/org.movaro.Movaro.metainfo.xml \
    share/icons/hicolor/scalable/apps/org.movaro.Movaro.svg \
    share/icons/hicolor/48x48/apps/org.movaro.Movaro.png \
    share/icons/hicolor/256x256/apps/org.movaro.Movaro.png share/man/man1/movaro.1.gz \
    share/bash-completion/completions/movaro share/doc/movaro/copyright; do
    [ -f "$prefix/$file" ] || fail "$file is not installed"
done

desktop=$prefix/share/applications/org.movaro.Movaro.desktop
desktop-file-validate "$desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net "$prefix/share/metainfo/org.movaro.Movaro.metainfo.xml" ||
    fail "appstreamcli validate"
grep -qx 'Exec=movaro %F' "$desktop" || fail "the desktop entry does not start movaro with files"
grep -q '^MimeType=.*video/x-flv;' "$desktop" || fail "the desktop entry does not open FLV files"

clip="$work/clip #1.flv"
ffmpeg -loglevel error -f lavfi -i testsrc=size=160x120:rate=25 -f lavfi -i sine=frequency=440 \
    -t 1 -c:v flv1 -c:a libmp3lame -ar 44100 "$clip"

# Starts the installed launcher on `platform` with its own home and runtime folder, and the
# files that follow on its command line.
start() {
    local platform=$1
    shift
    home=$work/home-$platform
    mkdir -p "$home" "$work/runtime-$platform"
    chmod 700 "$work/runtime-$platform"
    HOME=$home XDG_RUNTIME_DIR=$work/runtime-$platform QT_QPA_PLATFORM=$platform \
        "$prefix/bin/movaro" "$@" &
    pid=$!
}

stop() {
    kill "$pid"
    wait "$pid" 2>/dev/null || true
    pid=
}

# Waits are bounded in time, not in tries, so a busy machine only makes them slower.
limit=90

start offscreen "$clip"
# An accepted file gets the default destination folder, which is made on demand.
SECONDS=0
while [ $SECONDS -lt $limit ]; do
    [ -d "$home/TOVU" ] && break
    kill -0 "$pid" 2>/dev/null || fail "the installed program ended early"
    sleep 0.1
done
[ -d "$home/TOVU" ] || fail "the file on the command line was not added (tools not found?)"
[ -f "$home/Documents/TOVU/Movaro/profile/destination.ini" ] || fail "no user folders made"
# A second start hands its file to the running instance and ends at once.
HOME=$home XDG_RUNTIME_DIR=$work/runtime-offscreen QT_QPA_PLATFORM=offscreen \
    timeout 20 "$prefix/bin/movaro" "$clip" || fail "a second start did not end by itself"
kill -0 "$pid" 2>/dev/null || fail "the first instance ended when the second started"
# Adding started the probe server; it and its children end with the program.
tools=$(ps -o pid= --ppid "$pid" || true)
for tool in $tools; do
    tools="$tools $(ps -o pid= --ppid "$tool" || true)"
done
[ -n "$tools" ] || fail "no probe server runs after adding"
stop
SECONDS=0
for tool in $tools; do
    while kill -0 "$tool" 2>/dev/null && [ $SECONDS -lt $limit ]; do
        case $(ps -o stat= -p "$tool" 2>/dev/null) in Z*) break ;; esac
        sleep 0.1
    done
    if kill -0 "$tool" 2>/dev/null; then
        case $(ps -o stat= -p "$tool" 2>/dev/null) in
        Z*) ;;
        *) fail "a process of the program outlived it: $(ps -o args= -p "$tool")" ;;
        esac
    fi
done

if [ -n "${DISPLAY:-}" ] && command -v xprop >/dev/null; then
    start xcb
    icon=
    SECONDS=0
    while [ $SECONDS -lt $limit ]; do
        icon=$(xprop -name Movaro _NET_WM_ICON 2>/dev/null | head -2 || true)
        case $icon in *"Icon ("*) break ;; esac
        sleep 0.1
    done
    case $icon in *"Icon ("*) ;; *) fail "the window carries no icon: $icon" ;; esac
    stop
fi
echo "installed program works"
